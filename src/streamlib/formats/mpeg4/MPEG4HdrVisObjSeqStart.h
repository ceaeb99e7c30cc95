// The visual object sequence start (ISO/IEC 14496-2 6.2.2): the profile and level of the stream.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrVisObjSeqStart : public SPL::BaseHeaderSimple
{
public:
    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    virtual bool Read(const BYTE* data, UINT32 size);
    // The last read failed because the header ran past the data.
    bool IsCut() const { return m_bCut != 0; }

    BYTE profile_and_level_indication = 0;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_MPEG4
