/*
 * Checks a bit reader over byte buffers: fixed-width fields, Exp-Golomb codes, the dropping of a
 * 03 byte after two zeros, and the counts at and past the end. The table tests list steps with
 * their expected answers, and RunSteps plays them on one fresh reader, so a step depends on those
 * before it. The last test plays random operations on two readers, one dropping bytes and one over
 * input stripped beforehand, and holds both against BitModel, which works bit by bit.
 */
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BitstreamReader.h"

namespace
{
using Bytes = std::vector<BYTE>;

// The bytes in a heap block of exactly their size, so that the sanitizer build catches any read past the end.
struct ExactCopy
{
    explicit ExactCopy(const Bytes& bytes) : block(new BYTE[bytes.size()])
    {
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes. The block itself is still a valid pointer, to zero bytes.
        if (!bytes.empty())
            std::memcpy(block.get(), bytes.data(), bytes.size());
        size = static_cast<INT32>(bytes.size());
    }
    std::unique_ptr<BYTE[]> block;
    INT32 size = 0;
};

// "1 010 011" -> bytes, most significant bit first, the last byte padded with zeros.
Bytes FromBits(const std::string& bits)
{
    Bytes out;
    // Counts bits, not characters, so spaces do not shift the packing. The example above, 1 010
    // 011, packs to 1010 0110, or 0xA6.
    int n = 0;
    for (char c : bits)
    {
        if (c != '0' && c != '1')
            continue;
        // A new zero byte starts at each eighth bit, so only the 1 bits need writing and the
        // padding is there already.
        if (n % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= static_cast<BYTE>(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

enum class Op
{
    Bits,
    Peek,
    Skip,
    UE,
    SE,
    BitsLeft,
    BytesLeft,
    BytePos,
    More,
};

struct Step
{
    Op op;
    UINT32 n;
    // Wide enough for both an unsigned 32-bit value such as 0xFFFFFFFF and a negative bit count;
    // RunSteps casts it to the type being compared.
    INT64 expect;
};

Step R(UINT32 n, INT64 v) { return {Op::Bits, n, v}; }
Step P(UINT32 n, INT64 v) { return {Op::Peek, n, v}; }
// A skip returns nothing to compare, so its effect shows only in the steps that follow it.
Step S(UINT32 n) { return {Op::Skip, n, 0}; }
Step UE(INT64 v) { return {Op::UE, 0, v}; }
Step SE(INT64 v) { return {Op::SE, 0, v}; }
Step BL(INT64 v) { return {Op::BitsLeft, 0, v}; }
Step YL(INT64 v) { return {Op::BytesLeft, 0, v}; }
Step YP(INT64 v) { return {Op::BytePos, 0, v}; }
Step More(bool v) { return {Op::More, 0, v ? 1 : 0}; }

struct Case
{
    const char* name;
    Bytes bytes;
    bool epb;
    std::vector<Step> steps;
};

void RunSteps(const Case& c)
{
    SCOPED_TRACE(c.name);
    ExactCopy copy(c.bytes);
    // One reader serves the whole list, and position and counts carry over from step to step.
    // After one wrong move later steps may fail too, so the first failing index is the one to look
    // at.
    SPL::BitstreamReader br(c.epb ? 1 : 0);
    br.Init(copy.block.get(), copy.size);
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.op)
        {
        case Op::Bits: EXPECT_EQ(br.ReadBits(s.n), static_cast<UINT32>(s.expect)); break;
        case Op::Peek: EXPECT_EQ(br.PeekBits(s.n), static_cast<UINT32>(s.expect)); break;
        case Op::Skip: br.SkipBits(s.n); break;
        case Op::UE: EXPECT_EQ(br.ReadUE(), static_cast<UINT32>(s.expect)); break;
        case Op::SE: EXPECT_EQ(br.ReadSE(), static_cast<INT32>(s.expect)); break;
        case Op::BitsLeft: EXPECT_EQ(br.GetBitsLeft(), s.expect); break;
        case Op::BytesLeft: EXPECT_EQ(br.GetBytesLeft(), s.expect); break;
        case Op::BytePos: EXPECT_EQ(br.GetBytePos(), s.expect); break;
        case Op::More: EXPECT_EQ(br.HasMoreData(), s.expect != 0); break;
        }
    }
}

// Each byte holds its own index, so a value read after a skip tells where the reader landed. Byte
// 13 is 0x0D and byte 14 is 0x0E, so 12 bits from bit 108 give 0xD0E.
Bytes Count(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(i);
    return b;
}

TEST(BitstreamReader, ReadsFixedFieldsAndCounts)
{
    const Bytes five = {0x12, 0x34, 0x56, 0x78, 0x9A};
    // A partly read byte counts as read: after 36 of 40 bits the byte position is 5 and no bytes
    // are left, though 4 bits remain. In the case that starts at the last bit of a word, bit 31 is
    // the low 1 of 0x67; the next 31 bits are 0x89ABCDEF >> 1 = 0x44D5E6F7, and together they make
    // 0xC4D5E6F7.
    const std::vector<Case> cases = {
        {"fields, the last crossing into the next word", five, false,
         {BL(40), YL(5), YP(0), More(true), R(4, 0x1), R(12, 0x234), R(20, 0x56789), BL(4), YL(0), YP(5),
          More(false), R(4, 0xA), BL(0)}},
        {"peek does not move, n = 0 neither", five, false,
         {P(8, 0x12), P(32, 0x12345678), R(0, 0), P(0, 0), BL(40), S(4), P(32, 0x23456789), R(32, 0x23456789),
          R(4, 0xA), BL(0)}},
        {"32 bits from the last bit of a word", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10}, false,
         {S(31), R(32, 0xC4D5E6F7), R(1, 1), R(8, 0x10), BL(0)}},
        {"a field wider than 32 bits keeps its low 32", {0x01, 0x23, 0x45, 0x67, 0x89}, false,
         {P(40, 0x23456789), BL(40), R(40, 0x23456789), BL(0)}},
        {"long skips land on the right bit", Count(20), false,
         {S(0), BL(160), S(108), R(12, 0xD0E), BL(40), YP(15), S(100), BL(-60), R(8, 0), More(false)}},
        {"one bit at a time", {0xA5}, false, {R(1, 1), R(1, 0), R(1, 1), R(1, 0), R(4, 0x5), BL(0)}},
    };
    for (const Case& c : cases)
        RunSteps(c);
}

TEST(BitstreamReader, ReadsExpGolombCodes)
{
    // With 31 zeros the value is (2^31 - 1) plus a 31-bit suffix; all ones in the suffix give
    // 0xFFFFFFFE, the largest value that is not saturated.
    const std::string ones31(31, '1');
    const std::string zeros31(31, '0');
    // With 32 zeros the code takes 32 + 1 + 32 = 65 bits. All of them must be consumed for the
    // following 1010 to read as 0xA.
    const std::string zeros32(32, '0');
    // Signed codes alternate: 1, 2, 3, 4 become 1, -1, 2, -2. In the case crossing two word
    // boundaries the code covers bits 25 to 65, so it passes bits 32 and 64, and its value is 2^20
    // - 1 plus the 20-bit suffix 0x55555. Where no 1 bit turns up, the three-byte input ends at
    // -8, which means 32 bits were consumed, not 24.
    const std::vector<Case> cases = {
        {"ue 1 010 011 00100", FromBits("1 010 011 00100"), false, {UE(0), UE(1), UE(2), UE(3), BL(4)}},
        {"se 1 010 011 00100 00101", FromBits("1 010 011 00100 00101"), false,
         {SE(0), SE(1), SE(-1), SE(2), SE(-2), BL(7)}},
        {"a code crossing two word boundaries",
         FromBits(std::string(25, '1') + "00000000000000000000 1 01010101010101010101" + "1"), false,
         {R(25, 0x1FFFFFF), UE((1 << 20) - 1 + 0x55555), BL(6), UE(0)}},
        {"31 leading zeros is the longest code that fits", FromBits(zeros31 + "1" + ones31 + "1010"), false,
         {UE(0xFFFFFFFE), R(4, 0xA)}},
        {"32 leading zeros saturate and the code is consumed whole",
         FromBits(zeros32 + "1" + zeros32 + "1010"), false, {UE(0xFFFFFFFF), R(4, 0xA), BL(3)}},
        {"se at the ends of the range", FromBits(zeros31 + "1" + ones31 + zeros32 + "1" + zeros32), false,
         {SE(-0x7FFFFFFF), SE(INT32_MAX)}},
        {"no 1 bit before the end answers 0", {0x00, 0x00, 0x00}, false, {UE(0), More(false), BL(-8)}},
        {"se of a code that runs off the end", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, {SE(0), More(false)}},
    };
    for (const Case& c : cases)
        RunSteps(c);
}

TEST(BitstreamReader, DropsEmulationPreventionBytes)
{
    // A 03 is dropped only after two zeros in the source, and the search starts anew after a drop;
    // that is why the second 03 of 00 00 03 00 03 stays. The zeros and the 03 may lie in different
    // words, so the loader has to remember zeros from one load to the next. In the ue case the
    // stripped bytes are 00 00 01 80: 23 zeros, a 1 and the suffix 0x400000, 47 bits out of 32,
    // hence -15.
    const std::vector<Case> cases = {
        {"00 00 03 01 reads as 00 00 01", {0x00, 0x00, 0x03, 0x01}, true,
         {BL(24), R(24, 0x000001), BL(0), YL(0), YP(4), More(false)}},
        {"00 00 03 00 03 keeps the second 03", {0x00, 0x00, 0x03, 0x00, 0x03}, true, {R(32, 0x00000003), BL(0)}},
        {"a 03 after one zero is data", {0x00, 0x03, 0x03, 0x00}, true, {R(32, 0x00030300), BL(0)}},
        {"03 at the start is data", {0x03, 0x00, 0x00, 0x03, 0x03}, true, {R(32, 0x03000003), BL(0)}},
        {"three zeros then 03", {0x00, 0x00, 0x00, 0x03, 0x01}, true, {R(32, 0x00000001), BL(0)}},
        {"zeros at the end of the first word, 03 in the second",
         {0x11, 0x22, 0x00, 0x00, 0x03, 0x44, 0x55, 0x66, 0x77}, true,
         {R(32, 0x11220000), R(32, 0x44556677), BL(0)}},
        {"zeros at the end of the second word, 03 in the third",
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x00, 0x03, 0x77, 0x88, 0x99, 0xAA}, true,
         {R(32, 0x11223344), R(32, 0x55660000), R(32, 0x778899AA), BL(0)}},
        {"one zero in each word, 03 later",
         {0x11, 0x22, 0x33, 0x00, 0x00, 0x03, 0x55, 0x66, 0x77}, true, {R(32, 0x11223300), R(32, 0x00556677), BL(0)}},
        {"patterns one after another", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01}, true,
         {R(32, 0), R(16, 0), R(8, 0x01), BL(0)}},
        {"a pattern that ends the data", {0xAA, 0x00, 0x00, 0x03}, true, {R(24, 0xAA0000), BL(0), R(8, 0)}},
        {"fields straddling dropped bytes", {0x80, 0x00, 0x00, 0x03, 0x01, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x7F}, true,
         {R(1, 1), R(30, 0), R(2, 0x3), R(7, 0x7F), R(24, 0), R(1, 0), R(7, 0x7F), BL(0)}},
        {"ue over a dropped byte", {0x00, 0x00, 0x03, 0x01, 0x80}, true, {UE((1u << 23) - 1 + 0x400000), BL(-15)}},
        {"without the flag every byte is data", {0x00, 0x00, 0x03, 0x01}, false, {R(32, 0x00000301), BL(0)}},
    };
    for (const Case& c : cases)
        RunSteps(c);
}

TEST(BitstreamReader, OverrunKeepsCountingBitsLeftBelowZero)
{
    // Reads past the end give zeros but still count in full: 16 bits, less 16, 16, 32, 1000 and
    // 40, arrive at -1088. After the largest possible skip only the zeros and the lack of more
    // data are checked, not the count.
    const std::vector<Case> cases = {
        {"reads past a 2-byte buffer", {0xAB, 0xCD}, false,
         {BL(16), YL(2), More(true), R(16, 0xABCD), More(false), YL(0), BL(0), R(16, 0), BL(-16), R(32, 0), BL(-48),
          S(1000), BL(-1048), R(40, 0), BL(-1088), UE(0), More(false)}},
        {"the preloaded window reads zeros past the end", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false,
         {R(32, 0xFFFFFFFF), R(8, 0xFF), More(false), R(24, 0), BL(-24), R(32, 0), BL(-56), P(8, 0)}},
        {"with the flag, past the end as well", {0x00, 0x00, 0x03}, true,
         {R(16, 0), BL(0), R(16, 0), BL(-16), S(5000), BL(-5016), More(false)}},
        {"a skip far past the end of a long buffer", Count(64), false, {S(0xFFFFFFFFu), More(false), R(8, 0)}},
    };
    for (const Case& c : cases)
        RunSteps(c);
}

TEST(BitstreamReader, SkipPastTheEndCountsEveryBit)
{
    const Bytes data = Count(64);
    ExactCopy copy(data);
    SPL::BitstreamReader br;
    br.Init(copy.block.get(), copy.size);
    br.SkipBits(600);
    // 64 bytes are 512 bits, so the count must be exactly -88 and not stop at zero.
    EXPECT_EQ(br.GetBitsLeft(), 512 - 600);
    EXPECT_FALSE(br.HasMoreData());
    br.SkipBits(0x7FFFFFFF);
    // The exact count would be -88 - 0x7FFFFFFF, which is below the 32-bit range, so only a loose
    // bound is asked for.
    EXPECT_LT(br.GetBitsLeft(), -0x3FFFFFFF);
    EXPECT_EQ(br.ReadBits(32), 0u);
}

TEST(BitstreamReader, InitWithoutPositiveSizeGivesAnEmptyBuffer)
{
    // All ones, so that a bit taken from this block by an emptied reader would show up as nonzero.
    const Bytes data(16, 0xFF);
    ExactCopy copy(data);
    for (const INT32 size : {0, -1, -4, -8, INT32_MIN})
    {
        SCOPED_TRACE(size);
        for (const BYTE epb : std::initializer_list<BYTE>{0, 1})
        {
            SPL::BitstreamReader br(epb);
            br.Init(copy.block.get(), copy.size); // a reader in use is reset to nothing
            // Leaves the reader in the middle of a byte with bits still unread. The next Init must
            // forget both, or the position and the peek below would betray the old data.
            br.SkipBits(12);
            br.Init(copy.block.get(), size);
            EXPECT_EQ(br.GetBitsLeft(), 0);
            EXPECT_EQ(br.GetBytesLeft(), 0);
            EXPECT_EQ(br.GetBytePos(), 0);
            EXPECT_FALSE(br.HasMoreData());
            EXPECT_EQ(br.PeekBits(32), 0u);
            EXPECT_EQ(br.ReadBits(32), 0u);
            EXPECT_EQ(br.ReadUE(), 0u);
            // The reads above still count although there was nothing to read.
            EXPECT_LT(br.GetBitsLeft(), 0);
        }
    }
    // An unsigned size that a subtraction took below zero reads as nothing too.
    {
        const UINT32 have = 0;
        SPL::BitstreamReader br;
        // 0 - 1 wraps to 0xFFFFFFFF in UINT32.
        br.Init(copy.block.get(), have - 1);
        EXPECT_EQ(br.GetBitsLeft(), 0);
        EXPECT_FALSE(br.HasMoreData());
    }
    // A reader that never saw data, and one given none.
    SPL::BitstreamReader fresh;
    EXPECT_FALSE(fresh.HasMoreData());
    EXPECT_EQ(fresh.ReadBits(32), 0u);
    EXPECT_EQ(fresh.ReadBits(32), 0u);
    SPL::BitstreamReader none(1);
    // A null pointer wins over a positive size: no byte is counted and none is read.
    none.Initialize(nullptr, 100);
    EXPECT_EQ(none.GetBitsLeft(), 0);
    EXPECT_EQ(none.GetBits(32), 0u);
}

TEST(BitstreamReader, ReadsAtTheVeryEndStayInsideTheData)
{
    // Every size around the word and window boundaries, with and without byte dropping, with tails that make
    // the loader look at its last bytes (zeros, a pattern cut at the end): the sanitizer build fails on any
    // byte read at or past data + size.
    const std::vector<Bytes> tails = {{}, {0x00}, {0x00, 0x00}, {0x00, 0x00, 0x03}, {0x03}, {0xFF}};
    for (size_t size = 0; size <= 20; ++size)
        for (const Bytes& tail : tails)
            for (const BYTE epb : std::initializer_list<BYTE>{0, 1})
                for (const UINT32 width : {1u, 3u, 8u, 17u, 32u})
                {
                    // The filler has no zero byte, so a pattern can come only from the tail.
                    Bytes bytes(size, 0xA5);
                    // Copies from the back, so a buffer shorter than the tail keeps the tail's
                    // last bytes: size 2 with 00 00 03 holds 00 03.
                    for (size_t i = 1; i <= tail.size() && i <= bytes.size(); ++i)
                        bytes[bytes.size() - i] = tail[tail.size() - i];
                    ExactCopy copy(bytes);
                    SPL::BitstreamReader br(epb);
                    br.Init(copy.block.get(), copy.size);
                    // Runs on well past the end, since loads made after the last byte are the ones
                    // that could stray. Each pass consumes at least width bits, so the loop ends.
                    while (br.GetBitsLeft() > -200)
                    {
                        const INT32 before = br.GetBitsLeft();
                        const UINT32 peeked = br.PeekBits(width);
                        const UINT32 v = br.ReadBits(width);
                        EXPECT_EQ(v, peeked);
                        // A dropped byte counts as read when it is loaded.
                        if (epb)
                            EXPECT_LE(br.GetBitsLeft(), before - static_cast<INT32>(width));
                        else
                            EXPECT_EQ(br.GetBitsLeft(), before - static_cast<INT32>(width));
                        // Moves on by a varying number of bits, so the next peek starts at other
                        // offsets than multiples of width.
                        br.ReadUE();
                    }
                }
}

// ITU-T H.264 7.3.1 as the decoder loop writes it: at each position, 00 00 03 yields the two zeros and drops
// the 03; anything else yields one byte.
Bytes StripEmulationPrevention(const Bytes& in)
{
    Bytes out;
    for (size_t i = 0; i < in.size();)
    {
        // A full triple must be present, so 00 00 at the end of the input stays as it is. For 00
        // 00 00 03 the first position yields one zero and the second one matches, which leaves
        // three zeros.
        if (i + 2 < in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 3)
        {
            out.push_back(0);
            out.push_back(0);
            i += 3;
        }
        else
            out.push_back(in[i++]);
    }
    return out;
}

// A bit-at-a-time model over the already stripped bytes: bits past the end are zero.
struct BitModel
{
    // Only a reference, so the bytes must outlive the model and its copies.
    const Bytes& d;
    UINT64 pos = 0;
    bool exhausted = false; // a ue ran off the end: from here on every value is 0

    UINT64 Total() const { return static_cast<UINT64>(d.size()) * 8; }
    // Bit 0 is the top bit of byte 0; bit 10 is in byte 1, shifted down by 5.
    UINT32 Bit(UINT64 i) const { return i < Total() ? (d[i >> 3] >> (7 - (i & 7))) & 1 : 0; }
    UINT32 Peek(UINT32 n) const
    {
        // For n above 32 the early bits are shifted out at the top, which leaves the low 32 bits,
        // as the reader does.
        UINT32 v = 0;
        for (UINT32 k = 0; k < n; ++k)
            v = (v << 1) | Bit(pos + k);
        return v;
    }
    UINT32 Read(UINT32 n)
    {
        const UINT32 v = Peek(n);
        pos += n;
        return v;
    }
    UINT32 ReadUE()
    {
        UINT32 zeros = 0;
        while (pos < Total() && Bit(pos) == 0)
        {
            ++zeros;
            ++pos;
        }
        // Without a 1 bit there is no code. The reader may have consumed more zeros than the data
        // holds, so positions can no longer be matched, and exhausted tells the caller to stop
        // comparing counts.
        if (pos >= Total())
        {
            exhausted = true;
            return 0;
        }
        ++pos;
        if (zeros > 31)
        {
            // The suffix is as long as the run of zeros, so it is passed over whole even though
            // its value does not fit.
            pos += zeros;
            return 0xFFFFFFFF;
        }
        // For 00101 there are two zeros and the suffix 01, so the value is 3 + 1 = 4. A lone 1 has
        // no suffix and gives 0.
        return ((1u << zeros) - 1) + Read(zeros);
    }
};

TEST(BitstreamReader, DroppingEqualsReadingTheStrippedBytes)
{
    // The fixed seed repeats the same inputs and operations on each run, so an iteration number
    // from a failure can be replayed. Adding or removing a pick changes all that follows it.
    std::mt19937 rng(20240917);
    auto pick = [&](UINT32 n) { return static_cast<UINT32>(rng() % n); };
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        // Random bytes rich in 00 00 03 and its near misses.
        Bytes source;
        const UINT32 target = pick(90);
        while (source.size() < target)
        {
            switch (pick(10))
            {
            case 0:
            case 1:
            case 2: source.insert(source.end(), {0x00, 0x00, 0x03}); break;
            case 3: source.insert(source.end(), {0x00, 0x00}); break;
            case 4: source.push_back(0x00); break;
            case 5: source.push_back(0x03); break;
            case 6: source.insert(source.end(), {0x00, 0x00, 0x00, 0x03}); break;
            default: source.push_back(static_cast<BYTE>(rng())); break;
            }
        }
        // Cuts what the last insertion added beyond target, which can leave a pattern broken off
        // at the end. A target of 0 tests the empty buffer.
        source.resize(target);
        const Bytes stripped = StripEmulationPrevention(source);
        SCOPED_TRACE("iteration " + std::to_string(iteration));

        ExactCopy src(source);
        ExactCopy plainBytes(stripped);
        SPL::BitstreamReader epb(1);
        SPL::BitstreamReader plain(0);
        epb.Init(src.block.get(), src.size);
        // This reader gets bytes already stripped and must not drop more, so the two should return
        // the same values throughout.
        plain.Init(plainBytes.block.get(), plainBytes.size);
        BitModel model{stripped};

        for (int step = 0; step < 60; ++step)
        {
            UINT32 want = 0;
            const UINT32 kind = pick(8);
            // One width in ten is 33 to 40, to cover fields wider than the result; the others are
            // 1 to 32.
            UINT32 n = pick(10) == 0 ? 33 + pick(8) : 1 + pick(32);
            switch (kind)
            {
            case 0:
            case 1:
                want = model.exhausted ? 0 : model.Read(n);
                ASSERT_EQ(epb.ReadBits(n), want) << "ReadBits " << n;
                ASSERT_EQ(plain.ReadBits(n), want);
                break;
            case 2:
                // The wide peek reads from a temporary copy, so the position of the model itself
                // stays put.
                want = model.exhausted ? 0 : (n <= 32 ? model.Peek(n) : BitModel{model}.Read(n));
                ASSERT_EQ(epb.PeekBits(n), want) << "PeekBits " << n;
                ASSERT_EQ(plain.PeekBits(n), want);
                break;
            case 3:
                // One skip in five is 100 to 599 bits and jumps over whole words or off the end;
                // the rest are 0 to 40 and include the empty skip.
                n = pick(5) == 0 ? 100 + pick(500) : pick(41);
                model.pos += n;
                epb.SkipBits(n);
                plain.SkipBits(n);
                break;
            case 4:
                want = model.exhausted ? 0 : model.ReadUE();
                ASSERT_EQ(epb.ReadUE(), want);
                ASSERT_EQ(plain.ReadUE(), want);
                break;
            case 5:
            {
                const UINT32 k = model.exhausted ? 0 : model.ReadUE();
                // Odd k gives (k + 1) / 2 and even k gives -(k / 2). For the saturated 0xFFFFFFFF,
                // k + 1 would wrap to 0, so that case is picked out first.
                const INT32 se = (k & 1) ? (k == 0xFFFFFFFF ? INT32_MAX : static_cast<INT32>((k + 1) / 2))
                                         : -static_cast<INT32>(k / 2);
                ASSERT_EQ(epb.ReadSE(), se);
                ASSERT_EQ(plain.ReadSE(), se);
                break;
            }
            default:
                want = model.exhausted ? 0 : model.Read(1);
                ASSERT_EQ(epb.ReadBit(), want);
                ASSERT_EQ(plain.ReadBit(), want);
                break;
            }
            if (!model.exhausted)
            {
                // The plain reader's counts follow the bits consumed; the dropping one counts source bytes, so
                // it is ahead by the dropped bytes it has not loaded yet.
                ASSERT_EQ(plain.GetBitsLeft(), static_cast<INT64>(model.Total()) - static_cast<INT64>(model.pos));
                ASSERT_GE(epb.GetBitsLeft(), plain.GetBitsLeft());
                if (model.pos <= model.Total())
                {
                    // Rounds up, as a byte counts once its first bit is read: at bit 9 the
                    // position is 2. Compared only while the model is within the data.
                    ASSERT_EQ(plain.GetBytePos(), static_cast<INT32>((model.pos + 7) / 8));
                    ASSERT_EQ(plain.GetBytesLeft(), static_cast<INT32>(stripped.size() - (model.pos + 7) / 8));
                }
            }
        }
        // Once both have read past the end every dropped byte has been loaded and the counts agree.
        epb.SkipBits(800);
        plain.SkipBits(800);
        EXPECT_EQ(epb.GetBitsLeft(), plain.GetBitsLeft());
        EXPECT_EQ(epb.GetBytesLeft(), plain.GetBytesLeft());
        EXPECT_FALSE(epb.HasMoreData());
    }
}
} // namespace
