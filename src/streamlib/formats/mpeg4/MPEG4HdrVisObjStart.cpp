/*
 * Decodes the visual object header, in which flags open nested groups of optional fields. Overrun
 * is tested once, after the last field, and reported as a cut header.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrVisObjStart.h"

#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
bool MPEG4HdrVisObjStart::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VISUAL_OBJECT))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size);
    is_visual_object_identifier = static_cast<BYTE>(br.ReadBit());
    // Reset leaves the fields alone, so without this the version of an earlier header would remain
    // when no identifier is present.
    visual_object_verid = 1;
    if (is_visual_object_identifier)
    {
        visual_object_verid = static_cast<BYTE>(br.ReadBits(4));
        visual_object_priority = static_cast<BYTE>(br.ReadBits(3));
    }
    visual_object_type = static_cast<BYTE>(br.ReadBits(4));
    if (visual_object_type == TYPE_VIDEO || visual_object_type == TYPE_STILL_TEXTURE)
    {
        video_signal_type = static_cast<BYTE>(br.ReadBit());
        if (video_signal_type)
        {
            video_format = static_cast<BYTE>(br.ReadBits(3));
            video_range = static_cast<BYTE>(br.ReadBit());
            colour_description = static_cast<BYTE>(br.ReadBit());
            if (colour_description)
            {
                colour_primaries = static_cast<BYTE>(br.ReadBits(8));
                transfer_characteristics = static_cast<BYTE>(br.ReadBits(8));
                matrix_coefficients = static_cast<BYTE>(br.ReadBits(8));
            }
        }
    }
    // Missing flags read as zero and look like absent groups, so a truncated header would pass as
    // complete without this test.
    if (RanOut(br))
    {
        m_bCut = 1;
        return false;
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
