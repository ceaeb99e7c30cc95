/*
 * Reads a group header's time code and its two link flags into the record, and converts that time
 * code to 100-ns units once a read has succeeded.
 */
#include "streamlib/formats/mpv/VESGop.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
// The size is given as 4 without a check, so the caller must have four readable bytes at data.
bool VESGop::IsStartCode(const BYTE* data)
{
    return HasStartCode(data, 4, VES_GROUP_START_CODE);
}

bool VESGop::Read(const BYTE* data, UINT32 size, bool strict)
{
    Reset();
    if (!HasStartCode(data, size, VES_GROUP_START_CODE))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    // ISO/IEC 13818-2 6.3.8, table 6-11: the 25-bit time_code.
    drop_frame_flag = static_cast<BYTE>(br.ReadBit());
    time_code_hours = static_cast<BYTE>(br.ReadBits(5));
    time_code_minutes = static_cast<BYTE>(br.ReadBits(6));
    const UINT32 marker_bit = br.ReadBit();
    if (strict && marker_bit == 0)
        return false;
    time_code_seconds = static_cast<BYTE>(br.ReadBits(6));
    time_code_pictures = static_cast<BYTE>(br.ReadBits(6));
    closed_gop = static_cast<BYTE>(br.ReadBit());
    broken_link = static_cast<BYTE>(br.ReadBit());
    if (strict &&
        (time_code_hours > 23 || time_code_minutes > 59 || time_code_seconds > 59 || time_code_pictures >= 60))
        return false;
    m_bValid = 1;
    return true;
}

LONGLONG VESGop::GetTime(INT32 frameDuration) const
{
    if (!IsValid())
        return TIME_NOT_SET;
    // 01:02:03 plus 5 pictures at a frameDuration of 400000 is 3723 seconds, so 37230000000 +
    // 2000000 = 37232000000; the casts keep the products in 64 bits.
    const LONGLONG seconds = (static_cast<LONGLONG>(time_code_hours) * 60 + time_code_minutes) * 60 + time_code_seconds;
    return seconds * 10000000 + static_cast<LONGLONG>(time_code_pictures) * frameDuration;
}
} // namespace SPL_VES
