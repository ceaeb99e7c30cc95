// An owned copy of a decoder configuration's bytes, the common part of the configurations a DecoderSpecificInfo
// holds.
#pragma once

#include <vector>

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class BaseConfig : public SPL::BaseHeaderSimple
{
public:
    // Forgets the bytes as well.
    void Reset() override
    {
        BaseHeaderSimple::Reset();
        m_Data.clear();
    }

    const BYTE* GetData() const { return m_Data.data(); }
    UINT32 GetLength() const { return static_cast<UINT32>(m_Data.size()); }

    // Keeps a copy of the bytes, at most limit of them; the valid flag is the caller's to set.
    void SetData(const BYTE* data, UINT32 length, UINT32 limit = 0xFFFFFFFFu)
    {
        const UINT32 n = length < limit ? length : limit;
        m_Data.assign(data, data + n);
    }
    void SetValid() { m_bValid = 1; }

protected:
    std::vector<BYTE> m_Data;
};
} // namespace SPL_MPEG4
