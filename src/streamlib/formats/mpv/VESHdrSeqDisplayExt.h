// The sequence display extension of MPEG-2 video (ISO/IEC 13818-2 6.2.2.4).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESHdrSeqDisplayExt : public SPL::BaseHeaderSimple
{
public:
    // Strict: a marker_bit of 0 fails the read.
    virtual bool Read(const BYTE* data, UINT32 size, bool strict = false);

    BYTE video_format = 0;
    BYTE colour_description = 0;
    // Read only when colour_description is set.
    BYTE colour_primaries = 0;
    BYTE transfer_characteristics = 0;
    BYTE matrix_coefficients = 0;
    UINT16 display_horizontal_size = 0;
    UINT16 display_vertical_size = 0;
    BYTE marker_bit = 0;
};
} // namespace SPL_VES
