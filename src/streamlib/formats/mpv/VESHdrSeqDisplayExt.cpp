/*
 * Reads the display size and optional colour description of a sequence display extension, setting
 * the record valid after the last field.
 */
#include "streamlib/formats/mpv/VESHdrSeqDisplayExt.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
bool VESHdrSeqDisplayExt::Read(const BYTE* data, UINT32 size, bool strict)
{
    Reset();
    if (!HasExtension(data, size, VES_EXT_SEQUENCE_DISPLAY))
        return false;
    SPL::BitstreamReader br;
    // Skips the 32-bit start code and the 4-bit identifier that HasExtension matched.
    InitReader(br, data, size, 32 + 4);
    video_format = static_cast<BYTE>(br.ReadBits(3));
    colour_description = static_cast<BYTE>(br.ReadBit());
    // These 24 bits are in the stream when the flag is set; reading them otherwise would misplace
    // both sizes.
    if (colour_description)
    {
        colour_primaries = static_cast<BYTE>(br.ReadBits(8));
        transfer_characteristics = static_cast<BYTE>(br.ReadBits(8));
        matrix_coefficients = static_cast<BYTE>(br.ReadBits(8));
    }
    display_horizontal_size = static_cast<UINT16>(br.ReadBits(14));
    marker_bit = static_cast<BYTE>(br.ReadBit());
    if (strict && marker_bit == 0)
        return false;
    display_vertical_size = static_cast<UINT16>(br.ReadBits(14));
    m_bValid = 1;
    return true;
}
} // namespace SPL_VES
