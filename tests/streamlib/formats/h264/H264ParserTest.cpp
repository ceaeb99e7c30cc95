// The start-code scanner: the fast scan against the byte-by-byte one, and where a unit ends.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "H264TestUnits.h"
#include "streamlib/StartCode.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "support/TestStreams.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
// The same sync test run at every position, as the base scanner does it.
class ByteScanParser : public H264Parser
{
public:
    using H264Parser::H264Parser;
    const BYTE* FindNext() override { return SPL::BaseParserSimple::FindNext(); }
};

struct Hit
{
    size_t offset;
    UINT32 unitSize;
    bool operator==(const Hit&) const = default;
};

// Every hit of a scan from position start, as the processors drive it: on from each hit by the advance.
template <class P>
std::vector<Hit> Scan(const Bytes& data, UINT32 tail, UINT32 start)
{
    P parser(tail);
    parser.SetData(data.data(), static_cast<UINT32>(data.size()));
    parser.Skip(static_cast<INT32>(start));
    std::vector<Hit> hits;
    while (const BYTE* p = parser.FindNext())
        hits.push_back({static_cast<size_t>(p - data.data()), parser.GetUnitSize()});
    hits.push_back({parser.GetPosition(), 0});
    return hits;
}

TEST(H264Parser, FindsWhatTheByteScanFinds)
{
    // Mostly zeros and ones, so that 3- and 4-byte start codes, runs of zeros and codes at the tail abound.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round)
    {
        Bytes data(1 + random() % 120);
        for (BYTE& b : data)
            b = random() % 4 == 0 ? static_cast<BYTE>(random()) : static_cast<BYTE>(random() % 2 == 0 ? 0 : 1);
        for (UINT32 tail : {4u, 5u, 32u})
            for (UINT32 start : {0u, 1u, 3u})
            {
                if (start > data.size())
                    continue;
                EXPECT_EQ(Scan<H264Parser>(data, tail, start), Scan<ByteScanParser>(data, tail, start))
                    << "round " << round << " tail " << tail << " start " << start;
            }
    }
}

TEST(H264Parser, PassesOverTwoPiecesOnlyWhereTheScanOfThemJoinedFindsNothing)
{
    // Sparse zeros and ones, so that some joins hold no start code, some hold one only across the cut, and
    // some have one among the last bytes, which the scan does not test.
    std::mt19937 random(11);
    int passed = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Bytes joined(random() % 100);
        for (BYTE& b : joined)
            b = random() % 6 == 0 ? static_cast<BYTE>(random() % 2) : static_cast<BYTE>(2 + random() % 250);
        const UINT32 cut = joined.empty() ? 0 : static_cast<UINT32>(random() % (joined.size() + 1));
        for (UINT32 tail : {4u, 32u})
        {
            H264Parser parser(tail);
            // Each piece on its own, so that reading past either shows under the sanitizers.
            const Exact head(Bytes(joined.begin(), joined.begin() + cut));
            const Exact rest(Bytes(joined.begin() + cut, joined.end()));
            const UINT32 answer = parser.PassesOver(head.data(), head.size(), rest.data(), rest.size(), false);
            if (answer == 0)
                continue;
            ++passed;
            parser.SetData(joined.data(), static_cast<UINT32>(joined.size()));
            EXPECT_EQ(parser.FindNext(), nullptr) << "round " << round << " tail " << tail << " cut " << cut;
            EXPECT_EQ(answer, parser.GetPosition()) << "round " << round << " tail " << tail;
            EXPECT_GE(answer, cut) << "round " << round;
            // Nothing in the rest at all: a head cut from its end is clean.
            EXPECT_EQ(SPL::FindStartCodePrefix(rest.data(), rest.data() + rest.size(), rest.data() + rest.size()),
                      nullptr)
                << "round " << round;
            // A head known clean is not looked at again: the answer is the same.
            EXPECT_EQ(parser.PassesOver(head.data(), head.size(), rest.data(), rest.size(), true), answer);
        }
    }
    EXPECT_GT(passed, 500);
}

TEST(H264Parser, HitsAFourByteStartCodeAtItsFirstZero)
{
    const Bytes data = {0xAA, 0, 0, 0, 1, 0x67, 0x11, 0, 0, 1, 0x68, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    H264Parser parser(4);
    parser.SetData(data.data(), static_cast<UINT32>(data.size()));
    const BYTE* first = parser.FindNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first - data.data(), 1);
    EXPECT_EQ(parser.GetUnitSize(), data.size() - 1);
    const BYTE* second = parser.FindNext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - data.data(), 7);
    // The zeros at the end hold no start code; the last four bytes are never tested.
    EXPECT_EQ(parser.FindNext(), nullptr);
    EXPECT_EQ(parser.GetPosition(), data.size() - 4);
}

TEST(H264Parser, FindsTheUnitsOfARealStream)
{
    KOLBRIN_STREAM_OR_SKIP(path, "h264_high_bframes.h264");
    const Bytes stream = kolbrin_test::ReadFile(path);
    const std::vector<NalUnit> nals = SplitNalUnits(stream);
    ASSERT_GT(nals.size(), 50u);
    const std::vector<Hit> hits = Scan<H264Parser>(stream, H264Parser::MINIMUM_TAIL, 0);
    ASSERT_EQ(hits.size(), nals.size() + 1);
    for (size_t i = 0; i < nals.size(); ++i)
        EXPECT_EQ(hits[i].offset, nals[i].offset) << i;
}

TEST(H264Parser, UnitEndIsTheNextStartCode)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int end; // offset of the next 00 00 01, -1 for none
    };
    const Case cases[] = {
        {"3-byte code after a 4-byte one", {0, 0, 0, 1, 0x67, 5, 6, 0, 0, 1, 0x68}, 7},
        {"4-byte code after", {0, 0, 1, 0x67, 5, 6, 0, 0, 0, 1, 0x68}, 7},
        {"none", {0, 0, 1, 0x67, 5, 6, 0, 0, 3, 1}, -1},
        {"a prefix cut by the end", {0, 0, 1, 0x67, 5, 6, 0, 0}, -1},
        {"only the header byte", {0, 0, 1, 0x67}, -1},
        {"too short for a start code", {0, 0, 1}, -1},
    };
    for (const Case& c : cases)
    {
        const Exact data(c.bytes);
        const BYTE* end = H264Parser::FindUnitEnd(data.data(), data.size());
        EXPECT_EQ(end == nullptr ? -1 : static_cast<int>(end - data.data()), c.end) << c.name;
    }
}
} // namespace
