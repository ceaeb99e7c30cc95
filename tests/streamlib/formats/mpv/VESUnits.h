// Builders of MPEG-1/2 video units for the tests: each writes the syntax of its header field by field.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace ves_test
{
using Bytes = std::vector<BYTE>;

// Appends fields most significant bit first.
class Bits
{
public:
    // Writes the low count bits of value, highest first, and drops the rest: 4097 in 12 bits comes
    // out as 1. A count above 32 would shift past the width of value. Put(5, 3) on an empty writer
    // leaves the byte 0xA0 and m_nBit at 3.
    Bits& Put(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            // A byte is added only when a bit needs it and starts as zero, so a partly filled last
            // byte ends in zero bits.
            if (m_nBit == 0)
                m_Bytes.push_back(0);
            if ((value >> i) & 1)
                m_Bytes.back() |= static_cast<BYTE>(0x80 >> m_nBit);
            m_nBit = (m_nBit + 1) % 8;
        }
        return *this;
    }
    // The bytes 00 00 01 come out whole only on a byte boundary, so the builders call this first
    // on an empty writer.
    Bits& StartCode(BYTE code) { return Put(1, 24).Put(code, 8); }
    Bytes Done() const { return m_Bytes; }

private:
    Bytes m_Bytes;
    int m_nBit = 0;
};

struct SeqHdr
{
    std::uint32_t width = 320, height = 240, aspect = 1, frameRateCode = 3, bitRateValue = 1000, marker = 1;
    bool intraMatrix = false, nonIntraMatrix = false;
    // Without matrices the fields behind the start code take 64 bits, 12 bytes in all; each matrix
    // adds 64 bytes.
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0xB3).Put(width, 12).Put(height, 12).Put(aspect, 4).Put(frameRateCode, 4).Put(bitRateValue, 18);
        b.Put(marker, 1).Put(112, 10).Put(0, 1).Put(intraMatrix, 1);
        // The matrix stands between the two flags, so the non-intra flag moves back by 512 bits
        // when it is present.
        for (std::uint32_t i = 0; intraMatrix && i < 64; ++i)
            b.Put(16 + i, 8);
        b.Put(nonIntraMatrix, 1);
        for (int i = 0; nonIntraMatrix && i < 64; ++i)
            b.Put(16, 8);
        return b.Done();
    }
};

struct SeqExt
{
    std::uint32_t profileAndLevel = 0x48, progressive = 1, chroma = 1, marker = 1;
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0xB5).Put(1, 4).Put(profileAndLevel, 8).Put(progressive, 1).Put(chroma, 2).Put(0, 2).Put(0, 2);
        b.Put(0xABC, 12).Put(marker, 1).Put(7, 8).Put(0, 1).Put(0, 2).Put(0, 5);
        return b.Done();
    }
};

struct DisplayExt
{
    std::uint32_t colour = 1, width = 704, height = 576, marker = 1;
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0xB5).Put(2, 4).Put(5, 3).Put(colour, 1);
        // The unit is 12 bytes with the three colour bytes and 9 without them.
        if (colour)
            b.Put(1, 8).Put(6, 8).Put(5, 8);
        b.Put(width, 14).Put(marker, 1).Put(height, 14).Put(0, 3);
        return b.Done();
    }
};

struct Gop
{
    std::uint32_t hours = 1, minutes = 2, seconds = 3, pictures = 5, marker = 1, closed = 1, broken = 0;
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0xB8).Put(0, 1).Put(hours, 5).Put(minutes, 6).Put(marker, 1).Put(seconds, 6).Put(pictures, 6);
        b.Put(closed, 1).Put(broken, 1).Put(0, 5);
        return b.Done();
    }
};

struct Picture
{
    std::uint32_t temporalReference = 5, type = 1, vbvDelay = 0xFFFF;
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0x00).Put(temporalReference, 10).Put(type, 3).Put(vbvDelay, 16);
        if (type == 2 || type == 3)
            b.Put(1, 1).Put(2, 3);
        if (type == 3)
            b.Put(0, 1).Put(3, 3);
        b.Put(0, 1); // extra_bit_picture
        return b.Done();
    }
};

struct PictureExt
{
    std::uint32_t structure = 3, topFieldFirst = 1, repeatFirstField = 0, progressiveFrame = 0, composite = 0;
    Bytes Build() const
    {
        Bits b;
        b.StartCode(0xB5).Put(8, 4).Put(1, 4).Put(2, 4).Put(3, 4).Put(4, 4).Put(1, 2).Put(structure, 2);
        b.Put(topFieldFirst, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(repeatFirstField, 1);
        b.Put(1, 1).Put(progressiveFrame, 1).Put(composite, 1);
        // These 20 bits bring the fields from 40 bits to 60, which end in a padded eighth byte.
        if (composite)
            b.Put(1, 1).Put(5, 3).Put(1, 1).Put(99, 7).Put(200, 8);
        b.Put(0, 6);
        return b.Done();
    }
};

inline Bytes UserData()
{
    return {0, 0, 1, 0xB2, 'G', 'A', '9', '4', 3, 0x40, 0x7F};
}
inline Bytes Slice(BYTE row = 1)
{
    // No payload byte is zero, so no start code can arise inside the slice. A row of 0 would make
    // this a picture start code.
    return {0, 0, 1, row, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
}
// What ends an elementary stream; it also keeps the last unit clear of the parsers' minimum tail.
inline Bytes SequenceEnd()
{
    return {0, 0, 1, 0xB7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
} // namespace ves_test
