// The group of VOP header (ISO/IEC 14496-2 6.2.4): a time code in whole seconds and the link flags.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrGOV : public SPL::BaseHeaderSimple
{
public:
    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // A marker bit of 0 fails the read.
    virtual bool Read(const BYTE* data, UINT32 size);
    // The last read failed because the header ran past the data.
    bool IsCut() const { return m_bCut != 0; }
    // The time code in seconds.
    UINT32 GetSeconds() const { return (time_code_hours * 60u + time_code_minutes) * 60u + time_code_seconds; }

    BYTE time_code_hours = 0;
    BYTE time_code_minutes = 0;
    BYTE time_code_seconds = 0;
    BYTE closed_gov = 0;
    BYTE broken_link = 0;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_MPEG4
