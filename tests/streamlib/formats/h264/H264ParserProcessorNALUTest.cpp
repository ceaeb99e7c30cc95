// The length-prefixed path: units cut across inputs, skips, kept prefixes, refused continuations and prefixes
// that cannot be right.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264Recorder.h"
#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
// Writes n as the four-byte big-endian length that goes before a unit: 999996 is 0x000F423C and
// gives 00 0F 42 3C. The length does not count the prefix itself.
Bytes Prefix(UINT32 n)
{
    return {static_cast<BYTE>(n >> 24), static_cast<BYTE>(n >> 16), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)};
}

// A unit of n bytes after its prefix that reads as an access unit delimiter whatever its length.
Bytes Unit(UINT32 n)
{
    // The result is n + 4 bytes long, so Unit(596) fills 600 bytes of input and Unit(0) is a bare
    // prefix with no header byte. The positions in the cases below count those four bytes.
    Bytes b = Prefix(n);
    if (n > 0)
        b.push_back(0x09);
    for (UINT32 i = 1; i < n; ++i)
        b.push_back(static_cast<BYTE>(i == 1 ? 0xF0 : 0xA5));
    return b;
}

// Copies the half-open range [from, to), so adjacent chunks share their cut: (0, 100) and (100,
// 400) neither overlap nor leave a gap. Nothing is checked; the caller keeps from <= to <=
// b.size().
Bytes Chunk(const Bytes& b, size_t from, size_t to)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// One call to Process and the answer expected from it. The position is that of the first byte of
// this input in the stream, not in the unit.
struct Input
{
    LONGLONG position;
    Bytes bytes;
    BYTE payloadStart;
    BYTE discontinuity;
    bool answer;
};

// What a listener saw of one unit. The position is that of the prefix, while the length leaves the
// prefix out and counts only bytes present in the input: a 596-byte unit cut after 100 bytes is
// delivered with length 96.
struct Delivered
{
    LONGLONG pos;
    UINT32 length;
    BYTE discontinuity;
    bool operator==(const Delivered&) const = default;
};

// Lets gtest print a failed comparison legibly. The cast to int matters, since a BYTE would be
// printed as a character.
std::ostream& operator<<(std::ostream& os, const Delivered& d)
{
    return os << "{" << d.pos << ", " << d.length << ", " << int(d.discontinuity) << "}";
}

TEST(H264ParserProcessorNALU, FollowsTheUnitsAcrossInputs)
{
    const Bytes u96 = Unit(96), u50 = Unit(50), u596 = Unit(596), u10 = Unit(10), u20 = Unit(20);
    // These sit around the size limit. 999996 plus its prefix makes exactly 1000000 bytes and is
    // accepted, 1000000 is not, and 0xFFFFFFFC plus 4 would come to 0 in 32-bit arithmetic.
    const Bytes big = Prefix(999996), huge = Prefix(1000000), wrap = Prefix(0xFFFFFFFCu);
    struct Case
    {
        const char* name;
        std::vector<Input> inputs;
        std::vector<Delivered> units;
        // Bytes of the last unit still to come after the final input. For the prefix of 999996 the
        // input holds 6 of 1000000 bytes, which leaves 999994.
        INT32 pendingSkip;
    };
    // Each input starts where the one before it ended, except where a discontinuity jumps. In the
    // 600-byte unit, inputs two and three take 300 and 200 bytes off the skip of 500, so the next
    // prefix is found at 400 + 200 = 600.
    const Case cases[] = {
        {"two units in one payload", {{5000, Join({u96, u50}), 1, 0, true}}, {{5000, 96, 0}, {5100, 50, 0}}, 0},
        {"a unit cut after 100 bytes: read from those, the next 500 skipped",
         {{0, Chunk(u596, 0, 100), 1, 0, true},
          {100, Chunk(u596, 100, 400), 0, 0, true},
          {400, Join({Chunk(u596, 400, 600), u10}), 0, 0, true}},
         {{0, 96, 0}, {600, 10, 0}},
         0},
        {"a continuation before any payload start is refused", {{0, u10, 0, 0, false}}, {}, 0},
        {"a unit that ends with its input: the next continuation goes on",
         {{0, u10, 1, 0, true}, {14, u20, 0, 0, true}},
         {{0, 10, 0}, {14, 20, 0}},
         0},
        {"a skipped rest that ends with its input: the next continuation goes on",
         {{0, Chunk(u50, 0, 20), 1, 0, true}, {20, Chunk(u50, 20, 54), 0, 0, true}, {54, u10, 0, 0, true}},
         {{0, 16, 0}, {54, 10, 0}},
         0},
        {"a prefix cut by the end of an input is completed by the next",
         {{0, Join({u10, Chunk(u20, 0, 2)}), 1, 0, true}, {16, Chunk(u20, 2, 24), 0, 0, true}},
         {{0, 10, 0}, {14, 20, 0}},
         0},
        {"a prefix alone at the end of an input waits for its unit",
         {{0, Join({u10, Prefix(20)}), 1, 0, true}, {18, Chunk(u20, 4, 24), 0, 0, true}},
         {{0, 10, 0}, {14, 20, 0}},
         0},
        {"a prefix of 999996 is a unit of a million bytes",
         {{0, Join({big, Bytes{0x09, 0xF0}}), 1, 0, true}},
         {{0, 2, 0}},
         999994},
        {"a prefix of 1000000 empties the buffer and the place is lost",
         {{0, Join({u10, huge, u10}), 1, 0, true}, {32, u10, 0, 0, false}},
         {{0, 10, 0}},
         0},
        {"a prefix near 2^32 does not wrap", {{0, Join({wrap, u10}), 1, 0, true}, {18, u10, 0, 0, false}}, {}, 0},
        {"a discontinuity drops the kept prefix and loses the place",
         {{0, Join({u10, Chunk(u20, 0, 3)}), 1, 0, true}, {100, u10, 0, 1, false}, {200, u10, 1, 1, true}},
         {{0, 10, 0}, {200, 10, 1}},
         0},
        {"a payload start keeps a pending skip",
         {{0, Chunk(u20, 0, 10), 1, 0, true}, {10, Join({Chunk(u20, 10, 24), u10}), 1, 0, true}},
         {{0, 6, 0}, {24, 10, 0}},
         0},
        {"an empty unit", {{0, Join({Prefix(0), u10}), 1, 0, true}}, {{4, 10, 0}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new processor for each case, because the pending skip, a kept prefix and the place in
        // the stream all last from one Process call to the next.
        H264ParserProcessorNALU processor;
        std::vector<Delivered> units;
        // A local struct cannot use the local variables around it, so the output vector reaches it
        // through a pointer, which has to be set before the first Process call.
        struct Listener : SPL::BaseNotify
        {
            std::vector<Delivered>* out;
            void Notify(SPL::StreamStateHelper* source) override
            {
                // The cast holds because this listener is subscribed to nothing but the
                // processor's H264Stream. The values are copied out during the call.
                SPL::BaseEvent* e = static_cast<H264Stream*>(source)->GetEvent();
                out->push_back({e->m_llPosition, e->m_dwLength, e->m_bDiscontinuity});
            }
        } listener;
        listener.out = &units;
        processor.GetStream().Subscribe(&listener);
        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            const Input& in = c.inputs[i];
            const Exact data(in.bytes);
            // Process takes the discontinuity before the payload start, the reverse of their order
            // in Input and in the rows above. Both are bytes, so the compiler would not notice a
            // swap.
            EXPECT_EQ(processor.Process(in.position, data.data(), data.size(), in.discontinuity, in.payloadStart),
                      in.answer)
                << "input " << i;
        }
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(processor.GetPendingSkip(), c.pendingSkip);
    }
}

// The unit a consumer is handed is its own bytes: the one after it in the input is not part of it.
TEST(H264ParserProcessorNALU, HandsEachUnitItsOwnBytes)
{
    SpsFields sps;
    const PpsFields pps;
    // Turns a test unit into its length-prefixed form: the first four bytes, taken to be a 4-byte
    // start code, are dropped and the size of the rest is written in their place.
    auto prefixed = [](const Bytes& unit)
    {
        const Bytes nal(unit.begin() + 4, unit.end());
        return Join({Prefix(static_cast<UINT32>(nal.size())), nal});
    };
    SliceFields idr;
    idr.nal_unit_type = 5;
    idr.slice_type = 7;
    SliceFields p;
    p.frame_num = 1;
    p.pic_order_cnt_lsb = 2;
    const Bytes stream =
        Join({prefixed(Sps(sps)), prefixed(Pps(pps)), prefixed(Slice(idr, sps, pps)), prefixed(Slice(p, sps, pps))});
    Recorder whole;
    H264ParserProcessorNALU processor;
    processor.GetStream().Subscribe(&whole);
    ASSERT_TRUE(processor.Process(1000, stream.data(), static_cast<UINT32>(stream.size()), 0, 1));
    ASSERT_EQ(whole.units.size(), 4u);
    size_t at = 0;
    // Walks the input independently of the processor: each length is read back from the stream,
    // and the next unit is expected 4 + length bytes further on. A unit delivered with bytes of
    // its neighbour would fail on its length.
    for (const Published& u : whole.units)
    {
        EXPECT_EQ(u.pos, static_cast<LONGLONG>(1000 + at));
        const UINT32 length = (UINT32{stream[at]} << 24) | (UINT32{stream[at + 1]} << 16) |
                              (UINT32{stream[at + 2]} << 8) | stream[at + 3];
        EXPECT_EQ(u.length, length);
        at += 4 + length;
    }
    // The frame_num and pic_order_cnt_lsb given to the second slice come back here, so its header
    // was parsed and not just measured.
    EXPECT_EQ(whole.units[3].a, 1u);
    EXPECT_EQ(whole.units[3].b, 2u);

    // Byte by byte every unit is cut and every skip ends with an input: no continuation is refused.
    H264ParserProcessorNALU byByte;
    // Only the first byte is marked as a payload start; every later one has to be accepted as a
    // continuation, including those that complete a prefix.
    for (size_t i = 0; i < stream.size(); ++i)
        EXPECT_TRUE(byByte.Process(static_cast<LONGLONG>(i), stream.data() + i, 1, 0, i == 0 ? 1 : 0)) << i;
    EXPECT_EQ(byByte.GetPendingSkip(), 0);
    EXPECT_TRUE(byByte.IsPlaceKept());
}
} // namespace
