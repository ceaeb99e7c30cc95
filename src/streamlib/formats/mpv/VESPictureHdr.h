// The picture header (ISO/IEC 11172-2 2.4.2.5, ISO/IEC 13818-2 6.2.3).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESPictureHdr : public SPL::BaseHeaderSimple
{
public:
    enum EPictureType : UINT32
    {
        PICTURE_NONE = 0,
        PICTURE_I = 1,
        PICTURE_P = 2,
        PICTURE_B = 3,
        PICTURE_D = 4,
    };

    // A picture_coding_type outside 1 to 4 fails the read.
    virtual bool Read(const BYTE* data, UINT32 size);
    // The four bytes at data are 00 00 01 00.
    static bool IsStartCode(const BYTE* data);

    // The header's trace line (TRACE, level 6), to the log file only.
    void Log() const;

    // 1 I, 2 P, 3 B, 4 D; 0 when the record is not valid.
    UINT32 picture_coding_type = PICTURE_NONE;
    UINT16 temporal_reference = 0;
    UINT16 vbv_delay = 0;
    BYTE full_pel_forward_vector = 0;
    BYTE full_pel_backward_vector = 0;
    BYTE backward_f_code = 0;
    BYTE forward_f_code = 0;
};
} // namespace SPL_VES
