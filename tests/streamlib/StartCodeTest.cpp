#include <cstddef>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/StartCode.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/mpv/VESParser.h"

namespace
{
using Bytes = std::vector<BYTE>;
using Scan = const BYTE* (*)(const BYTE*, const BYTE*, const BYTE*);

const BYTE* ByteScan(const BYTE* from, const BYTE* limit, const BYTE* end)
{
    for (const BYTE* p = from; p < limit && end - p >= 3; ++p)
        if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p;
    return nullptr;
}

// Every scan, from every start to every limit (up to the end itself, past the last full prefix), over buffers that
// end where the allocation ends, so ASan sees any read past the data.
void ExpectByteScanHits(Scan scan, const Bytes& data, const std::string& what)
{
    std::vector<BYTE> exact(data); // no spare capacity
    const BYTE* base = exact.data();
    const BYTE* end = base + exact.size();
    for (size_t from = 0; from <= exact.size(); ++from)
        for (size_t limit = from; limit <= exact.size(); ++limit)
            ASSERT_EQ(scan(base + from, base + limit, end), ByteScan(base + from, base + limit, end))
                << what << " size " << exact.size() << " from " << from << " limit " << limit;
}

TEST(StartCodePrefix, EveryScanGivesTheByteScansHits)
{
    std::mt19937 rng(11);
    struct Case
    {
        const char* name;
        std::function<BYTE(size_t)> byte;
    };
    const Case cases[] = {
        {"random", [&](size_t) { return static_cast<BYTE>(rng()); }},
        {"zeros and ones dense", [&](size_t) { return static_cast<BYTE>(rng() % 3 == 0 ? 1 : 0); }},
        {"01 bytes dense", [&](size_t) { return static_cast<BYTE>(rng() % 2 == 0 ? 1 : rng()); }},
        {"runs of zeros",
         [&](size_t i) { return static_cast<BYTE>((i / 23) % 2 == 0 ? 0 : (rng() % 7 == 0 ? 1 : 0x55)); }},
        {"zeros only", [](size_t) { return BYTE{0}; }},
        {"mixed", [&](size_t) { return rng() % 4 == 0 ? static_cast<BYTE>(rng()) : static_cast<BYTE>(rng() % 2); }},
    };
    Scan scans[] = {SPL::FindStartCodePrefix, SPL::StartCodeScan::Words};
    for (const Case& c : cases)
        for (int round = 0; round < 12; ++round)
        {
            Bytes data(rng() % 70);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = c.byte(i);
            for (Scan scan : scans)
                ExpectByteScanHits(scan, data, c.name);
        }
}

// A lone prefix at every offset of a 64-byte buffer of no-zero bytes: across the 8- and 16-byte steps, at the
// start, cut by the end (00 or 00 00 as the last bytes), and as the tail of a longer run of zeros.
TEST(StartCodePrefix, PrefixAtEveryOffset)
{
    Scan scans[] = {SPL::FindStartCodePrefix, SPL::StartCodeScan::Words};
    for (size_t zeros : {2u, 5u})
        for (size_t at = 0; at < 64; ++at)
        {
            Bytes data(64, 0x80);
            for (size_t i = at; i < at + zeros && i < data.size(); ++i)
                data[i] = 0;
            if (at + zeros < data.size())
                data[at + zeros] = 1;
            for (Scan scan : scans)
                ExpectByteScanHits(scan, data, "prefix at " + std::to_string(at));
        }
}
} // namespace

// The zero-pair test over every span of buffers with one pair at each offset, or a lone zero, or none: the
// dispatching test and each of its scans (the 32-byte one where the processor runs it), across their steps.
TEST(StartCodePrefix, ZeroPairAtEveryOffset)
{
    struct PairTest
    {
        const char* name;
        bool (*test)(const BYTE*, const BYTE*);
        size_t shortest;
    };
    std::vector<PairTest> tests = {{"dispatched", SPL::StartCodeScan::HasZeroPair, 0},
                                   {"16 bytes a step", SPL::StartCodeScan::HasZeroPairNarrow, 0}};
#if defined(__x86_64__)
    if (SPL::StartCodeScan::kWideVectors)
        tests.push_back({"32 bytes a step", SPL::StartCodeScan::HasZeroPairWide, 33});
#endif
    for (size_t size : {1u, 16u, 17u, 18u, 33u, 34u, 40u, 64u, 65u, 66u, 100u})
        for (size_t at = 0; at <= size; ++at)
            for (size_t zeros : {1u, 2u})
            {
                Bytes data(size, 0x80);
                for (size_t i = at; i < at + zeros && i < size; ++i)
                    data[i] = 0;
                std::vector<BYTE> exact(data);
                const BYTE* base = exact.data();
                for (size_t from = 0; from <= size; ++from)
                    for (size_t end = from; end <= size; ++end)
                    {
                        bool pair = false;
                        for (size_t q = from; q + 1 < end; ++q)
                            pair = pair || (base[q] == 0 && base[q + 1] == 0);
                        for (const PairTest& t : tests)
                        {
                            if (end - from < t.shortest)
                                continue;
                            ASSERT_EQ(t.test(base + from, base + end), pair)
                                << t.name << ": size " << size << " zeros at " << at << " from " << from << " end "
                                << end;
                        }
                    }
            }
}

namespace
{
// A start code cut at each of its bytes, and beside them, between two pieces of payload: the pass-over test of a
// start-code parser never passes a code that its scan of the joined bytes finds, and where it passes, it leaves
// the position where that scan leaves it.
template <class Parser> void ExpectPassOverKeepsEverySplitStartCode(std::initializer_list<UINT32> tails)
{
    for (const Bytes& code : {Bytes{0, 0, 1}, Bytes{0, 0, 0, 1}})
        for (size_t before : {0u, 1u, 2u, 3u, 40u})
            for (size_t after : {0u, 1u, 2u, 40u})
            {
                Bytes joined(before, 0xAA);
                joined.insert(joined.end(), code.begin(), code.end());
                joined.insert(joined.end(), after, 0xAA);
                for (size_t cut = 0; cut <= joined.size(); ++cut)
                    for (UINT32 tail : tails)
                    {
                        Parser parser(tail);
                        // Each piece in a vector of its own length, so that ASan sees a read past either.
                        const Bytes head(joined.begin(), joined.begin() + static_cast<std::ptrdiff_t>(cut));
                        const Bytes rest(joined.begin() + static_cast<std::ptrdiff_t>(cut), joined.end());
                        const UINT32 answer = parser.PassesOver(head.data(), static_cast<UINT32>(head.size()),
                                                                rest.data(), static_cast<UINT32>(rest.size()), false);
                        parser.SetData(joined.data(), static_cast<UINT32>(joined.size()));
                        const BYTE* found = parser.FindNext();
                        const auto where = ::testing::Message()
                                           << "code " << code.size() << " before " << before << " after " << after
                                           << " cut " << cut << " tail " << tail;
                        if (found != nullptr)
                        {
                            EXPECT_EQ(answer, 0u) << where;
                        }
                        else if (answer != 0)
                        {
                            EXPECT_EQ(answer, parser.GetPosition()) << where;
                        }
                    }
            }
}
} // namespace

TEST(StartCodePrefix, PassOverKeepsEveryStartCodeSplitBetweenTwoPieces)
{
    ExpectPassOverKeepsEverySplitStartCode<SPL_H264::H264Parser>({4u, 32u});
    ExpectPassOverKeepsEverySplitStartCode<SPL_VES::VESParser>({4u, 10u});
}
