#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "streamlib/ParserProcessor.h"

namespace
{
using namespace pes_test;
using SPL_PS::E_PESStreamState;
using SPL_PS::PESCarrierCursor;
using SPL_PS::PSPESStream;

constexpr LONGLONG kPos = 1000;

// A carrier with a listener, fed packet events read from hand-made bytes.
struct CarrierFixture
{
    explicit CarrierFixture(const SPL::StreamKey& key = SPL::StreamKey(0, 0xE0, 0, 0, 0)) : carrier(key, nullptr)
    {
        carrier.Subscribe(&recorder);
    }
    // The packet at data, with size bytes to the end of the chunk.
    bool Start(const BYTE* data, UINT32 size, bool strict = true)
    {
        if (!consumer.m_PesPacket.Read(data, size, strict))
            return false;
        consumer.m_PesPacketEvent.Set(kPos, data, size, 0);
        return carrier.OnEvent(&consumer.m_PesPacketEvent, &info);
    }
    bool Continue(LONGLONG position, const BYTE* data, UINT32 size)
    {
        return carrier.OnPayload(position, data, size, &info, 0);
    }

    SPL_PS::PSProgramStreamParserConsumer consumer;
    PSPESStream carrier;
    Recorder<PSPESStream> recorder;
    SPL::SkipInfo info;
};

TEST(PSPESStream, DeliversABoundedPacketInOneChunkOrAcrossTwo)
{
    const Pes pes{0xE0, Filler(100), 2, 1234};
    const Bytes file = Join({pes.Build(), Pes{0xC0, Filler(50)}.Build()});
    const UINT32 size = 114, header = 14;

    CarrierFixture whole;
    ASSERT_TRUE(whole.Start(file.data(), static_cast<UINT32>(file.size())));
    EXPECT_EQ(whole.info.skip, size);
    EXPECT_EQ(whole.info.remaining, 0u);
    EXPECT_EQ(whole.info.payloadConsumer, &whole.carrier);
    ASSERT_EQ(whole.recorder.States(),
              (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload}));
    EXPECT_EQ(whole.recorder.seen[0].position, kPos);
    EXPECT_EQ(whole.recorder.seen[1].position, kPos + header);
    EXPECT_EQ(whole.recorder.seen[1].data, file.data() + header);
    EXPECT_EQ(whole.recorder.seen[1].length, size - header);

    CarrierFixture split;
    ASSERT_TRUE(split.Start(file.data(), 60));
    EXPECT_EQ(split.info.skip, 60u);
    EXPECT_EQ(split.info.remaining, size - 60);
    EXPECT_EQ(split.carrier.GetNextPosition(), kPos + 60);
    // The next chunk holds the rest and the following packet, of which nothing is taken.
    EXPECT_TRUE(split.Continue(kPos + 60, file.data() + 60, static_cast<UINT32>(file.size() - 60)));
    EXPECT_EQ(split.info.skip, size - 60);
    EXPECT_EQ(split.info.remaining, 0u);
    ASSERT_EQ(split.recorder.States(),
              (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload,
                                             E_PESStreamState::Payload}));
    EXPECT_EQ(split.recorder.seen[1].length, 60 - header);
    EXPECT_EQ(split.recorder.seen[2].position, kPos + 60);
    EXPECT_EQ(split.recorder.seen[2].data, file.data() + 60);
    EXPECT_EQ(split.recorder.seen[2].length, size - 60);
    EXPECT_EQ(split.recorder.Payload(), pes.payload);
}

TEST(PSPESStream, ContinuationPresentedAgainDeliversOnlyItsNewBytesAtTheirPosition)
{
    const Bytes file = Pes{0xE0, Filler(300)}.Build();
    CarrierFixture f;
    ASSERT_TRUE(f.Start(file.data(), 100));
    // The chunk starts 10 bytes before the next expected position.
    ASSERT_TRUE(f.Continue(kPos + 90, file.data() + 90, 50));
    const auto& p = f.recorder.seen.back();
    EXPECT_EQ(p.position, kPos + 100);
    EXPECT_EQ(p.data, file.data() + 100);
    EXPECT_EQ(p.length, 40u);
    // The processor resumes after everything the carrier has now taken, the dropped bytes included.
    EXPECT_EQ(f.info.skip, 50u);
    EXPECT_EQ(f.carrier.GetNextPosition(), kPos + 140);

    // Nothing new: answered false, nothing published, the chunk stepped over.
    const size_t before = f.recorder.seen.size();
    EXPECT_FALSE(f.Continue(kPos + 120, file.data() + 120, 20));
    EXPECT_EQ(f.recorder.seen.size(), before);
    EXPECT_EQ(f.info.skip, 20u);
    EXPECT_EQ(f.carrier.GetNextPosition(), kPos + 140);

    // A chunk 4 GiB and 5 bytes before the next position brings nothing new; compared in 32 bits the distance
    // would look like 5 bytes.
    EXPECT_FALSE(f.Continue(kPos + 140 - 0x100000005ll, file.data() + 140, 20));
    EXPECT_EQ(f.recorder.seen.size(), before);
    EXPECT_EQ(f.carrier.GetNextPosition(), kPos + 140);
}

TEST(PSPESStream, UnboundedPacketEndsAtTheNextStart)
{
    const Bytes packet = Pes{0xE0, Filler(200), 0, 0, 0, 0, true}.Build();
    const Bytes next = Join({PackHeader(1, 0, 1), Filler(40)});
    const Bytes file = Join({packet, next});

    CarrierFixture found;
    ASSERT_TRUE(found.Start(file.data(), static_cast<UINT32>(file.size())));
    EXPECT_EQ(found.info.skip, packet.size());
    EXPECT_EQ(found.info.remaining, 0u);
    EXPECT_EQ(found.recorder.seen.back().length, 200u);

    // Without a start in the chunk, the last bytes stay: they may begin one.
    CarrierFixture open;
    const UINT32 first = static_cast<UINT32>(packet.size()) + 2; // the pack's start code cut after 00 00
    ASSERT_TRUE(open.Start(file.data(), first));
    EXPECT_EQ(open.info.skip, first - PESCarrierCursor::UNTESTED_TAIL);
    EXPECT_EQ(open.info.remaining, PESCarrierCursor::UNBOUNDED);
    // Presented again with the rest: the packet ends right before the pack header.
    const UINT32 at = open.info.skip;
    ASSERT_TRUE(open.Continue(kPos + at, file.data() + at, static_cast<UINT32>(file.size() - at)));
    EXPECT_EQ(open.info.remaining, 0u);
    EXPECT_EQ(open.info.skip, packet.size() - at);
    EXPECT_EQ(open.recorder.Payload(), Filler(200));

    // An MPEG-1 pack header does not end a program-stream packet; a PES start code does.
    const Bytes mpeg1Pack = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01};
    UINT32 offset = 0;
    EXPECT_FALSE(PSPESStream::FindNextStart(mpeg1Pack.data(), static_cast<UINT32>(mpeg1Pack.size()), &offset));
    const Bytes pes = {7, 0, 0, 1, 0xC0};
    EXPECT_TRUE(PSPESStream::FindNextStart(pes.data(), static_cast<UINT32>(pes.size()), &offset));
    EXPECT_EQ(offset, 1u);
    // A pack header needs its fifth byte to be told.
    const Bytes packAtEnd = {7, 0, 0, 1, 0xBA};
    EXPECT_FALSE(PSPESStream::FindNextStart(packAtEnd.data(), static_cast<UINT32>(packAtEnd.size()), &offset));
}

TEST(PSPESStream, CarrierKeyedByPIDTakesWhatTheTransportLayerHandsIt)
{
    const Bytes packet = Pes{0xE0, Filler(200), 2, 5, 0, 0, true}.Build();
    CarrierFixture f(SPL::StreamKey(1, 0, 0, 0x100, 1));
    ASSERT_TRUE(f.Start(packet.data(), 100, false));
    EXPECT_EQ(f.info.skip, 100u);
    EXPECT_EQ(f.info.remaining, PESCarrierCursor::UNBOUNDED);
    const Bytes start = {0, 0, 1, 0xE0, 0, 0};
    ASSERT_TRUE(f.Continue(5000, start.data(), static_cast<UINT32>(start.size())));
    EXPECT_EQ(f.info.skip, start.size());
    const auto& p = f.recorder.seen.back();
    EXPECT_EQ(p.position, 5000);
    EXPECT_EQ(p.data, start.data());
    EXPECT_EQ(p.length, start.size());
}

TEST(PSPESStream, HeaderLongerThanTheChunkGivesAnEmptyPayload)
{
    // Transport PIDs read leniently and hand over what the packet holds, which may end inside the header.
    const Bytes packet = Pes{0xE0, Filler(20), 2, 5, 0, 40}.Build();
    CarrierFixture f(SPL::StreamKey(1, 0, 0, 0x100, 1));
    ASSERT_TRUE(f.Start(packet.data(), 30, false));
    ASSERT_EQ(f.recorder.States(),
              (std::vector<E_PESStreamState>{E_PESStreamState::Packet, E_PESStreamState::Payload}));
    const auto& p = f.recorder.seen.back();
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.position, kPos + 54);
    EXPECT_LE(p.data, packet.data() + 30);
}

// The two halves of a packet start can be replaced one at a time.
class CountingCarrier : public PSPESStream
{
public:
    using PSPESStream::PSPESStream;
    bool SetSkip(PacketEvent* event, SPL::SkipInfo* info) override
    {
        calls.push_back("skip");
        return PSPESStream::SetSkip(event, info);
    }
    bool NotifyPacket(PacketEvent*, SPL::SkipInfo* info) override
    {
        calls.push_back("notify " + std::to_string(info->skip));
        return true;
    }
    std::vector<std::string> calls;
};

TEST(PSPESStream, PacketStartCallsSetSkipThenNotifyPacket)
{
    const Bytes packet = Pes{0xE0, Filler(20)}.Build();
    SPL_PS::PSProgramStreamParserConsumer consumer;
    SPL::BaseEvent* e = consumer.OnSyntaxUnit(0, packet.data(), static_cast<UINT32>(packet.size()));
    ASSERT_NE(e, nullptr);
    CountingCarrier carrier(SPL::StreamKey(0, 0xE0, 0, 0, 0), nullptr);
    SPL::SkipInfo info;
    EXPECT_TRUE(carrier.OnEvent(e, &info));
    EXPECT_EQ(carrier.calls, (std::vector<std::string>{"skip", "notify 29"}));
    // A foreign event is dropped with the answer true.
    SPL::BaseEvent other;
    EXPECT_TRUE(carrier.OnEvent(&other, &info));
    EXPECT_EQ(carrier.calls.size(), 2u);
}

// A program stream of packs, a system header and packets of every kind the carrier meets, some with long
// headers, so that chunk ends fall everywhere.
struct SyntheticStream
{
    SyntheticStream()
    {
        const std::vector<Pes> packets = {
            Pes{0xE0, Filler(500, 3), 3, 90000, 86400, 0},
            Pes{0xBD, Join({{0x80}, Filler(300, 5)}), 2, 1, 0, 100},
            Pes{0xC0, Filler(1, 9), 2, 7, 0, 200},
            Pes{0xE0, Filler(2000, 11), 0, 0, 0, 0},
            Pes{0xE0, Filler(700, 4), 2, 3, 0, 0, true}, // ends at the next pack header
            Pes{0xBD, Join({{0xA0}, Filler(40, 2)}), 0, 0, 0, 0},
            Pes{0xC0, Filler(60, 8), 0, 0, 0, 0, true}, // ends at the next PES start code
            Pes{0xE0, Filler(80, 6), 0, 0, 0, 0},
        };
        file = Join({PackHeader(0, 0, 100), SystemHeader({0xE0, 0xC0, 0xBD})});
        for (size_t i = 0; i < packets.size(); ++i)
        {
            if (i % 3 == 2) // packets 2 and 5
                file = Join({file, PackHeader(i, 0, 100)});
            file = Join({file, packets[i].Build()});
            payload = Join({payload, packets[i].payload});
        }
        const Bytes padding = Join({{0, 0, 1, 0xBE, 0x00, 0x40}, Bytes(0x40, 0xFF)});
        file = Join({file, padding, PackHeader(99, 0, 100), Filler(40)});
        payload = Join({payload, Bytes(0x40, 0xFF)});
    }
    Bytes file;
    Bytes payload;
};

TEST(PSPESStream, SamePayloadAndPositionsWhateverTheChunking)
{
    const SyntheticStream s;
    for (const auto& [name, plan] : ChunkPlans())
    {
        SCOPED_TRACE(name);
        SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, PSPESStream> p;
        Recorder<PSPESStream> recorder;
        p.GetStream().Subscribe(&recorder);
        Feed(p, s.file, plan);
        EXPECT_EQ(recorder.Payload(), s.payload);
        size_t packets = 0;
        for (const auto& e : recorder.seen)
        {
            // Every event points at the bytes of its own position, in the caller's buffer.
            ASSERT_EQ(e.data, s.file.data() + e.position);
            packets += e.state == SPL_PS::E_PESStreamState::Packet;
        }
        EXPECT_EQ(packets, 9u);
    }
}
} // namespace
