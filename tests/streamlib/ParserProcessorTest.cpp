/*
 * Runs a small start-code parser, consumer and stream through the two processors, and the parsers
 * also alone, and compares the units recorded with positions worked out beforehand. The parser
 * finds a sync, the consumer reads the header and fills its single event, and the stream copies
 * the event's values and answers with a skip. The windowed processor expects its caller to present
 * unprocessed bytes again and to apply an unconsumed skip. The in-place one takes each byte once
 * and carries the cut tail and the rest of a skip itself.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BaseESStream.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BaseParser.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "support/TestStreams.h"

namespace
{
// A start-code parser as the video formats have: advance 1, a minimum tail of 3.
class TestParser : public SPL::BaseParserSimple
{
public:
    // With a tail of 3 the last position tested has 4 bytes from it to the end, so the code byte
    // after the prefix can be read in each unit found.
    TestParser() : BaseParserSimple(1, 3) {}
    bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
};

// The same, with the fast start-code scan.
class FastTestParser : public TestParser
{
public:
    // Must give the same hits, positions and unit sizes as the inherited byte scan.
    // StartCodeScanGivesTheByteScansHitsAndPositions holds the two against each other.
    const BYTE* FindNext() override
    {
        return FindNextStartCode([this](const BYTE* p) { return IsSync(p); });
    }
};

// Its header is the start code and 4 bytes more; a unit cut before those is reported incomplete.
struct TestHdr : SPL::BaseHeaderSimple
{
    static constexpr UINT32 kSize = 8;
    bool Read(const BYTE* data, UINT32 size)
    {
        Reset();
        // The size test comes first because the prefix test reads bytes that a shorter unit may
        // not have. After a failed read, code still has the value of an earlier unit, so it counts
        // only when Read returned true.
        if (size < kSize || !SPL::IsStartCodePrefix(data))
            return false;
        code = data[3];
        m_bValid = 1;
        return true;
    }
    BYTE code = 0;
};

class TestConsumer : public SPL::BaseParserConsumer
{
public:
    // The size given runs to the end of the data at hand, not to the next unit. A unit at 20 in a
    // 26-byte chunk comes with 6 bytes, below 8, so the flag is set and no event is made. The flag
    // is written on each call, so a later whole unit clears it.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        m_bIncomplete = size < TestHdr::kSize ? 1 : 0;
        ++reads;
        if (!m_Hdr.Read(data, size))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }
    TestHdr m_Hdr;
    // Bound to m_Hdr, so the stream reads through it what Read has just filled. Both are reused
    // for the next unit, and a stream that wants to keep values must copy them.
    SPL::BaseEventParser<TestHdr> m_Event{&m_Hdr};
    int reads = 0;
};

struct Unit
{
    LONGLONG pos;
    BYTE code;
    BYTE discontinuity;
    // The discontinuity is left out, since ScanUnits cannot know it and puts 0. The test that is
    // about the flag looks at the field directly.
    bool operator==(const Unit& o) const { return pos == o.pos && code == o.code; }
};

enum class TestState : UINT32
{
    Unit = 1
};

// Records every unit; units with code 0xAA ask for a skip of skipAA bytes from their start.
class TestStream : public SPL::BaseESStream<TestState>
{
public:
    // The handler is chosen by the event's type, so OnUnit must take the same
    // BaseEventParser<TestHdr> that the consumer hands out.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return Dispatch(this, event, info, &TestStream::OnUnit);
    }
    bool OnUnit(SPL::BaseEventParser<TestHdr>* e, UINT32* skip)
    {
        units.push_back(Unit{e->m_llPosition, e->GetHeader()->code, e->m_bDiscontinuity});
        // The skip counts from the unit's start: 1 resumes the scan one byte after it, so
        // overlapping units are still found, while 70 for a unit at 10 resumes at 80.
        return OnTyped(TestState::Unit, e, skip, e->GetHeader()->code == 0xAA ? skipAA : 1);
    }
    // Keeps the sizes only. A call with size 0 is recorded too, which shows that the processor
    // reports even a chunk it could not process.
    bool OnRawData(LONGLONG, const BYTE*, UINT32 size) override
    {
        rawCalls.push_back(size);
        return true;
    }
    std::vector<Unit> units;
    std::vector<UINT32> rawCalls;
    UINT32 skipAA = 1;
};

using Plain = SPL::ParserProcessor<TestParser, TestConsumer, TestStream>;
using PlainFast = SPL::ParserProcessor<FastTestParser, TestConsumer, TestStream>;
using InPlace = SPL::ParserProcessorInPlace<TestParser, TestConsumer, TestStream>;

// Feeds data as a caller with a window does: the unprocessed rest is presented again with the next chunk, and
// an unconsumed skip is dropped from the following input.
template <class Next>
void FeedWindowed(SPL::ParserProcessorBase& p, const std::vector<BYTE>& data, Next nextChunk)
{
    SPL::FeedWindowed(p, data.data(), data.size(), nextChunk, SPL::FeedEnd::KeepOpen);
}

// Presents no byte twice: the in-place processor already holds the unparsed tail, and giving it
// again would put those bytes into the buffer a second time.
template <class Next>
void FeedInPlace(SPL::ParserProcessorBase& p, const std::vector<BYTE>& data, Next nextChunk)
{
    SPL::FeedEachByteOnce(p, data.data(), data.size(), nextChunk, SPL::IN_PLACE_BUFFER_CAPACITY,
                          SPL::FeedEnd::KeepOpen);
}

// The reference result, found by testing each offset. Units with fewer than 8 bytes left are not
// expected, since the consumer reports those incomplete. The sum stands on the left so that data
// shorter than 8 bytes gives no pass instead of an unsigned wrap.
std::vector<Unit> ScanUnits(const std::vector<BYTE>& data)
{
    std::vector<Unit> units;
    for (size_t i = 0; i + TestHdr::kSize <= data.size(); ++i)
        if (SPL::IsStartCodePrefix(&data[i]))
            units.push_back(Unit{static_cast<LONGLONG>(i), data[i + 3], 0});
    return units;
}

TEST(ParserProcessor, SameUnitsWholeChunkedRandomAndInPlaceOverAnMpeg2VideoStream)
{
    const std::vector<BYTE> data = kolbrin_test::ReadFile(kolbrin_test::SourceDir() + "/tests/data/sample.m2v");
    // Without these two lower bounds an empty or tiny input would let the comparisons below pass
    // with nothing compared.
    ASSERT_GT(data.size(), 10000u);
    const std::vector<Unit> expected = ScanUnits(data);
    ASSERT_GT(expected.size(), 100u);

    for (UINT32 seed = 1; seed <= 4; ++seed)
    {
        std::mt19937 rng(seed);
        // About a third of the chunks have 1 to 8 bytes, so that many cuts fall inside a start
        // code or header; the others have up to 3000. The generator runs on from one feed to the
        // next, so each processor gets its own splits, and the fixed seed makes a failure
        // repeatable.
        auto randomSize = [&]() -> size_t { return rng() % 3 == 0 ? 1 + rng() % 8 : 1 + rng() % 3000; };
        Plain whole, chunked;
        FeedWindowed(whole, data, [&] { return data.size(); });
        FeedWindowed(chunked, data, randomSize);
        PlainFast fast;
        FeedWindowed(fast, data, randomSize);
        InPlace inplace;
        FeedInPlace(inplace, data, randomSize);
        EXPECT_EQ(whole.GetStream().units, expected);
        EXPECT_EQ(chunked.GetStream().units, expected) << "seed " << seed;
        EXPECT_EQ(fast.GetStream().units, expected) << "seed " << seed;
        EXPECT_EQ(inplace.GetStream().units, expected) << "seed " << seed;
    }
}

TEST(ParserProcessor, UnitCutBeforeItsHeaderEndsIsPresentedAgainAndReadOnce)
{
    // 00 00 01 B3 + 4 header bytes; the first chunk ends 2 bytes into the header.
    std::vector<BYTE> data(64, 0xFF);
    const BYTE unit[] = {0, 0, 1, 0xB3, 1, 2, 3, 4};
    std::memcpy(&data[20], unit, sizeof(unit));
    std::memcpy(&data[40], unit, sizeof(unit));
    {
        Plain p;
        // The chunk ends at 26, so the unit at 20 has only 6 of its 8 bytes.
        p.Process(0, data.data(), 26, 0, 0);
        EXPECT_EQ(p.GetProcessed(), 20u); // stops at the cut unit's start
        EXPECT_TRUE(p.GetStream().units.empty());
        // Starts again at the cut unit, as GetProcessed asked: 44 bytes from 20 reach the end at
        // 64.
        p.Process(20, data.data() + 20, 44, 0, 0);
        ASSERT_EQ(p.GetStream().units.size(), 2u);
        EXPECT_EQ(p.GetStream().units[0].pos, 20);
        EXPECT_EQ(p.GetStream().units[1].pos, 40);
    }
    {
        InPlace p;
        p.Process(0, data.data(), 26, 0, 0);
        EXPECT_TRUE(p.GetStream().units.empty());
        EXPECT_EQ(p.GetBuffer().GetDataSize(), 6u); // the cut unit is kept
        // Goes on at 26, where the first input ended. The 6 kept bytes and the first 2 of these
        // complete the unit, whose position must still be 20 although most of it came with the
        // earlier call.
        p.Process(26, data.data() + 26, 38, 0, 0);
        ASSERT_EQ(p.GetStream().units.size(), 2u);
        EXPECT_EQ(p.GetStream().units[0].pos, 20);
        EXPECT_EQ(p.GetStream().units[1].pos, 40);
    }
}

TEST(ParserProcessor, SkipPastTheChunkIsReportedAsUnconsumed)
{
    std::vector<BYTE> data(100, 0x55);
    const BYTE skipping[] = {0, 0, 1, 0xAA, 0, 0, 0, 0};
    std::memcpy(&data[10], skipping, sizeof(skipping));
    const BYTE next[] = {0, 0, 1, 0xB3, 0, 0, 0, 0};
    std::memcpy(&data[70], next, sizeof(next)); // inside the skipped span: never a unit
    std::memcpy(&data[85], next, sizeof(next)); // after it
    Plain p;
    p.GetStream().skipAA = 70; // from 10 to 80
    p.Process(0, data.data(), 50, 0, 0);
    // The whole chunk counts as processed, and the part of the skip beyond it is reported apart:
    // 80 - 50 = 30.
    EXPECT_EQ(p.GetProcessed(), 50u);
    EXPECT_EQ(p.GetUnconsumed(), 30u);
    // The caller applies the unconsumed skip itself: 50 + 30 = 80 is the next position to present.
    p.Process(80, data.data() + 80, 20, 0, 0);
    ASSERT_EQ(p.GetStream().units.size(), 2u);
    EXPECT_EQ(p.GetStream().units[1].pos, 85);

    // The in-place processor carries the excess across several calls.
    InPlace q;
    // From 10 the skip reaches 80. The first call covers 20 of its 70 bytes and the next two 25
    // and 20, so the last call drops 5 more and parsing resumes at 80, five bytes before the
    // second expected unit.
    q.GetStream().skipAA = 70;
    q.Process(0, data.data(), 30, 0, 0);
    q.Process(30, data.data() + 30, 25, 0, 0); // all skipped
    q.Process(55, data.data() + 55, 20, 0, 0); // 5 more skipped, then 70..74: the unit inside is not whole
    q.Process(75, data.data() + 75, 25, 0, 0);
    ASSERT_EQ(q.GetStream().units.size(), 2u);
    EXPECT_EQ(q.GetStream().units[1].pos, 85);
}

TEST(ParserProcessor, DiscontinuityOnlyOnTheFirstEventOfTheCall)
{
    std::vector<BYTE> data(60, 0x11);
    for (size_t at : {5u, 20u, 35u})
    {
        const BYTE u[] = {0, 0, 1, 0xB3, 0, 0, 0, 0};
        std::memcpy(&data[at], u, sizeof(u));
    }
    Plain p;
    // The fourth argument marks the call as following a discontinuity. Only the first unit after
    // the break may carry it, or a stream would take the later ones for breaks as well.
    p.Process(0, data.data(), static_cast<UINT32>(data.size()), 1, 0);
    ASSERT_EQ(p.GetStream().units.size(), 3u);
    EXPECT_EQ(p.GetStream().units[0].discontinuity, 1);
    EXPECT_EQ(p.GetStream().units[1].discontinuity, 0);
    EXPECT_EQ(p.GetStream().units[2].discontinuity, 0);
}

TEST(ParserProcessor, ShortChunkAndChunkWithoutUnits)
{
    const BYTE three[] = {0, 0, 1};
    Plain p;
    p.Process(0, three, 3, 0, 0); // not above the minimum tail
    // The three bytes are a full prefix, yet no position is tested: with a minimum tail of 3 at
    // least 4 bytes are needed. The caller has to present them again with more data.
    EXPECT_EQ(p.GetProcessed(), 0u);
    ASSERT_EQ(p.GetStream().rawCalls.size(), 1u);
    EXPECT_EQ(p.GetStream().rawCalls[0], 0u);

    std::vector<BYTE> none(40, 0x22);
    p.Process(0, none.data(), 40, 0, 0);
    EXPECT_EQ(p.GetProcessed(), 37u); // all but the minimum tail
    EXPECT_EQ(p.GetStream().rawCalls.back(), 37u);
}

TEST(ParserProcessor, PayloadConsumerTakingTheChunkKeepsTheParserOff)
{
    // Claims a fixed number of bytes whatever the chunk holds, so the test can make the claim
    // larger than the chunk.
    struct Taker : SPL::BaseEventConsumer
    {
        bool OnEvent(SPL::BaseEvent*, SPL::SkipInfo*) override { return true; }
        bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo* info, BYTE) override
        {
            info->skip = take;
            info->remaining = 0;
            return true;
        }
        bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
        void Reset() override {}
        UINT32 take = 0;
    } taker;
    // Derives from the processor to write its skip state directly, so that the very first call
    // already finds a payload consumer waiting, with no unit needed to announce it.
    struct Announcing : Plain
    {
        void Announce(SPL::BaseEventConsumer* c)
        {
            // Anything above 0 is enough to bring the consumer in. How far to go is decided by its
            // answer: 80 taken from a 50-byte chunk gives 50 processed and 30 unconsumed.
            m_Info.remaining = 1;
            m_Info.payloadConsumer = c;
        }
    } p;
    std::vector<BYTE> data(50, 0);
    const BYTE u[] = {0, 0, 1, 0xB3, 0, 0, 0, 0};
    // A whole unit that the parser would report if it ran, so the empty list at the end proves
    // that it did not.
    std::memcpy(&data[10], u, sizeof(u));
    taker.take = 80;
    p.Announce(&taker);
    p.Process(0, data.data(), 50, 0, 0);
    EXPECT_EQ(p.GetProcessed(), 50u);
    EXPECT_EQ(p.GetUnconsumed(), 30u);
    EXPECT_TRUE(p.GetStream().units.empty());
}

TEST(ParserProcessorInPlace, IncompleteUnitThatFillsTheBufferIsDroppedAndLaterDataParsed)
{
    // A consumer that reports every unit incomplete until it has 2 MiB: the unit can never complete.
    struct Greedy : TestConsumer
    {
        SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
        {
            // The fourth byte is there for each unit found, because the parser's tail keeps it
            // from testing the last three positions.
            if (data[3] == 0xEE)
            {
                m_bIncomplete = 1;
                return nullptr;
            }
            return TestConsumer::OnSyntaxUnit(position, data, size);
        }
    };
    SPL::ParserProcessorInPlace<TestParser, Greedy, TestStream> p;
    std::vector<BYTE> chunk(256 * 1024, 0x33);
    const BYTE greedy[] = {0, 0, 1, 0xEE};
    std::memcpy(chunk.data(), greedy, sizeof(greedy));
    // The unit at offset 0 never completes, so nothing before the end of the data can be released.
    // This and the three fillers make 4 * 262144 = 1048576 bytes, exactly what the buffer holds.
    p.Process(0, chunk.data(), static_cast<UINT32>(chunk.size()), 0, 0);
    std::vector<BYTE> filler(256 * 1024, 0x33);
    for (int i = 1; i < 4; ++i)
        p.Process(i * 262144LL, filler.data(), static_cast<UINT32>(filler.size()), 0, 0);
    // A full buffer alone drops nothing. The unit is given up only when further input comes and
    // finds no room.
    EXPECT_EQ(p.GetDroppedUnits(), 0u);
    EXPECT_EQ(p.GetBuffer().GetDataSize(), 1024u * 1024u); // full, still waiting
    std::vector<BYTE> later(64, 0x33);
    const BYTE u[] = {0, 0, 1, 0xB3, 0, 0, 0, 0};
    std::memcpy(&later[10], u, sizeof(u));
    p.Process(4 * 262144LL, later.data(), static_cast<UINT32>(later.size()), 0, 0);
    EXPECT_EQ(p.GetDroppedUnits(), 1u);
    // The dropped unit made no event, so the stream sees only the later one, at 1048576 + 10.
    ASSERT_EQ(p.GetStream().units.size(), 1u);
    EXPECT_EQ(p.GetStream().units[0].pos, 4 * 262144LL + 10);
}

TEST(ParserProcessorInPlace, EndOfStreamDropsTheKeptTail)
{
    InPlace p;
    const BYTE cut[] = {0x44, 0, 0, 1, 0xB3, 1};
    // The unit at offset 1 has 5 of its 8 bytes, so it is kept in wait for more.
    p.Process(0, cut, sizeof(cut), 0, 0);
    EXPECT_GT(p.GetBuffer().GetDataSize(), 0u);
    p.EndOfStream();
    EXPECT_EQ(p.GetBuffer().GetDataSize(), 0u);
    EXPECT_TRUE(p.GetStream().units.empty());
    // The position jumps from 6 to 100. Bytes kept from before the end of stream would be joined
    // to these and shift the unit, so position 100 also shows that the buffer began anew.
    const BYTE whole[] = {0, 0, 1, 0xB3, 1, 2, 3, 4, 5};
    p.Process(100, whole, sizeof(whole), 0, 0); // allocates again
    ASSERT_EQ(p.GetStream().units.size(), 1u);
    EXPECT_EQ(p.GetStream().units[0].pos, 100);
}

// The fast scan that also tells the in-place processor which inputs hold no unit.
class PassingTestParser : public FastTestParser
{
public:
    // Gets the kept bytes and the new input as two pieces and judges them as if joined, since a
    // start code may lie across the seam. 0 asks for a normal parse; another value is the position
    // at which a scan without a hit would have ended.
    UINT32 PassesOver(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                      bool headClean) const override
    {
        return PassesOverStartCodes(head, headSize, rest, restSize, headClean);
    }
};

TEST(ParserProcessorInPlace, InputPassedOverKeepsWhatTheParseKeepsAndUnitsCutAnywhereAreFound)
{
    // Payload between units with and without zero pairs; units cut at every byte by the first input's end,
    // the rest in pieces of the given size, so that pieces holding no unit come before and after each cut.
    std::vector<BYTE> plain(90, 0x5A);
    const BYTE unit[] = {0, 0, 1, 0xB3, 1, 2, 3, 4, 5};
    std::memcpy(&plain[20], unit, sizeof(unit));
    std::memcpy(&plain[60], unit, sizeof(unit));
    std::vector<BYTE> zeros = plain;
    // Writes a zero pair only where both bytes are payload: at 0, 13, 39, 52 and 78, while 26 and
    // 65 lie inside the units and are left alone. No 1 follows any pair, so the units stay the
    // same two. The last index is 78, so i + 1 stays inside the 90 bytes.
    for (size_t i = 0; i < zeros.size(); i += 13)
        if (zeros[i] == 0x5A && zeros[i + 1] == 0x5A)
            zeros[i] = zeros[i + 1] = 0;
    std::vector<BYTE> edge(40, 0x5A); // a start code across every piece end, and at the very end
    std::memcpy(&edge[30], unit, sizeof(unit));
    // The prefix at 40 has just 3 bytes, so it stays in the kept tail and is never reported. That
    // leaves one unit, the one at 30.
    edge.push_back(0);
    edge.push_back(0);
    edge.push_back(1);
    const struct
    {
        const char* name;
        const std::vector<BYTE>& data;
        UINT32 piece;
    } cases[] = {{"plain, pieces of 1", plain, 1}, {"plain, pieces of 7", plain, 7},
                 {"plain, pieces of 40", plain, 40}, {"zero pairs, pieces of 5", zeros, 5},
                 {"zero pairs, pieces of 33", zeros, 33}, {"start code at the end", edge, 4}};
    for (const auto& c : cases)
        for (UINT32 cut = 0; cut <= c.data.size(); ++cut)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
            SPL::ParserProcessorInPlace<FastTestParser, TestConsumer, TestStream> parsed;
            SPL::ParserProcessorInPlace<PassingTestParser, TestConsumer, TestStream> passing;
            const UINT32 size = static_cast<UINT32>(c.data.size());
            for (UINT32 at = 0; at < size;)
            {
                // The first input has cut bytes, or a normal piece when cut is 0, and the last is
                // shortened to what is left. With 43 bytes, cut 10 and pieces of 4, the inputs are
                // 10, eight times 4, then 1.
                const UINT32 n = at == 0 && cut != 0 ? cut : (size - at < c.piece ? size - at : c.piece);
                parsed.Process(at, c.data.data() + at, n, 0, 0);
                passing.Process(at, c.data.data() + at, n, 0, 0);
                at += n;
                const SPL::BufferBlocked& a = parsed.GetBuffer();
                const SPL::BufferBlocked& b = passing.GetBuffer();
                // Has to stop the test on a mismatch, because the comparisons below read both
                // buffers over the size of the first.
                ASSERT_EQ(b.GetDataSize(), a.GetDataSize()) << "after " << at;
                EXPECT_EQ(std::memcmp(b.GetReadPtr(), a.GetReadPtr(), a.GetDataSize()), 0) << "after " << at;
                // Equal bytes are not enough: a wrong position for a kept byte would show only
                // later, as a wrong position of the unit completed from it.
                for (UINT32 i = 0; i < a.GetDataSize(); ++i)
                    EXPECT_EQ(b.GetPosition(static_cast<INT32>(i)), a.GetPosition(static_cast<INT32>(i)));
                EXPECT_EQ(passing.GetProcessed(), parsed.GetProcessed());
            }
            EXPECT_EQ(passing.GetStream().units, parsed.GetStream().units);
            // Tells the cases apart by length: both 90-byte inputs hold two whole units, the
            // 43-byte one holds one.
            EXPECT_EQ(passing.GetStream().units.size(), c.data.size() == plain.size() ? 2u : 1u);
        }
}

TEST(BaseParserSimple, StartCodeScanGivesTheByteScansHitsAndPositions)
{
    std::mt19937 rng(42);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<BYTE> data(1 + rng() % 200);
        // Weighted towards 0 and 1, so that a prefix begins at about one position in a hundred.
        // Evenly random bytes would give one in some 16 million, and the scans would have nothing
        // to find.
        for (BYTE& b : data)
            b = rng() % 4 == 0 ? 0 : (rng() % 5 == 0 ? 1 : static_cast<BYTE>(rng()));
        TestParser slow;
        FastTestParser fast;
        const UINT32 start = static_cast<UINT32>(rng() % 3);
        slow.SetData(data.data(), static_cast<UINT32>(data.size()));
        fast.SetData(data.data(), static_cast<UINT32>(data.size()));
        // A buffer may have a single byte, so a start beyond its end is left out.
        if (start < data.size())
        {
            slow.Skip(static_cast<INT32>(start));
            fast.Skip(static_cast<INT32>(start));
        }
        for (;;)
        {
            // The loop ends only after the null result has been compared too, so the positions
            // where both scans give up must also agree.
            const BYTE* a = slow.FindNext();
            const BYTE* b = fast.FindNext();
            ASSERT_EQ(a, b) << "round " << round;
            ASSERT_EQ(slow.GetPosition(), fast.GetPosition()) << "round " << round;
            ASSERT_EQ(slow.GetUnitSize(), fast.GetUnitSize());
            if (a == nullptr)
                break;
        }
    }
}

TEST(BaseParserSimple, SkipCountsFromTheUnitStart)
{
    const BYTE data[] = {0, 0, 1, 0xB3, 9, 9, 9, 9, 9, 9, 9, 9};
    TestParser p;
    p.SetData(data, sizeof(data));
    ASSERT_EQ(p.FindNext(), data);
    EXPECT_EQ(p.GetPosition(), 1u);
    EXPECT_EQ(p.GetUnitSize(), 12u);
    // Counted from the unit at 0, not from the position after the advance, so the scan stays at 1
    // instead of going to 2.
    p.Skip(1);
    EXPECT_EQ(p.GetPosition(), 1u);
    p.Skip(100); // limited to the chunk
    EXPECT_EQ(p.GetPosition(), 12u);
}

TEST(BaseParserSimple, SkipNeverLeavesTheScanOnTheUnitItFound)
{
    // An advance longer than the minimum tail, as MPEG-4 visual has: a unit in the last 4 bytes is found with
    // nothing after its advance, and a skip must still move past it.
    struct WideAdvance : SPL::BaseParserSimple
    {
        WideAdvance() : BaseParserSimple(4, 3) {}
        bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
    } p;
    const BYTE data[] = {9, 9, 0, 0, 1, 0xB6};
    p.SetData(data, sizeof(data));
    // The unit at 2 is the last position tested, and its advance of 4 leads to 6, the end of the
    // data.
    ASSERT_EQ(p.FindNext(), data + 2);
    p.Skip(1);
    // One past the unit's start. If the skip left the scan at 2, the next call would find the same
    // unit again and a caller's loop would not end.
    EXPECT_EQ(p.GetPosition(), 3u);
    EXPECT_EQ(p.FindNext(), nullptr);
}
} // namespace
