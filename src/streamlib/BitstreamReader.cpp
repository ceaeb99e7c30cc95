#include "streamlib/BitstreamReader.h"

#include <algorithm>
#include <cstdint>

namespace SPL
{
namespace
{
// Past an overrun the bit position only grows; holding it here keeps every later addition within 32 bits.
constexpr UINT32 kOverrunBitPosLimit = 0x40000000u;

INT32 ClampToInt32(INT64 v)
{
    return static_cast<INT32>(std::clamp<INT64>(v, INT32_MIN, INT32_MAX));
}
} // namespace

void BitstreamReader::Init(const BYTE* data, INT32 size)
{
    m_pData = data;
    m_dwSize = (data != nullptr && size > 0) ? static_cast<UINT32>(size) : 0;
    m_dwLoadPos = 0;
    m_dwBitPos = 0;
    m_bOverrun = 0;
    m_dwCurWord = LoadWord();
    m_dwNextWord = LoadWord();
}

UINT32 BitstreamReader::LoadWord()
{
    if (m_dwLoadPos + 4 <= m_dwSize)
    {
        const UINT32 w = LoadBE32(m_pData + m_dwLoadPos);
        if (!m_bEmulationPrevention || !HasByte03(w))
        {
            m_dwLoadPos += 4;
            return w;
        }
    }
    // Near the end of the data, or a 0x03 that may be an emulation-prevention byte: byte by byte.
    UINT32 w = 0;
    for (int k = 0; k < 4; ++k)
    {
        // ITU-T H.264 7.3.1: the 0x03 of 00 00 03 is dropped. The two zeros are looked at in the source, so
        // zeros that already preceded a dropped byte never count for a later 0x03 (00 00 03 00 03 keeps its
        // second 0x03), and a pattern whose zeros lie in the word loaded before is found as well.
        if (m_bEmulationPrevention)
        {
            while (m_dwLoadPos < m_dwSize && m_dwLoadPos >= 2 && m_pData[m_dwLoadPos] == 0x03 &&
                   m_pData[m_dwLoadPos - 1] == 0 && m_pData[m_dwLoadPos - 2] == 0)
                ++m_dwLoadPos;
        }
        const BYTE b = m_dwLoadPos < m_dwSize ? m_pData[m_dwLoadPos] : 0;
        ++m_dwLoadPos;
        w = (w << 8) | b;
    }
    return w;
}

void BitstreamReader::Advance(UINT64 bitPos)
{
    while (bitPos >= 32)
    {
        // The window is preloaded: a word is refused only once the load position has passed the end by more
        // than four bytes, and the bit position then stays at 32 or more.
        if (static_cast<INT64>(m_dwLoadPos) - 4 > static_cast<INT64>(m_dwSize))
        {
            m_bOverrun = 1;
            break;
        }
        m_dwCurWord = m_dwNextWord;
        m_dwNextWord = LoadWord();
        bitPos -= 32;
    }
    m_dwBitPos = static_cast<UINT32>(std::min<UINT64>(bitPos, kOverrunBitPosLimit));
}

UINT32 BitstreamReader::ReadBitsSlow(UINT32 n)
{
    if (n == 0)
        return 0;
    if (n > 32)
    {
        SkipBits(n - 32);
        return ReadBits(32);
    }
    // Only past an overrun is the bit position outside the current word: nothing meaningful is left.
    Advance(static_cast<UINT64>(m_dwBitPos) + n);
    return 0;
}

UINT32 BitstreamReader::PeekBitsSlow(UINT32 n) const
{
    if (n == 0 || m_dwBitPos >= 32)
        return 0;
    BitstreamReader ahead(*this);
    return ahead.ReadBits(n);
}

void BitstreamReader::SkipBitsSlow(UINT32 n)
{
    UINT64 bitPos = static_cast<UINT64>(m_dwBitPos) + n;
    if (!m_bEmulationPrevention && !m_bOverrun && bitPos >= 96)
    {
        // Without byte dropping every word is four source bytes, so the words that the two cached ones would
        // pass over are stepped past at once; only the last two are loaded. The step never goes beyond the
        // number of words the overrun rule still allows.
        const UINT64 wanted = bitPos / 32 - 2;
        const INT64 room = static_cast<INT64>(m_dwSize) + 4 - m_dwLoadPos;
        const UINT64 allowed = room >= 0 ? static_cast<UINT64>(room) / 4 + 1 : 0;
        const UINT64 words = std::min(wanted, allowed);
        m_dwLoadPos += static_cast<UINT32>(words * 4);
        bitPos -= words * 32;
    }
    Advance(bitPos);
}

UINT32 BitstreamReader::ReadUE()
{
    // Counted a word at a time; the overrun flag is looked at after each step, as it would be after each bit.
    UINT64 zeros = 0;
    for (;;)
    {
        if (m_bOverrun)
            return 0;
        const UINT32 w = PeekBits(32);
        if (w != 0)
        {
            const UINT32 lz = static_cast<UINT32>(__builtin_clz(w));
            SkipBits(lz + 1);
            zeros += lz;
            break;
        }
        SkipBits(32);
        zeros += 32;
    }
    if (m_bOverrun)
        return 0;
    if (zeros == 0)
        return 0;
    if (zeros > 31)
    {
        // 2^zeros - 1 + info does not fit 32 bits; the code is still consumed whole.
        for (UINT64 left = zeros; left != 0;)
        {
            const UINT32 step = static_cast<UINT32>(std::min<UINT64>(left, 0x80000000u));
            SkipBits(step);
            left -= step;
        }
        return 0xFFFFFFFFu;
    }
    const UINT32 z = static_cast<UINT32>(zeros);
    return ((1u << z) - 1) + ReadBits(z);
}

INT32 BitstreamReader::ReadSE()
{
    const UINT32 k = ReadUE();
    if (k & 1)
        return k == 0xFFFFFFFFu ? INT32_MAX : static_cast<INT32>((k + 1) / 2);
    return -static_cast<INT32>(k / 2);
}

INT32 BitstreamReader::GetBitsLeft() const
{
    return ClampToInt32((static_cast<INT64>(m_dwSize) - m_dwLoadPos) * 8 + 64 - static_cast<INT64>(m_dwBitPos));
}

INT32 BitstreamReader::GetBytesLeft() const
{
    return ClampToInt32(static_cast<INT64>(m_dwSize) - m_dwLoadPos + 4 + (32 - static_cast<INT64>(m_dwBitPos)) / 8);
}

INT32 BitstreamReader::GetBytePos() const
{
    return ClampToInt32(static_cast<INT64>(m_dwLoadPos) - 4 - (32 - static_cast<INT64>(m_dwBitPos)) / 8);
}
} // namespace SPL
