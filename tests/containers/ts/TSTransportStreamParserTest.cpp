#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "TsTestData.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_TS::TSPacketHdr;

// Records every packet and moves on by the packet size, as the transport stream does.
class Recorder : public SPL::BaseEventConsumer
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* e = dynamic_cast<SPL::BaseEventParser<TSPacketHdr>*>(event);
        if (e == nullptr)
            return false;
        packets.push_back({e->m_llPosition, e->GetHeader()->PID()});
        info->skip = e->GetHeader()->GetPacketSize();
        return true;
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override {}
    void EndOfStream() {}

    std::vector<std::pair<LONGLONG, WORD>> packets;
};

using Parser = SPL_TS::TSTransportStreamParser;
using Consumer = SPL_TS::TSTransportStreamParserConsumer;
using Plain = SPL::ParserProcessor<Parser, Consumer, Recorder>;
using InPlace = SPL::ParserProcessorInPlace<Parser, Consumer, Recorder>;

// Feeds data as a caller with a window does: what was not processed comes again with the next chunk, and an
// unconsumed skip is dropped from the following input. Chunk sizes come from the seed (0: all at once).
std::vector<std::pair<LONGLONG, WORD>> RunPlain(const Bytes& data, BYTE packetSize, unsigned seed = 0,
                                                UINT32* lastUnconsumed = nullptr)
{
    Plain processor;
    processor.GetConsumer().SetPacketSize(packetSize);
    std::mt19937 random(seed);
    SPL::FeedWindowed(
        processor, data.data(), data.size(),
        [&] { return seed == 0 ? data.size() : 1 + random() % 700; }, SPL::FeedEnd::KeepOpen,
        [&](UINT64)
        {
            if (lastUnconsumed != nullptr)
                *lastUnconsumed = processor.GetUnconsumed();
            return true;
        });
    return processor.GetStream().packets;
}

std::vector<std::pair<LONGLONG, WORD>> RunInPlace(const Bytes& data, BYTE packetSize, unsigned seed)
{
    InPlace processor;
    processor.GetConsumer().SetPacketSize(packetSize);
    std::mt19937 random(seed);
    SPL::FeedEachByteOnce(processor, data.data(), data.size(), [&] { return 1 + random() % 700; },
                          SPL::IN_PLACE_BUFFER_CAPACITY, SPL::FeedEnd::KeepOpen);
    return processor.GetStream().packets;
}

// count packets of `size` bytes: `lead` bytes before each sync byte (an M2TS time stamp), the 188 bytes, and the
// rest after it. PIDs count up from 0x100; payload bytes are random, and `strays` in 256 of them are 0x47.
Bytes Stream(int count, UINT32 size, UINT32 lead, unsigned seed = 7, unsigned strays = 1)
{
    std::mt19937 random(seed);
    auto byte = [&]() { return static_cast<BYTE>(random() % 256 < strays ? 0x47 : random() % 256); };
    Bytes s;
    for (int i = 0; i < count; ++i)
    {
        for (UINT32 k = 0; k < lead; ++k)
            s.push_back(byte());
        Bytes payload(184);
        for (BYTE& b : payload)
            b = byte();
        const Bytes p = Packet(static_cast<WORD>(0x100 + i), static_cast<BYTE>(i), false, payload);
        s.insert(s.end(), p.begin(), p.end());
        for (UINT32 k = 188 + lead; k < size; ++k)
            s.push_back(byte());
    }
    return s;
}

std::vector<std::pair<LONGLONG, WORD>> Expected(int count, UINT32 size, UINT32 lead, std::vector<int> missing = {})
{
    std::vector<std::pair<LONGLONG, WORD>> v;
    for (int i = 0; i < count; ++i)
        if (std::find(missing.begin(), missing.end(), i) == missing.end())
            v.push_back({static_cast<LONGLONG>(i) * size + lead, static_cast<WORD>(0x100 + i)});
    return v;
}

TEST(TSTransportStreamParser, FindsEveryPacketOfEachSizeTheLastOneIncluded)
{
    struct Case
    {
        const char* name;
        UINT32 size;
        UINT32 lead;
        BYTE handedIn;
    };
    for (const Case c : {Case{"188", 188, 0, 188}, Case{"192 measured", 192, 4, 192},
                         Case{"192 handed in as 188", 192, 4, 188}, Case{"204", 204, 0, 204},
                         Case{"204 handed in as 188", 204, 0, 188}})
    {
        SCOPED_TRACE(c.name);
        // The last packet of an M2TS file ends 188 bytes after its sync byte.
        Bytes data = Stream(40, c.size, c.lead);
        const long trim = static_cast<long>(c.size - 188 - c.lead);
        data.erase(data.end() - trim, data.end());
        UINT32 unconsumed = 0;
        EXPECT_EQ(RunPlain(data, c.handedIn, 0, &unconsumed), Expected(40, c.size, c.lead));
        // The skip past the last packet reaches beyond the data; the caller is told.
        EXPECT_EQ(unconsumed, c.size - 188);
        for (unsigned seed : {1u, 2u, 3u})
        {
            EXPECT_EQ(RunPlain(data, c.handedIn, seed), Expected(40, c.size, c.lead)) << seed;
            EXPECT_EQ(RunInPlace(data, c.handedIn, seed), Expected(40, c.size, c.lead)) << seed;
        }
    }
}

TEST(TSTransportStreamParser, FindsNoPacketInFewerThan188Bytes)
{
    const Bytes data = Stream(1, 188, 0);
    Plain processor;
    processor.Process(0, data.data(), 187, 0, 0);
    EXPECT_TRUE(processor.GetStream().packets.empty());
    EXPECT_EQ(processor.GetProcessed(), 0u);
    processor.Process(0, data.data(), 188, 0, 0);
    EXPECT_EQ(processor.GetStream().packets.size(), 1u);
}

TEST(TSTransportStreamParser, OneBrokenSyncByteLosesThatPacketOnly)
{
    for (UINT32 size : {188u, 204u})
    {
        // Many stray 0x47 bytes, so that the scan meets them inside the broken packets.
        Bytes data = Stream(60, size, 0, 11, 32);
        for (int broken : {20, 45})
            data[static_cast<size_t>(broken) * size] = 0x00;
        const auto expected = Expected(60, size, 0, {20, 45});
        EXPECT_EQ(RunPlain(data, static_cast<BYTE>(size)), expected) << size;
        // Whatever the chunking, also where the scan resynchronises on a stray 0x47.
        for (unsigned seed = 1; seed <= 40; ++seed)
        {
            ASSERT_EQ(RunPlain(data, static_cast<BYTE>(size), seed), expected) << size << " seed " << seed;
            ASSERT_EQ(RunInPlace(data, static_cast<BYTE>(size), seed), expected) << size << " seed " << seed;
        }
    }
}

TEST(TSTransportStreamParser, StrayByteInARejectedPacketKeepsThePacketSize)
{
    // Packet 3's adaptation field is too long, so it is refused and the scan goes on inside it; a stray 0x47 at
    // offset 180 there is refuted by the grid of packet 3 (0x47 at 188 and 376 from it). Without that test the
    // search from the stray would find the sync byte of packet 5 at offset 196 and take 196 as packet size.
    Bytes data = Stream(8, 188, 0);
    const size_t p3 = 3 * 188;
    data[p3 + 3] = 0x30;
    data[p3 + 4] = 184;
    for (size_t i = p3 + 5; i < p3 + 188; ++i)
        data[i] = 0x00;
    data[p3 + 180] = 0x47;
    for (size_t i = 4 * 188 + 4; i < 5 * 188; ++i)
        data[i] = data[i] == 0x47 ? 0x00 : data[i];
    Plain processor;
    processor.GetConsumer().SetPacketSize(188);
    processor.Process(0, data.data(), static_cast<UINT32>(data.size()), 0, 0);
    EXPECT_EQ(processor.GetStream().packets, Expected(8, 188, 0, {3}));
    EXPECT_EQ(processor.GetConsumer().GetPacketSize(), 188u);
    EXPECT_GE(processor.GetConsumer().GetRejectedUnits(), 2u);
}

TEST(TSTransportStreamParser, RejectsASyncByteWithNoPacketAfterIt)
{
    // A lone 0x47 followed by 300 bytes without another, then packets: nothing at 188 to 204 from it.
    Bytes data(300, 0x00);
    data[0] = 0x47;
    const Bytes packets = Stream(5, 188, 0);
    data.insert(data.end(), packets.begin(), packets.end());
    auto expected = Expected(5, 188, 0);
    for (auto& e : expected)
        e.first += 300;
    EXPECT_EQ(RunPlain(data, 188), expected);
}
} // namespace
} // namespace kolbrin_test::ts
