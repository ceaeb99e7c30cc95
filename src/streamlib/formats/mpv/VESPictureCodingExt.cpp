/*
 * Unpacks a picture coding extension in bitstream order; once the identifier matches, no field
 * value fails the read.
 */
#include "streamlib/formats/mpv/VESPictureCodingExt.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
bool VESPictureCodingExt::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasExtension(data, size, VES_EXT_PICTURE_CODING))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32 + 4);
    // The first index is the direction, 0 forward and 1 backward; the second is the component, 0
    // horizontal and 1 vertical.
    f_code[0][0] = static_cast<BYTE>(br.ReadBits(4));
    f_code[0][1] = static_cast<BYTE>(br.ReadBits(4));
    f_code[1][0] = static_cast<BYTE>(br.ReadBits(4));
    f_code[1][1] = static_cast<BYTE>(br.ReadBits(4));
    intra_dc_precision = static_cast<BYTE>(br.ReadBits(2));
    picture_structure = static_cast<BYTE>(br.ReadBits(2));
    top_field_first = static_cast<BYTE>(br.ReadBit());
    frame_pred_frame_dct = static_cast<BYTE>(br.ReadBit());
    concealment_motion_vectors = static_cast<BYTE>(br.ReadBit());
    q_scale_type = static_cast<BYTE>(br.ReadBit());
    intra_vlc_format = static_cast<BYTE>(br.ReadBit());
    alternate_scan = static_cast<BYTE>(br.ReadBit());
    repeat_first_field = static_cast<BYTE>(br.ReadBit());
    chroma_420_type = static_cast<BYTE>(br.ReadBit());
    progressive_frame = static_cast<BYTE>(br.ReadBit());
    composite_display_flag = static_cast<BYTE>(br.ReadBit());
    // The fixed part ends after 66 bits, within 9 bytes; these 20 more make 86, within 11 bytes,
    // which are the two sizes VESParserConsumer::HeaderSize returns.
    if (composite_display_flag)
    {
        v_axis = static_cast<BYTE>(br.ReadBit());
        field_sequence = static_cast<BYTE>(br.ReadBits(3));
        sub_carrier = static_cast<BYTE>(br.ReadBit());
        burst_amplitude = static_cast<BYTE>(br.ReadBits(7));
        sub_carrier_phase = static_cast<BYTE>(br.ReadBits(8));
    }
    // Bits past size read as zero and still lead here, so the caller has to pass the whole header.
    m_bValid = 1;
    return true;
}
} // namespace SPL_VES
