// The visual object header (ISO/IEC 14496-2 6.2.2): its version, type and video signal description.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrVisObjStart : public SPL::BaseHeaderSimple
{
public:
    // ISO/IEC 14496-2 table 6-5: visual_object_type.
    static constexpr BYTE TYPE_VIDEO = 1;
    static constexpr BYTE TYPE_STILL_TEXTURE = 2;

    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    virtual bool Read(const BYTE* data, UINT32 size);
    // The last read failed because the header ran past the data.
    bool IsCut() const { return m_bCut != 0; }

    BYTE is_visual_object_identifier = 0;
    BYTE visual_object_verid = 1;
    BYTE visual_object_priority = 0;
    BYTE visual_object_type = 0;
    BYTE video_signal_type = 0;
    BYTE video_format = 0;
    BYTE video_range = 0;
    BYTE colour_description = 0;
    BYTE colour_primaries = 0;
    BYTE transfer_characteristics = 0;
    BYTE matrix_coefficients = 0;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_MPEG4
