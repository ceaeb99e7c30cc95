// Most-significant-bit-first writer into a caller's buffer, for codec configuration records.
#pragma once

#include "platform/Types.h"

namespace SPL
{
// Bit position 0 is the most significant bit of the byte. The buffer is never cleared: a bit write sets or
// clears only its own bit, so reserved bits keep whatever the caller put there.
//
// The writer keeps to its buffer: a write or skip that would pass the end changes nothing, sets the overflow
// flag, and every later write or move is refused as well, so GetSize never exceeds the buffer size and a
// caller that checks HasOverflowed never hands on a cut record.
class BitstreamWriter
{
public:
    BitstreamWriter() = default;
    virtual ~BitstreamWriter() = default;

    // Byte and bit position 0, overflow flag cleared; the buffer is not touched.
    void Init(BYTE* buffer, UINT32 size);

    // The low count bits of value, most significant first.
    void WriteBits(UINT64 value, BYTE count);
    // Whole bytes at the current byte position; the bit position returns to 0, so a partly written byte there
    // is overwritten.
    void WriteByte(BYTE value);
    void WriteWord16(WORD value);
    void WriteBytes(const BYTE* data, INT32 count);

    void SkipBits(BYTE n);
    // Leaves the bit position as it is: reserves a length byte that is filled in later.
    void SkipBytes(BYTE n);
    // Back to a reserved byte (bit position 0); a position beyond the buffer is refused.
    void SetBytePos(UINT32 position);

    // The byte position, plus 1 for a started byte.
    UINT32 GetSize() const { return m_dwBytePos + (m_dwBitPos != 0 ? 1 : 0); }
    bool HasOverflowed() const { return m_bOverflow != 0; }

private:
    // Whether the position bits ahead of the current one still lies within the buffer; sets the flag if not.
    bool Fits(UINT64 bits);

    UINT32 m_dwBytePos = 0;
    UINT32 m_dwBitPos = 0;
    BYTE* m_pBuffer = nullptr;
    UINT32 m_dwSize = 0;
    BYTE m_bOverflow = 0;
};
} // namespace SPL
