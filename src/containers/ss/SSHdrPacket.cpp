/*
 * Reads an MPEG-1 packet header of variable length by moving one offset over the stuffing, the
 * optional buffer fields and the time stamps; where it stops is the header size. The valid flag is
 * set only at the end, so a failed read can leave the stream_id, length and even a PTS filled in.
 */
#include "containers/ss/SSHdrPacket.h"

#include "containers/ps/PSPesPacket.h"

namespace SPL_SS
{
namespace
{
// A time stamp of ISO/IEC 11172-1 2.4.3.3: the 4-bit prefix, then three parts each closed by a marker bit.
bool ReadTimeStamp(const BYTE* p, BYTE prefix, ULONGLONG* value)
{
    // The marker bits are the lowest bits of bytes 0, 2 and 4; the AND is 0 if one is missing.
    if ((p[0] >> 4) != prefix || (p[0] & p[2] & p[4] & 1) == 0)
        return false;
    *value = SPL_PS::PSPesPacket::TimeStamp(p);
    return true;
}
} // namespace

void SSHdrPacket::Reset()
{
    BaseHeaderSimple::Reset();
    stream_id = 0;
    packet_length = 0;
    m_bMarker = 0;
    PTS = 0;
    DTS = 0;
    m_bPTSPresent = 0;
    m_bDTSPresent = 0;
    m_dwHeaderSize = 0;
}

bool SSHdrPacket::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < 6 || !SPL_PS::PSPesPacket::IsPESStartCode(data))
        return false;
    stream_id = data[3];
    packet_length = static_cast<UINT16>((data[4] << 8) | data[5]);

    UINT32 at = 6;
    while (at < size && data[at] == 0xFF)
        ++at;
    if (at >= size)
        return false;
    if ((data[at] & 0xC0) == 0x40)
    {
        // STD_buffer_scale and STD_buffer_size.
        at += 2;
        if (at >= size)
            return false;
    }
    m_bMarker = static_cast<BYTE>(data[at] >> 4);
    switch (m_bMarker)
    {
    case 2:
        // The offset is below size here, so the subtraction cannot wrap.
        if (size - at < 5 || !ReadTimeStamp(data + at, 2, &PTS))
            return false;
        m_bPTSPresent = 1;
        at += 5;
        break;
    case 3:
        if (size - at < 10 || !ReadTimeStamp(data + at, 3, &PTS) || !ReadTimeStamp(data + at + 5, 1, &DTS))
            return false;
        m_bPTSPresent = 1;
        m_bDTSPresent = 1;
        at += 10;
        break;
    default:
        if (data[at] == 0x0F)
            ++at;
        else if (packet_length != 0)
            return false;
        // With packet_length 0 the header ends at the unexpected byte.
        break;
    }
    // Two stuffing bytes, the buffer fields and a PTS give 6 + 2 + 2 + 5 = 15.
    m_dwHeaderSize = at;
    m_bValid = 1;
    return true;
}
} // namespace SPL_SS
