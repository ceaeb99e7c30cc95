// The SL carrier on hand-made packets: what it cuts off, what it publishes, the composition time it computes,
// and the packets it refuses.
#include <vector>

#include <gtest/gtest.h>

#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/ps/PSPESStreamSL.h"
#include "containers/ps/PesTestBytes.h"
#include "platform/MulDiv.h"
#include "streamlib/StreamKey.h"

namespace
{
using namespace pes_test;
using SPL_MPEG4::MPEG4DescriptorSLConfig;
using SPL_MPEG4::MPEG4HdrSyncLayer;
using SPL_PS::E_PESStreamState;
using SPL_PS::PSPESStreamSL;

constexpr LONGLONG kPos = 5000;
// A transport PID's key, as the SL PID streams build it.
const SPL::StreamKey kPIDKey(1, 0xE0, 0, 0x102, 1);
const SPL::StreamKey kStreamIdKey(0, 0xFA, 0, 0, 0);

// Access-unit start flags and time stamps of the given width and rate, nothing else.
MPEG4DescriptorSLConfig TimedConfig(UINT32 resolution, BYTE length)
{
    MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = 1;
    sl.useTimeStampsFlag = 1;
    sl.timeStampResolution = resolution;
    sl.timeStampLength = length;
    return sl;
}

// An SL header that opens an access unit, with a composition time stamp when cts is set.
Bytes SLHeader(const MPEG4DescriptorSLConfig& sl, bool withCts, UINT64 cts)
{
    MPEG4HdrSyncLayer h;
    h.accessUnitStartFlag = 1;
    h.compositionTimeStampFlag = withCts ? 1 : 0;
    h.compositionTimeStamp = cts;
    Bytes b(32, 0);
    SPL::BitstreamWriter bw;
    bw.Init(b.data(), static_cast<UINT32>(b.size()));
    EXPECT_TRUE(h.Write(bw, sl));
    b.resize(bw.GetSize());
    return b;
}

struct SLFixture
{
    explicit SLFixture(const MPEG4DescriptorSLConfig* sl, const SPL::StreamKey& key = kPIDKey) : carrier(key, nullptr)
    {
        if (sl != nullptr)
            carrier.SetSLConfig(*sl);
        carrier.Subscribe(&recorder);
    }
    // The packet at data, with size bytes of it in the chunk.
    bool Start(const Bytes& packet, UINT32 size)
    {
        EXPECT_TRUE(header.Read(packet.data(), size, false));
        event.Set(kPos, packet.data(), size, 0);
        return carrier.OnEvent(&event, &info);
    }
    bool Start(const Bytes& packet) { return Start(packet, static_cast<UINT32>(packet.size())); }
    bool Continue(const Bytes& packet, UINT32 from)
    {
        return carrier.OnPayload(kPos + from, packet.data() + from, static_cast<UINT32>(packet.size() - from), &info,
                                 0);
    }

    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event{&header};
    PSPESStreamSL carrier;
    Recorder<PSPESStreamSL> recorder;
    SPL::SkipInfo info;
};

TEST(PSPESStreamSL, CutsTheSLHeaderAndTimesTheUnitAtItsResolution)
{
    struct Case
    {
        const char* name;
        UINT32 resolution;
        BYTE length;
        bool withCts;
        UINT64 cts;
        LONGLONG time;
    };
    const Case cases[] = {
        {"90 kHz", 90000, 33, true, 900000, 100000000},
        {"90 kHz, the largest 33-bit stamp", 90000, 33, true, 0x1FFFFFFFFull,
         SPL::PTSToReferenceTime(0x1FFFFFFFFll)},
        {"milliseconds", 1000, 32, true, 12345, 123450000},
        {"48 kHz, a tick that is no whole 100 ns", 48000, 32, true, 1025, llMulDiv(1025, 10000000, 48000, 0)},
        {"one tick a second, 64-bit stamps", 1, 64, true, 1000000000, 10000000000000000},
        {"resolution 0 leaves the time unset", 0, 32, true, 1000, TIME_NOT_SET},
        {"no composition time stamp", 90000, 33, false, 0, TIME_NOT_SET},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MPEG4DescriptorSLConfig sl = TimedConfig(c.resolution, c.length);
        const Bytes header = SLHeader(sl, c.withCts, c.cts);
        const Bytes unit = Filler(40);
        const Pes pes{0xFA, Join({header, unit})};
        const Bytes packet = pes.Build();

        SLFixture f(&sl);
        ASSERT_TRUE(f.Start(packet));
        EXPECT_EQ(f.info.skip, packet.size());
        EXPECT_EQ(f.info.remaining, 0u);
        EXPECT_EQ(f.carrier.GetCompositionTime(), c.time);
        ASSERT_EQ(f.recorder.States(),
                  (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload}));
        EXPECT_EQ(f.recorder.seen[0].position, kPos);
        EXPECT_EQ(f.recorder.seen[0].data, packet.data());
        const UINT32 payloadAt = pes.HeaderSize() + static_cast<UINT32>(header.size());
        EXPECT_EQ(f.recorder.seen[1].position, kPos + payloadAt);
        EXPECT_EQ(f.recorder.seen[1].data, packet.data() + payloadAt);
        EXPECT_EQ(f.recorder.Payload(), unit);
    }
    // At 90 kHz the conversion is the PES one.
    const MPEG4DescriptorSLConfig sl = TimedConfig(90000, 33);
    SLFixture f(&sl);
    ASSERT_TRUE(f.Start(Pes{0xFA, Join({SLHeader(sl, true, 123456789), Filler(4)})}.Build()));
    EXPECT_EQ(f.carrier.GetCompositionTime(), SPL::PTSToReferenceTime(123456789));
}

// The default configuration (predefined 2) carries no access-unit start flag, and the header reader reads the
// time stamp flags only after a start flag: the header has no bits, the payload passes whole and untimed.
TEST(PSPESStreamSL, UnderTheDefaultConfigurationReadsNoTimeStamps)
{
    const Bytes payload = Join({SLHeader(TimedConfig(1000, 32), true, 5000), Filler(20)});
    const Bytes packet = Pes{0xFA, payload}.Build();
    for (BYTE predefined : {BYTE(1), BYTE(2)})
    {
        SCOPED_TRACE(int(predefined));
        MPEG4DescriptorSLConfig sl;
        sl.SetPredefined(predefined);
        SLFixture f(predefined == 2 ? nullptr : &sl);
        EXPECT_EQ(f.carrier.GetSLConfig().predefined, predefined);
        ASSERT_TRUE(f.Start(packet));
        EXPECT_EQ(f.carrier.GetCompositionTime(), TIME_NOT_SET);
        ASSERT_EQ(f.recorder.States(),
                  (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload}));
        EXPECT_EQ(f.recorder.Payload(), payload);
    }
}

// A packet whose SL header does not read publishes nothing, neither its start nor its continuations, and a
// carrier-bound stream finds its payload event empty; the next packet is read as if nothing had happened.
TEST(PSPESStreamSL, PublishesNothingOfAPacketWhoseSLHeaderDoesNotRead)
{
    MPEG4DescriptorSLConfig tooWide = TimedConfig(90000, 33);
    tooWide.timeStampLength = 65;
    const MPEG4DescriptorSLConfig wide = TimedConfig(1000, 64);
    // 1 + 2 + 64 bits of header: 9 bytes, in a payload of 3 bytes in the first chunk.
    const Bytes cut = Pes{0xFA, Join({SLHeader(wide, true, 7), Filler(100)})}.Build();
    const Bytes good = Pes{0xFA, Join({SLHeader(wide, true, 7), Filler(100)})}.Build();
    struct Case
    {
        const char* name;
        const MPEG4DescriptorSLConfig* sl;
        SPL::StreamKey key;
        UINT32 firstChunk; // bytes of the first packet in its first chunk
        bool answer;
    };
    // Under a PID key an SL header the chunk cuts is read from the chunks that follow (below).
    const Case cases[] = {
        {"an SL header longer than the payload, stream-id key", &wide, kStreamIdKey, 9 + 3, true},
        {"a time stamp length wider than 64 bits", &tooWide, kPIDKey, 60, true},
        {"a time stamp length wider than 64 bits, the header cut", &tooWide, kPIDKey, 9 + 3, true},
        {"a PES header that fills the chunk, stream-id key", &wide, kStreamIdKey, 9, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SLFixture f(c.sl, c.key);
        EXPECT_EQ(f.Start(cut, c.firstChunk), c.answer);
        EXPECT_TRUE(f.recorder.seen.empty());
        EXPECT_EQ(f.carrier.GetPayloadEvent().m_dwLength, 0u);
        EXPECT_EQ(f.carrier.GetCompositionTime(), TIME_NOT_SET);
        EXPECT_EQ(f.info.skip, c.firstChunk);
        // The rest of the packet is taken, and no more than the rest: the stream-id carrier stops at its end.
        EXPECT_FALSE(f.Continue(cut, c.firstChunk));
        EXPECT_EQ(f.info.skip, cut.size() - c.firstChunk);
        EXPECT_TRUE(f.recorder.seen.empty());

        if (c.sl == &tooWide)
            continue;
        ASSERT_TRUE(f.Start(good));
        EXPECT_EQ(f.carrier.GetCompositionTime(), 70000);
        EXPECT_EQ(f.recorder.States(),
                  (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload}));
        EXPECT_EQ(f.recorder.Payload(), Filler(100));
    }
}

TEST(PSPESStreamSL, DeliversTheContinuationsOfAPacketItRead)
{
    const MPEG4DescriptorSLConfig sl = TimedConfig(90000, 33);
    const Bytes unit = Filler(300);
    const Bytes header = SLHeader(sl, true, 90000);
    const Bytes packet = Pes{0xFA, Join({header, unit})}.Build();
    for (const SPL::StreamKey& key : {kPIDKey, kStreamIdKey})
    {
        SLFixture f(&sl, key);
        ASSERT_TRUE(f.Start(packet, 100));
        EXPECT_EQ(f.info.remaining, packet.size() - 100);
        ASSERT_TRUE(f.Continue(packet, 100));
        EXPECT_EQ(f.info.skip, packet.size() - 100);
        ASSERT_EQ(f.recorder.States(),
                  (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload,
                                                 E_PESStreamState::Payload}));
        EXPECT_EQ(f.recorder.seen[2].position, kPos + 100);
        EXPECT_EQ(f.recorder.Payload(), unit);
        EXPECT_EQ(f.carrier.GetCompositionTime(), 10000000);

        // After a reset nothing is known of the packet in progress: continuations are dropped until a start.
        f.carrier.Reset();
        EXPECT_FALSE(f.Continue(packet, 100));
        EXPECT_EQ(f.recorder.seen.size(), 3u);
    }
}

// Under a PID key the transport layer hands the rest of a packet on as it comes: the SL header is read from the
// first payload bytes wherever they are, in the packet's first chunk, after it, or cut between chunks, and the
// packet is published as if it had come whole.
TEST(PSPESStreamSL, ReadsTheSLHeaderOfAPIDFromTheFirstPayloadBytesWhereverTheyCome)
{
    const MPEG4DescriptorSLConfig wide = TimedConfig(1000, 64);
    const Bytes header = SLHeader(wide, true, 7); // 9 bytes
    const Bytes packet = Pes{0xFA, Join({header, Filler(100)})}.Build();
    // The chunks a packet comes in: a PES header of 9 bytes first, then the SL header's 9.
    const std::vector<std::vector<UINT32>> cuts = {
        {9}, {9 + 1}, {9 + 8}, {9, 9 + 1}, {9, 9 + 4, 9 + 5, 9 + 9}, {9 + 9}, {9 + 9 + 1},
    };
    for (const std::vector<UINT32>& cut : cuts)
    {
        SCOPED_TRACE(::testing::PrintToString(cut));
        SLFixture f(&wide);
        ASSERT_TRUE(f.Start(packet, cut[0]));
        EXPECT_EQ(f.carrier.IsAwaitingHeader(), cut[0] < 9 + 9);
        for (size_t i = 0; i < cut.size(); ++i)
        {
            const UINT32 from = cut[i];
            const UINT32 to = i + 1 < cut.size() ? cut[i + 1] : static_cast<UINT32>(packet.size());
            // The chunk that completes the header publishes the packet.
            const bool publishes = to >= 9 + 9;
            EXPECT_EQ(f.carrier.OnPayload(kPos + from, packet.data() + from, to - from, &f.info, 0), publishes) << i;
            EXPECT_EQ(f.info.skip, to - from);
        }
        EXPECT_FALSE(f.carrier.IsAwaitingHeader());
        EXPECT_EQ(f.carrier.GetCompositionTime(), 70000);
        ASSERT_GE(f.recorder.seen.size(), 2u);
        EXPECT_EQ(f.recorder.seen[0].state, E_PESStreamState::Packet);
        EXPECT_EQ(f.recorder.seen[1].position, kPos + 9 + 9);
        EXPECT_EQ(f.recorder.Payload(), Filler(100));
    }

    // A gap before the rest of the header, or the end of a bounded packet, gives the packet up.
    SLFixture gap(&wide);
    ASSERT_TRUE(gap.Start(packet, 9 + 3));
    EXPECT_FALSE(
        gap.carrier.OnPayload(kPos + 12, packet.data() + 12, static_cast<UINT32>(packet.size() - 12), &gap.info, 1));
    EXPECT_FALSE(gap.carrier.IsAwaitingHeader());
    EXPECT_TRUE(gap.recorder.seen.empty());
    const Bytes shortPacket = Pes{0xFA, Bytes(header.begin(), header.begin() + 4)}.Build();
    SLFixture ended(&wide);
    ASSERT_TRUE(ended.Start(shortPacket));
    EXPECT_FALSE(ended.carrier.IsAwaitingHeader());
    EXPECT_TRUE(ended.recorder.seen.empty());
}
} // namespace
