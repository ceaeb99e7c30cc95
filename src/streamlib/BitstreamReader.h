// Most-significant-bit-first reader over a byte buffer, the decoder of every header record.
#pragma once

#include <cstring>

#include "platform/Types.h"

namespace SPL
{
// Two 32-bit words are kept cached: the one being read and the one after it, so that a field of up to 32 bits
// that straddles a word boundary costs one 64-bit shift. Memory is touched once per 32 bits, four bytes at a
// time, and never at or past data + size: bytes beyond the end read as zero.
//
// With the emulation-prevention flag the reader drops the 0x03 of every 00 00 03 in the source while it loads
// (ITU-T H.264 7.3.1, ITU-T H.265 7.3.1.1), so a NAL unit body reads as its RBSP. Sizes and positions stay
// counted in source bytes, dropped bytes included.
//
// Reading never raises. When a word would have to be loaded from more than four bytes beyond the data the
// overrun flag is set and the position stops there; later reads answer 0 and the bit count goes negative.
// The preloaded window lets up to 8 byte positions past the end be read before that happens, so header
// records check HasMoreData or their own size limits rather than rely on exact end detection.
class BitstreamReader
{
public:
    explicit BitstreamReader(BYTE emulationPrevention = 0) : m_bEmulationPrevention(emulationPrevention ? 1 : 0) {}
    virtual ~BitstreamReader() = default;

    // A size of 0 or less gives an empty buffer: callers hand in computed sizes (what is left less a header),
    // and a negative one must read as nothing rather than as a bound of about 4 GB.
    void Init(const BYTE* data, INT32 size);
    // A size counted unsigned. No buffer here comes near 2 GB, so a value beyond the signed range is an unsigned
    // subtraction that went below zero: it reads as nothing, as the signed form does.
    void Init(const BYTE* data, UINT32 size) { Init(data, static_cast<INT32>(size)); }
    void Initialize(const BYTE* data, INT32 size) { Init(data, size); }

    // The next n bits, first bit most significant. n = 0 answers 0 and does not move; n above 32 advances by n
    // and answers the low 32 bits of the field.
    UINT32 ReadBits(UINT32 n)
    {
        if (n - 1 < 32 && m_dwBitPos < 32)
        {
            const UINT32 value = Window(n);
            m_dwBitPos += n;
            if (m_dwBitPos >= 32)
                NextWord();
            return value;
        }
        return ReadBitsSlow(n);
    }
    UINT32 GetBits(UINT32 n) { return ReadBits(n); }

    // ReadBits without advancing.
    UINT32 PeekBits(UINT32 n) const
    {
        if (n - 1 < 32 && m_dwBitPos < 32)
            return Window(n);
        return PeekBitsSlow(n);
    }

    UINT32 ReadBit() { return ReadBits(1); }

    // Any n: whole words are passed over as needed.
    void SkipBits(UINT32 n)
    {
        if (n <= 32 && m_dwBitPos < 32)
        {
            m_dwBitPos += n;
            if (m_dwBitPos >= 32)
                NextWord();
            return;
        }
        SkipBitsSlow(n);
    }

    // ue(v), ITU-T H.264 9.1. A code with more than 31 leading zeros does not fit 32 bits and answers
    // 0xFFFFFFFF; an overrun while counting the zeros answers 0.
    UINT32 ReadUE();
    // se(v), ITU-T H.264 9.1.1; the one code beyond the 32-bit range answers 0x7FFFFFFF.
    INT32 ReadSE();

    // Bits not yet read: (size - bytes loaded) x 8 + 64 - bit position. Negative once the reader has read past
    // the end of the data.
    INT32 GetBitsLeft() const;
    // size - bytes loaded + 4 + (32 - bit position) / 8.
    INT32 GetBytesLeft() const;
    // bytes loaded - 4 - (32 - bit position) / 8: the bytes consumed since Init.
    INT32 GetBytePos() const;
    bool HasMoreData() const { return !m_bOverrun && GetBytesLeft() > 0; }

private:
    static UINT32 LoadBE32(const BYTE* p)
    {
        UINT32 w;
        std::memcpy(&w, p, 4);
        return __builtin_bswap32(w);
    }

    // n bits (1..32) from bit position m_dwBitPos (0..31) of the two cached words.
    UINT32 Window(UINT32 n) const
    {
        const UINT64 w = ((static_cast<UINT64>(m_dwCurWord) << 32) | m_dwNextWord) << m_dwBitPos;
        return static_cast<UINT32>(w >> (64 - n));
    }

    // Called once the bit position reached 32: moves one word on. The common case, four bytes that lie within
    // the data and need no emulation-prevention check, stays inline.
    void NextWord()
    {
        if (m_dwLoadPos + 4 <= m_dwSize)
        {
            const UINT32 w = LoadBE32(m_pData + m_dwLoadPos);
            if (!m_bEmulationPrevention || !HasByte03(w))
            {
                m_dwCurWord = m_dwNextWord;
                m_dwNextWord = w;
                m_dwLoadPos += 4;
                m_dwBitPos -= 32;
                return;
            }
        }
        Advance(m_dwBitPos);
    }

    static bool HasByte03(UINT32 w)
    {
        const UINT32 x = w ^ 0x03030303u;
        return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
    }

    // Sets the bit position to bitPos, moving words on while it is 32 or more and applying the overrun rule.
    void Advance(UINT64 bitPos);
    // The next four delivered bytes, big-endian, from the load position on.
    UINT32 LoadWord();
    UINT32 ReadBitsSlow(UINT32 n);
    UINT32 PeekBitsSlow(UINT32 n) const;
    void SkipBitsSlow(UINT32 n);

    UINT32 m_dwCurWord = 0;
    UINT32 m_dwNextWord = 0;
    // Bits of the current word already read; 32 or more only after an overrun.
    UINT32 m_dwBitPos = 0;
    // The first source byte not yet loaded, as an offset from m_pData: it runs up to 8 bytes past the end,
    // where a pointer could not lawfully point.
    UINT32 m_dwLoadPos = 8; // a reader not yet given data counts as an empty one
    const BYTE* m_pData = nullptr;
    UINT32 m_dwSize = 0;
    BYTE m_bOverrun = 0;
    BYTE m_bEmulationPrevention = 0;
};
} // namespace SPL
