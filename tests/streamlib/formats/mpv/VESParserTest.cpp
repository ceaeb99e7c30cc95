#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/formats/mpv/VESParser.h"

namespace
{
using SPL_VES::VESParser;

// The scan that defines the results: every position tested with IsSync, byte by byte.
class ByteScanParser : public VESParser
{
public:
    using VESParser::VESParser;
    const BYTE* FindNext() override { return BaseParserSimple::FindNext(); }
};

struct Step
{
    const BYTE* unit;
    UINT32 position;
    UINT32 unitSize;
    bool operator==(const Step&) const = default;
};

// Hits and positions over the chunk, with a skip of `skip` after each hit as the processors make.
std::vector<Step> Scan(SPL::BaseParserSimple& parser, const std::vector<BYTE>& data, INT32 skip)
{
    parser.SetData(data.data(), static_cast<UINT32>(data.size()));
    std::vector<Step> steps;
    for (;;)
    {
        const BYTE* unit = parser.FindNext();
        steps.push_back({unit, parser.GetPosition(), parser.GetUnitSize()});
        if (unit == nullptr)
            return steps;
        if (skip > 1)
            parser.Skip(skip);
    }
}

// Runs of zeros, 01 bytes and 00 00 01 in every alignment, also where they overlap (00 00 00 01, 00 00 01 00 00 01)
// and near the end of the data, where the minimum tail decides.
TEST(VESParser, FindsExactlyWhatTheByteScanFinds)
{
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round)
    {
        std::vector<BYTE> data(random() % 300);
        for (BYTE& b : data)
        {
            const UINT32 r = random() % 8;
            b = r < 4 ? 0 : r < 6 ? 1 : static_cast<BYTE>(random());
        }
        for (UINT32 tail : {4u, 10u})
        {
            for (INT32 skip : {1, 5})
            {
                SCOPED_TRACE(testing::Message() << "round " << round << " tail " << tail << " skip " << skip);
                VESParser fast(tail);
                ByteScanParser reference(tail);
                ASSERT_EQ(Scan(fast, data, skip), Scan(reference, data, skip));
            }
        }
    }
}

TEST(VESParser, KeepsTheMinimumTailUntested)
{
    // A start code from which only 10 bytes remain is too close to the end.
    std::vector<BYTE> data = {0xFF, 0, 0, 1, 0xB3, 0, 0, 0, 0, 0, 0};
    VESParser parser;
    EXPECT_EQ(parser.GetMinimumTail(), 10u);
    EXPECT_EQ(parser.GetAdvance(), 1u);
    parser.SetData(data.data(), static_cast<UINT32>(data.size()));
    EXPECT_EQ(parser.FindNext(), nullptr);
    EXPECT_EQ(parser.GetPosition(), 1u); // everything but the tail is consumed
    data.push_back(0);
    parser.SetData(data.data(), static_cast<UINT32>(data.size()));
    EXPECT_EQ(parser.FindNext(), data.data() + 1);
    EXPECT_EQ(parser.GetPosition(), 2u);
    EXPECT_EQ(parser.GetUnitSize(), 11u);
}
} // namespace
