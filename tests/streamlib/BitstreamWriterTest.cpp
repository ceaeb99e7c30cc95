/*
 * Replays short scripts of write, skip and seek calls on a bit-level writer and compares the
 * buffer, the reported size and the overflow flag with a table. Each table row runs twice, on a
 * heap block of exactly the stated capacity and on a longer block with a guard tail, so a write
 * past the end shows up either under the sanitizer or in the tail. A second test initializes one
 * writer twice and shows that the overflow flag and position start again while the buffer keeps
 * its content.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BitstreamWriter.h"

namespace
{
using Bytes = std::vector<BYTE>;

enum class Op
{
    Bits,
    Byte,
    Word16,
    String,
    SkipBits,
    SkipBytes,
    SetPos,
};

// The operation decides which fields count: Bits reads value and count, Byte, Word16 and SetPos
// read value, String reads bytes and count, and the two skips read count. A field the operation
// ignores is 0 or left out in the table.
struct Step
{
    Op op;
    UINT64 value;
    UINT32 count;
    std::string bytes = {};
};

struct Case
{
    const char* name;
    UINT32 capacity;
    BYTE fill; // what the buffer holds before writing
    std::vector<Step> steps;
    Bytes expect; // the whole buffer afterwards
    // Follows the write position, with a started byte counted whole, not the furthest byte
    // written: after SetPos 0 and one Byte it is 1, although four bytes hold data.
    UINT32 size;
    bool overflow;
};

// Differs from both fill values in the table, 0x00 and 0xFF, so a stray fill or zero byte in the
// tail is noticed.
constexpr BYTE kGuard = 0xEE;

TEST(BitstreamWriter, WritesBitsAndBytesWithinItsBuffer)
{
    // Bits go in from the top of the byte: 0x5 in 3 bits is 101 and 0x1 in 5 bits is 00001,
    // together 10100001 or 0xA1. Over a fill of 0xFF, a 0 bit and then 10 give 01011111, or 0x5F.
    const std::vector<Case> cases = {
        {"bits fill a byte most significant first", 2, 0x00, {{Op::Bits, 0x5, 3}, {Op::Bits, 0x1, 5}}, {0xA1, 0x00}, 1,
         false},
        {"one more bit starts the next byte", 2, 0x00, {{Op::Bits, 0x5, 3}, {Op::Bits, 0x1, 5}, {Op::Bits, 1, 1}},
         {0xA1, 0x80}, 2, false},
        {"a bit write touches only its bits", 1, 0xFF, {{Op::Bits, 0, 1}, {Op::Bits, 0x2, 2}}, {0x5F}, 1, false},
        {"count 0 writes nothing", 1, 0xFF, {{Op::Bits, 0, 0}}, {0xFF}, 0, false},
        {"a length byte reserved and filled in", 4, 0x00,
         {{Op::SkipBytes, 0, 1}, {Op::String, 0, 3, "abc"}, {Op::SetPos, 0, 0}, {Op::Byte, 3, 0}},
         {0x03, 'a', 'b', 'c'}, 1, false},
        {"and back to the end", 4, 0x00,
         {{Op::SkipBytes, 0, 1}, {Op::String, 0, 3, "abc"}, {Op::SetPos, 0, 0}, {Op::Byte, 3, 0}, {Op::SetPos, 4, 0}},
         {0x03, 'a', 'b', 'c'}, 4, false},
        {"whole bytes overwrite a started byte", 3, 0xFF, {{Op::Bits, 0, 1}, {Op::Word16, 0x1234, 0}},
         {0x12, 0x34, 0xFF}, 2, false},
        {"bit skips carry into the byte position", 2, 0x00, {{Op::SkipBits, 0, 11}, {Op::Bits, 0x1F, 5}}, {0x00, 0x1F},
         2, false},
        {"byte skips keep the bit position", 2, 0x00,
         {{Op::Bits, 0x1, 2}, {Op::SkipBytes, 0, 1}, {Op::Bits, 0x1, 6}}, {0x40, 0x01}, 2, false},
        {"64 bits", 8, 0x00, {{Op::Bits, 0x0123456789ABCDEFull, 64}}, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         8, false},
        {"more than 64 bits lead with zeros", 9, 0xFF, {{Op::Bits, 0xFFFFFFFFFFFFFFFFull, 72}},
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9, false},
        {"a negative byte count writes nothing", 2, 0x00, {{Op::String, 0, static_cast<UINT32>(-1), "ab"}},
         {0x00, 0x00}, 0, false},
        // Capacity: a write that does not fit changes nothing and sets the flag, and the writer stays refused.
        {"bits up to the last one fit", 2, 0x00, {{Op::Bits, 0xFFFF, 16}}, {0xFF, 0xFF}, 2, false},
        {"one bit past the end", 2, 0x00, {{Op::Bits, 0xFFFF, 16}, {Op::Bits, 1, 1}}, {0xFF, 0xFF}, 2, true},
        {"a bit field cut by the end is not started", 2, 0x00, {{Op::Bits, 0x1, 12}, {Op::Bits, 0xFF, 8}},
         {0x00, 0x10}, 2, true},
        {"bytes past the end", 2, 0x00, {{Op::Byte, 0x11, 0}, {Op::String, 0, 2, "ab"}}, {0x11, 0x00}, 1, true},
        {"a word past the end", 1, 0x00, {{Op::Word16, 0x1234, 0}}, {0x00}, 0, true},
        {"a byte skip past the end", 1, 0x00, {{Op::Bits, 1, 1}, {Op::SkipBytes, 0, 1}}, {0x80}, 1, true},
        {"a bit skip past the end", 1, 0x00, {{Op::SkipBits, 0, 9}}, {0x00}, 0, true},
        {"a position past the end", 2, 0x00, {{Op::SetPos, 3, 0}, {Op::Byte, 0x11, 0}}, {0x00, 0x00}, 0, true},
        {"nothing fits after an overflow", 4, 0x00, {{Op::String, 0, 5, "abcde"}, {Op::Byte, 0x11, 0}},
         {0x00, 0x00, 0x00, 0x00}, 0, true},
        {"an empty buffer", 0, 0x00, {{Op::Bits, 1, 1}}, {}, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An exactly sized heap block for the sanitizer, checked again against a guarded copy.
        std::unique_ptr<BYTE[]> exact(new BYTE[c.capacity]);
        Bytes guarded(c.capacity + 8, kGuard);
        std::memset(exact.get(), c.fill, c.capacity);
        std::memset(guarded.data(), c.fill, c.capacity);
        for (BYTE* buffer : {exact.get(), guarded.data()})
        {
            SPL::BitstreamWriter bw;
            bw.Init(buffer, c.capacity);
            for (const Step& s : c.steps)
            {
                switch (s.op)
                {
                // The count is narrowed to a BYTE, here and for the skips, so a row must keep it
                // at 255 or below.
                case Op::Bits: bw.WriteBits(s.value, static_cast<BYTE>(s.count)); break;
                case Op::Byte: bw.WriteByte(static_cast<BYTE>(s.value)); break;
                case Op::Word16: bw.WriteWord16(static_cast<WORD>(s.value)); break;
                case Op::String:
                    // The cast back to INT32 turns the stored 0xFFFFFFFF into the -1 that the
                    // negative count row needs.
                    bw.WriteBytes(reinterpret_cast<const BYTE*>(s.bytes.data()), static_cast<INT32>(s.count));
                    break;
                case Op::SkipBits: bw.SkipBits(static_cast<BYTE>(s.count)); break;
                case Op::SkipBytes: bw.SkipBytes(static_cast<BYTE>(s.count)); break;
                case Op::SetPos: bw.SetBytePos(static_cast<UINT32>(s.value)); break;
                }
            }
            EXPECT_EQ(Bytes(buffer, buffer + c.capacity), c.expect);
            EXPECT_EQ(bw.GetSize(), c.size);
            EXPECT_LE(bw.GetSize(), c.capacity);
            EXPECT_EQ(bw.HasOverflowed(), c.overflow);
        }
        EXPECT_EQ(Bytes(guarded.begin() + c.capacity, guarded.end()), Bytes(8, kGuard));
    }
}

TEST(BitstreamWriter, InitStartsAgainAndClearsTheOverflow)
{
    BYTE buffer[2] = {0xFF, 0xFF};
    SPL::BitstreamWriter bw;
    bw.Init(buffer, 1);
    bw.WriteWord16(0x1234);
    EXPECT_TRUE(bw.HasOverflowed());
    bw.Init(buffer, 2);
    EXPECT_FALSE(bw.HasOverflowed());
    EXPECT_EQ(bw.GetSize(), 0u);
    bw.WriteBits(0x0, 4);
    // The top four bits become 0 and the low four keep the old ones. It also shows that the
    // refused word stored nothing: a leftover 0x12 would give 0x02 here.
    EXPECT_EQ(buffer[0], 0x0F); // the buffer is not cleared by Init
    EXPECT_EQ(bw.GetSize(), 1u);
}
} // namespace
