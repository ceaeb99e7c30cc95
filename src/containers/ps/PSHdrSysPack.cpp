/*
 * Parses a program stream's system header into plain fields. IsCut answers first whether a started
 * header still lacks bytes; Read needs it whole, clears the record once the start code matches,
 * then fills it in bit order. m_bValid is set only after the last entry, so a refusal midway can
 * leave earlier fields filled.
 */
#include "containers/ps/PSHdrSysPack.h"

#include <cstring>

#include "streamlib/BitstreamReader.h"

namespace SPL_PS
{
namespace
{
bool IsSystemHeaderStart(const BYTE* data) { return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBB; }
} // namespace

void PSHdrSysPack::Reset()
{
    BaseHeaderSimple::Reset();
    header_length = 0;
    rate_bound = 0;
    m_dwRate = 0;
    audio_bound = 0;
    fixed_flag = 0;
    CSPS_flag = 0;
    system_audio_lock_flag = 0;
    system_video_lock_flag = 0;
    video_bound = 0;
    packet_rate_restriction_flag = 0;
    std::memset(stream_list, 0, sizeof(stream_list));
    m_bStreamCount = 0;
}

bool PSHdrSysPack::IsCut(const BYTE* data, UINT32 size)
{
    if (size < 6 || !IsSystemHeaderStart(data))
        return false;
    // header_length counts the bytes after itself, so 6 adds the start code and the length field:
    // bytes 00 0C give 18, which leaves room for two entries after the 12 fixed bytes.
    const UINT32 total = ((static_cast<UINT32>(data[4]) << 8) | data[5]) + 6u;
    return size < total || size < FIXED_SIZE;
}

bool PSHdrSysPack::Read(const BYTE* data, UINT32 size)
{
    if (size < FIXED_SIZE || !IsSystemHeaderStart(data))
        return false;
    Reset();
    SPL::BitstreamReader br;
    br.Init(data, static_cast<INT32>(size));
    br.SkipBits(32);
    header_length = static_cast<UINT16>(br.ReadBits(16));
    const UINT32 total = header_length + 6u;
    if (size < total)
        return false;
    if (br.ReadBit() != 1)
        return false;
    rate_bound = br.ReadBits(22);
    // Cannot overflow: the largest 22-bit value, 4194303, gives 1677721200.
    m_dwRate = rate_bound * 400;
    if (br.ReadBit() != 1)
        return false;
    audio_bound = static_cast<BYTE>(br.ReadBits(6));
    fixed_flag = static_cast<BYTE>(br.ReadBit());
    CSPS_flag = static_cast<BYTE>(br.ReadBit());
    system_audio_lock_flag = static_cast<BYTE>(br.ReadBit());
    system_video_lock_flag = static_cast<BYTE>(br.ReadBit());
    if (br.ReadBit() != 1)
        return false;
    video_bound = static_cast<BYTE>(br.ReadBits(5));
    packet_rate_restriction_flag = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(7);

    // Each entry is 3 bytes: stream_id, '11', P-STD_buffer_bound_scale, P-STD_buffer_size_bound.
    UINT32 entries = 0;
    // The reader stands at byte 12 here, in step with offset. A stream_id has its top bit set, so
    // a clear bit ends the list before total does.
    for (UINT32 offset = FIXED_SIZE; offset + 3 <= total && br.PeekBits(1) == 1; offset += 3)
    {
        const UINT32 id = br.ReadBits(8);
        if (br.ReadBits(2) != 3)
            return false;
        br.SkipBits(14);
        if (entries < MAX_STREAMS)
            stream_list[entries] = static_cast<UINT16>(id);
        ++entries;
    }
    m_bStreamCount = static_cast<BYTE>(entries < MAX_STREAMS ? entries : MAX_STREAMS);
    m_bValid = 1;
    return true;
}
} // namespace SPL_PS
