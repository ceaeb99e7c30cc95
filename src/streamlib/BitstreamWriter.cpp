/*
 * Packs bit fields and whole bytes into a caller's buffer at a position kept as a byte index and a
 * bit offset of 0 to 7. Bit writes and skips ask Fits for room, while whole-byte writes and
 * SetBytePos check the bounds themselves. Both routes set one overflow flag, which only Init
 * clears.
 */
#include "streamlib/BitstreamWriter.h"

#include <algorithm>
#include <cstring>

namespace SPL
{
void BitstreamWriter::Init(BYTE* buffer, UINT32 size)
{
    m_pBuffer = buffer;
    // With size 0 the bounds checks refuse a write before the null pointer is used.
    m_dwSize = buffer != nullptr ? size : 0;
    m_dwBytePos = 0;
    m_dwBitPos = 0;
    m_bOverflow = 0;
}

bool BitstreamWriter::Fits(UINT64 bits)
{
    // Computed in 64 bits so that the byte position times 8 cannot wrap; a field ending exactly on
    // the last bit still fits.
    if (!m_bOverflow && static_cast<UINT64>(m_dwBytePos) * 8 + m_dwBitPos + bits <= static_cast<UINT64>(m_dwSize) * 8)
        return true;
    m_bOverflow = 1;
    return false;
}

void BitstreamWriter::WriteBits(UINT64 value, BYTE count)
{
    if (count == 0 || !Fits(count))
        return;
    // Bits above the 64 of value are zeros.
    UINT32 left = count;
    while (left != 0)
    {
        // Each pass fills what is left of one byte. Writing 5 bits of 10101 at bit position 5 puts
        // 101 in the low three bits, then 01 in the top two bits of the next byte, ending at bit
        // position 2.
        const UINT32 room = 8 - m_dwBitPos;
        const UINT32 take = std::min(room, left);
        const UINT32 shift = left - take;
        // A count above 64 can make the shift 64 or more, which is undefined for a 64-bit value.
        const UINT32 bits = shift >= 64 ? 0 : static_cast<UINT32>((value >> shift) & ((1u << take) - 1));
        const UINT32 mask = ((1u << take) - 1) << (room - take);
        BYTE& b = m_pBuffer[m_dwBytePos];
        b = static_cast<BYTE>((b & ~mask) | (bits << (room - take)));
        left -= take;
        m_dwBitPos += take;
        if (m_dwBitPos == 8)
        {
            m_dwBitPos = 0;
            ++m_dwBytePos;
        }
    }
}

void BitstreamWriter::WriteByte(BYTE value) { WriteBytes(&value, 1); }

void BitstreamWriter::WriteWord16(WORD value)
{
    const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
    WriteBytes(bytes, 2);
}

void BitstreamWriter::WriteBytes(const BYTE* data, INT32 count)
{
    if (count <= 0 || data == nullptr)
        return;
    // Whole bytes start at the byte position, whatever bits of it were written.
    if (m_bOverflow || static_cast<UINT64>(m_dwBytePos) + static_cast<UINT32>(count) > m_dwSize)
    {
        m_bOverflow = 1;
        return;
    }
    std::memcpy(m_pBuffer + m_dwBytePos, data, static_cast<UINT32>(count));
    m_dwBytePos += static_cast<UINT32>(count);
    m_dwBitPos = 0;
}

void BitstreamWriter::SkipBits(BYTE n)
{
    if (!Fits(n))
        return;
    // From bit position 6, skipping 5 gives 11: one byte on, bit position 3.
    const UINT32 bits = m_dwBitPos + n;
    m_dwBytePos += bits / 8;
    m_dwBitPos = bits % 8;
}

void BitstreamWriter::SkipBytes(BYTE n)
{
    if (!Fits(static_cast<UINT64>(n) * 8))
        return;
    m_dwBytePos += n;
}

void BitstreamWriter::SetBytePos(UINT32 position)
{
    if (m_bOverflow || position > m_dwSize)
    {
        m_bOverflow = 1;
        return;
    }
    m_dwBytePos = position;
    m_dwBitPos = 0;
}
} // namespace SPL
