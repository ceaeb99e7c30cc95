/*
 * Reads a sequence extension and translates its profile and level codes into the enum values of
 * the header. The raw byte is kept beside the translated values. Validity is set after both
 * translations, and a code without a match gives NONE rather than a failed read.
 */
#include "streamlib/formats/mpv/VESSeqExt.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
bool VESSeqExt::Read(const BYTE* data, UINT32 size, bool strict)
{
    Reset();
    if (!HasExtension(data, size, VES_EXT_SEQUENCE))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32 + 4);
    profile_and_level_indication = static_cast<BYTE>(br.ReadBits(8));
    progressive_sequence = static_cast<BYTE>(br.ReadBit());
    chroma_format = static_cast<BYTE>(br.ReadBits(2));
    horizontal_size_extension = static_cast<BYTE>(br.ReadBits(2));
    vertical_size_extension = static_cast<BYTE>(br.ReadBits(2));
    bit_rate_extension = static_cast<BYTE>(br.ReadBits(12));
    marker_bit = static_cast<BYTE>(br.ReadBit());
    // Leaving here skips the translations, so the profile, level and chroma members are not
    // updated from this unit.
    if (strict && marker_bit == 0)
        return false;
    vbv_buffer_size_extension = static_cast<BYTE>(br.ReadBits(8));
    low_delay = static_cast<BYTE>(br.ReadBit());
    frame_rate_extension_n = static_cast<BYTE>(br.ReadBits(2));
    frame_rate_extension_d = static_cast<BYTE>(br.ReadBits(5));

    // ISO/IEC 13818-2 8.1, tables 8-2 and 8-3: the profile nibble includes the escape bit.
    switch (profile_and_level_indication >> 4)
    {
    case 1:
        m_dwProfile = PROFILE_HIGH;
        break;
    case 2:
        m_dwProfile = PROFILE_SPATIALLY_SCALABLE;
        break;
    case 3:
        m_dwProfile = PROFILE_SNR_SCALABLE;
        break;
    case 4:
        m_dwProfile = PROFILE_MAIN;
        break;
    case 5:
        m_dwProfile = PROFILE_SIMPLE;
        break;
    case 8:
        m_dwProfile = PROFILE_ESCAPE;
        break;
    default:
        m_dwProfile = PROFILE_NONE;
        break;
    }
    // Has to follow the profile switch, because case 5 replaces its result: 0x85 first gives
    // PROFILE_ESCAPE, then ends as PROFILE_MAIN with LEVEL_5.
    switch (profile_and_level_indication & 0x0F)
    {
    case 4:
        m_dwLevel = LEVEL_HIGH;
        break;
    case 6:
        m_dwLevel = LEVEL_HIGH_1440;
        break;
    case 8:
        m_dwLevel = LEVEL_MAIN;
        break;
    case 10:
        m_dwLevel = LEVEL_LOW;
        break;
    case 5:
        // Only the escaped 4:2:2 profile at Main level has this nibble (ISO/IEC 13818-2 8.2); it is handed on
        // as Main profile.
        m_dwLevel = LEVEL_5;
        m_dwProfile = PROFILE_MAIN;
        break;
    default:
        m_dwLevel = LEVEL_NONE;
        break;
    }
    if (chroma_format != 0)
        m_dwChromaFormat = chroma_format;
    m_bValid = 1;
    return true;
}
} // namespace SPL_VES
