/*
 * Reads the front of a PES packet and answers where its payload starts and what its time stamps
 * say. Read stores the stamps as raw bytes; IsPTSValid tests their marker bits and TimeStamp
 * unpacks them on demand. Strict reading refuses bad markers at once, while a non-strict read
 * keeps them for IsPTSValid to find.
 */
#include "containers/ps/PSPesPacket.h"

#include <cstring>

namespace SPL_PS
{
namespace
{
// ISO/IEC 13818-1 2.4.3.7: each PTS/DTS field ends its three parts with a marker bit of 1.
bool MarkersSet(const BYTE* field) { return (field[0] & field[2] & field[4] & 1) != 0; }
} // namespace

void PSPesPacket::Reset()
{
    BaseHeaderSimple::Reset();
    PES_flags_1 = 0;
    PES_flags_2 = 0;
    PES_header_data_length = 0;
    std::memset(PTS, 0, sizeof(PTS));
    std::memset(DTS, 0, sizeof(DTS));
    PES_packet_length = 0;
}

bool PSPesPacket::Read(const BYTE* data, UINT32 size, bool strict)
{
    Reset();
    if (size < FIXED_HEADER_SIZE || !IsPESStartCode(data))
        return false;
    stream_id = data[3];
    PES_packet_length = static_cast<UINT16>((data[4] << 8) | data[5]);
    PES_flags_1 = data[6];
    PES_flags_2 = data[7];
    PES_header_data_length = data[8];
    sub_stream_id = 0;

    if (stream_id == STREAM_ID_PRIVATE_2)
    {
        // ISO/IEC 13818-1 2.4.3.6: private_stream_2 has no PES header extension; the first data byte names the
        // sub-stream (the DVD navigation packets use 0x00 and 0x01).
        sub_stream_id = data[6];
        m_bValid = 1;
        return true;
    }
    if (stream_id == STREAM_ID_PADDING || stream_id == STREAM_ID_PROGRAM_STREAM_MAP)
        return true;
    if (strict && (PES_flags_1 & 0xC0) != 0x80)
        return Refuse();
    // The first payload byte may lie beyond this chunk; the id then stays 0. With 5 header data
    // bytes it is byte 14, so size must be at least 15.
    if (stream_id == STREAM_ID_PRIVATE_1 && size > PES_header_data_length + FIXED_HEADER_SIZE)
        sub_stream_id = data[PES_header_data_length + FIXED_HEADER_SIZE];

    switch (GetPTSDTSFlags())
    {
    case 2:
        if (size < FIXED_HEADER_SIZE + 5)
            return Refuse();
        std::memcpy(PTS, data + 9, 5);
        if (strict && !MarkersSet(PTS))
            return Refuse();
        break;
    case 3:
        if (size < FIXED_HEADER_SIZE + 10)
            return Refuse();
        std::memcpy(PTS, data + 9, 5);
        std::memcpy(DTS, data + 14, 5);
        if (strict && !(MarkersSet(PTS) && MarkersSet(DTS)))
            return Refuse();
        break;
    default:
        // 1 is forbidden but harmless: no time stamp is read.
        break;
    }
    m_bValid = 1;
    return true;
}

bool PSPesPacket::Refuse()
{
    Reset();
    return false;
}

UINT32 PSPesPacket::GetHeaderSize() const
{
    if (stream_id == STREAM_ID_PRIVATE_2 || stream_id == STREAM_ID_PADDING)
        return 6;
    return PES_header_data_length + FIXED_HEADER_SIZE;
}

// With both stamps present, a bad marker in the DTS also makes the PTS invalid.
bool PSPesPacket::IsPTSValid() const
{
    switch (GetPTSDTSFlags())
    {
    case 2:
        return MarkersSet(PTS);
    case 3:
        return MarkersSet(PTS) && MarkersSet(DTS);
    default:
        return false;
    }
}

ULONGLONG PSPesPacket::TimeStamp(const BYTE* field)
{
    // The shifts drop the marker in bit 0 of bytes 0, 2 and 4, and the mask drops the prefix bits
    // of byte 0. For 21 00 05 BF 21 the parts are 2 << 15, 191 << 7 and 16: 65536 + 24448 + 16 =
    // 90000.
    return (static_cast<ULONGLONG>((field[0] >> 1) & 0x07) << 30) | (static_cast<ULONGLONG>(field[1]) << 22) |
           (static_cast<ULONGLONG>(field[2] >> 1) << 15) | (static_cast<ULONGLONG>(field[3]) << 7) |
           static_cast<ULONGLONG>(field[4] >> 1);
}
} // namespace SPL_PS
