// An ADTS stream: one published state per frame, and the frame skipped whole.
#pragma once

#include "streamlib/BaseESStream.h"
#include "streamlib/formats/aac/AACHdr.h"

namespace SPL_AAC
{
enum class E_AACStreamState : UINT32
{
    Header = 0, // an ADTS header was read
};

class AACStream : public SPL::BaseESStream<E_AACStreamState>
{
public:
    AACStream() = default;
    AACStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor) {}

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return Dispatch(this, event, info, &AACStream::OnAACHdr);
    }

    virtual bool OnAACHdr(SPL::BaseEventParser<AACHdr>* event, UINT32* skip)
    {
        return OnTyped(E_AACStreamState::Header, event, skip, event->GetHeader()->aac_frame_length);
    }
};
} // namespace SPL_AAC
