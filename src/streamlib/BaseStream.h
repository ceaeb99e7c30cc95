#pragma once

#include "streamlib/BaseRelation.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"

namespace SPL
{
class BaseStream : public BaseRelation
{
public:
    BaseStream() = default;
    // Keeps a clone of the descriptor, so the caller's stays its own.
    BaseStream(const StreamKey& key, const BaseStreamDescriptor* descriptor);
    ~BaseStream() override;

    // The elementary-stream object parsed inside this stream; null unless a carrier embeds one.
    virtual BaseStream* GetESStream() { return nullptr; }
    virtual void EndOfStream() {}

    const StreamKey& GetKey() const { return m_Key; }
    void SetKey(const StreamKey& key) { m_Key = key; }

    BaseStreamDescriptor* GetDescriptor() const { return m_pDescriptor; }
    // Deletes the old descriptor and takes ownership of the given one, not cloned.
    void SetDescriptor(BaseStreamDescriptor* descriptor);

protected:
    StreamKey m_Key;
    BaseStreamDescriptor* m_pDescriptor = nullptr;
};
} // namespace SPL
