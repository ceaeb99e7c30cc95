/*
 * Checks a PVA packet header against the bytes at hand before storing its fields, then derives the
 * header, payload and total sizes from its length.
 */
#include "containers/pva/PVAHdr.h"

namespace SPL_PVA
{
bool PVAHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < FIXED_SIZE || !IsSync(data))
        return false;
    // Byte 4 is not read and may hold anything.
    const UINT32 id = data[2];
    const BYTE flags = data[5];
    const UINT16 len = static_cast<UINT16>((data[6] << 8) | data[7]);
    const bool hasPTS = id == STREAM_ID_VIDEO && (flags & 0x10) != 0;
    // The length counts the PTS, so one below 4 would make the payload size wrap.
    if (hasPTS && (len < PTS_SIZE || size < FIXED_SIZE + PTS_SIZE))
        return false;
    stream_id = id;
    counter = data[3];
    PTS_flag = static_cast<BYTE>((flags >> 4) & 1);
    pre_bytes = static_cast<BYTE>((flags >> 2) & 3);
    post_bytes = static_cast<BYTE>(flags & 3);
    length = len;
    if (hasPTS)
        PTS = (static_cast<ULONGLONG>(data[8]) << 24) | (static_cast<ULONGLONG>(data[9]) << 16) |
              (static_cast<ULONGLONG>(data[10]) << 8) | data[11];
    // Length 100 gives payload 96 and header 12 with a PTS, 100 and 8 without; the total is 108
    // either way.
    m_dwPayloadSize = hasPTS ? len - PTS_SIZE : len;
    m_dwHeaderSize = hasPTS ? FIXED_SIZE + PTS_SIZE : FIXED_SIZE;
    m_dwTotalSize = m_dwHeaderSize + m_dwPayloadSize;
    m_bValid = 1;
    return true;
}
} // namespace SPL_PVA
