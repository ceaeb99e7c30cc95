// The sequence extension of MPEG-2 video (ISO/IEC 13818-2 6.2.2.3); its presence tells MPEG-2 from MPEG-1.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESSeqExt : public SPL::BaseHeaderSimple
{
public:
    // The AM_MPEG2Profile values of DirectShow, plus 6 for an escaped profile_and_level_indication.
    enum EProfile : UINT32
    {
        PROFILE_NONE = 0,
        PROFILE_SIMPLE = 1,
        PROFILE_MAIN = 2,
        PROFILE_SNR_SCALABLE = 3,
        PROFILE_SPATIALLY_SCALABLE = 4,
        PROFILE_HIGH = 5,
        PROFILE_ESCAPE = 6,
    };
    // The AM_MPEG2Level values, plus 5.
    enum ELevel : UINT32
    {
        LEVEL_NONE = 0,
        LEVEL_LOW = 1,
        LEVEL_MAIN = 2,
        LEVEL_HIGH_1440 = 3,
        LEVEL_HIGH = 4,
        LEVEL_5 = 5,
    };

    // Strict: a marker_bit of 0 fails the read.
    virtual bool Read(const BYTE* data, UINT32 size, bool strict = false);

    UINT32 m_dwProfile = PROFILE_NONE;
    UINT32 m_dwLevel = LEVEL_NONE;
    // chroma_format 1, 2 or 3; the reserved 0 keeps the value of an earlier read.
    UINT32 m_dwChromaFormat = 0;
    BYTE progressive_sequence = 0;
    BYTE profile_and_level_indication = 0;
    BYTE chroma_format = 0;
    BYTE horizontal_size_extension = 0;
    BYTE vertical_size_extension = 0;
    // The low 8 bits of the 12-bit element.
    BYTE bit_rate_extension = 0;
    BYTE vbv_buffer_size_extension = 0;
    BYTE marker_bit = 0;
    BYTE low_delay = 0;
    BYTE frame_rate_extension_n = 0;
    BYTE frame_rate_extension_d = 0;
};
} // namespace SPL_VES
