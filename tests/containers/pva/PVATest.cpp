/*
 * Checks the PVA header reader, the parser's search for packet starts and the carrier of a single
 * elementary stream against bytes built by hand. PVAPacket makes the packets, with a length field
 * that can be set to contradict the body. The last test sends a whole file through parser,
 * consumer and PVAEStream once per chunk plan and expects the same payload, positions and time
 * stamps however the input was cut.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAEStream.h"
#include "containers/pva/PVAHdr.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "streamlib/ParserProcessor.h"

namespace
{
using namespace pes_test;
using SPL_PVA::PVAHdr;

// A PVA packet; flags as in byte 5 (0x10 the PTS flag). length is the field's value unless given.
Bytes PVAPacket(BYTE streamId, BYTE flags, const Bytes& body, UINT32 pts = 0, int length = -1)
{
    // Stream id 2 gets no PTS field even with the flag set, and the pts argument is then dropped;
    // its PTS belongs in the PES header inside the body.
    const bool hasPTS = streamId == 1 && (flags & 0x10) != 0;
    const size_t n = length >= 0 ? static_cast<size_t>(length) : body.size() + (hasPTS ? 4 : 0);
    Bytes b = {0x41, 0x56, streamId, 0x07, 0x5A, flags, static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)};
    if (hasPTS)
        b = Join({b, {static_cast<BYTE>(pts >> 24), static_cast<BYTE>(pts >> 16), static_cast<BYTE>(pts >> 8),
                      static_cast<BYTE>(pts)}});
    return Join({b, body});
}

TEST(PVAHdr, ReadsTheHeaderAndItsSizes)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        UINT32 headerSize;
        UINT32 payloadSize;
        ULONGLONG pts; // the record's PTS after the read
    };
    const std::vector<Case> cases = {
        {"video with PTS", PVAPacket(1, 0x10 | 0x05, Filler(100), 0xFEDCBA98), true, 12, 100, 0xFEDCBA98},
        {"video without PTS keeps the last one", PVAPacket(1, 0x00, Filler(100)), true, 8, 100, 0xFEDCBA98},
        {"audio with the PTS flag reads none", PVAPacket(2, 0x10, Filler(100), 0x11111111), true, 8, 100,
         0xFEDCBA98},
        {"stream id 3", PVAPacket(3, 0x00, Filler(20)), true, 8, 20, 0xFEDCBA98},
        {"video PTS that the length cannot hold", PVAPacket(1, 0x10, Filler(60), 5, 3), false, 0, 0, 0xFEDCBA98},
        {"video PTS cut", Cut(PVAPacket(1, 0x10, Filler(60), 5), 11), false, 0, 0, 0xFEDCBA98},
        {"7 bytes", Cut(PVAPacket(2, 0, Filler(60)), 7), false, 0, 0, 0xFEDCBA98},
        {"no sync", WithByte(PVAPacket(2, 0, Filler(60)), 1, 0x57), false, 0, 0, 0xFEDCBA98},
    };
    // One record serves all cases in turn: the first read stores 0xFEDCBA98, and each later row
    // expects it still there, after failed reads too. The order of the rows therefore matters.
    PVAHdr h;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size())), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        EXPECT_EQ(h.PTS, c.pts);
        if (!c.ok)
            continue;
        EXPECT_EQ(h.stream_id, c.bytes[2]);
        EXPECT_EQ(h.counter, 0x07);
        EXPECT_EQ(h.GetHeaderSize(), c.headerSize);
        EXPECT_EQ(h.GetPayloadSize(), c.payloadSize);
        // The length field counts the PTS but not the 8 fixed bytes: 104 + 8 = 112 in the first
        // case, the same as header 12 plus payload 100.
        EXPECT_EQ(h.GetTotalSize(), h.length + 8u);
        EXPECT_EQ(h.GetTotalSize(), c.bytes.size());
        EXPECT_EQ(h.PTS_flag, (c.bytes[5] >> 4) & 1);
    }
}

TEST(PVAParser, FindsTheSameStartsAsTheByteScan)
{
    struct ByteScan : SPL_PVA::PVAParser
    {
        // Calls the base class search directly, passing over PVAParser's own, to serve as the
        // reference.
        const BYTE* FindNext() override { return BaseParserSimple::FindNext(); }
    };
    std::mt19937 rng(4);
    Bytes data(5000);
    for (BYTE& b : data)
        b = static_cast<BYTE>(0x40 + rng() % 24); // plenty of 'A' and 'V'
    SPL_PVA::PVAParser fast;
    ByteScan slow;
    for (UINT32 size : {0u, 48u, 49u, 50u, 1000u, 5000u})
    {
        fast.SetData(data.data(), size);
        slow.SetData(data.data(), size);
        for (;;)
        {
            // Both results point into the same buffer, so equal pointers mean equal offsets. The
            // positions are compared on the final null too, so both searches must stop at the same
            // place.
            const BYTE* a = fast.FindNext();
            ASSERT_EQ(a, slow.FindNext());
            ASSERT_EQ(fast.GetPosition(), slow.GetPosition());
            if (a == nullptr)
                break;
        }
    }
}

// An audio packet carries a PES packet: its header is cut off and its PTS kept.
TEST(PVAEStream, PayloadFollowsThePVAAndPESHeaders)
{
    // All 33 PTS bits are set, which a 32-bit variable on the way would cut to 0xFFFFFFFF.
    const Bytes audioPes = Pes{0xC0, Filler(200, 3), 2, 0x1FFFFFFFFull}.Build();
    const Bytes notPes = Filler(120, 4);
    const std::vector<Bytes> packets = {
        PVAPacket(1, 0x10, Filler(500, 1), 0x12345678), PVAPacket(2, 0x10, audioPes, 0x99),
        PVAPacket(1, 0x00, Filler(2000, 2)), PVAPacket(2, 0x00, notPes)};
    const std::vector<Bytes> payloads = {Filler(500, 1), Filler(200, 3), Filler(2000, 2), notPes};
    // 8 fixed bytes plus 4 of PTS; 8 plus a PES header of 9 + 5; the other two have the fixed
    // header alone, as the last body does not begin with a PES start code.
    const std::vector<UINT32> offsets = {12, 8 + 14, 8, 8};
    Bytes file, expected;
    std::vector<LONGLONG> starts;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        starts.push_back(static_cast<LONGLONG>(file.size()));
        file = Join({file, packets[i]});
        expected = Join({expected, payloads[i]});
    }
    file = Join({file, Filler(60, 9)});

    // Which PTS the carrier holds when each packet is published.
    struct PTSRecorder : Recorder<SPL_PVA::PVAEStream>
    {
        void Notify(SPL::StreamStateHelper* source) override
        {
            Recorder::Notify(source);
            if (static_cast<SPL_PVA::PVAEStream*>(source)->GetState() == SPL_PVA::E_PVAEStreamState::Packet)
                ptsAtPacket.push_back(static_cast<SPL_PVA::PVAEStream*>(source)->GetPTS());
        }
        std::vector<LONGLONG> ptsAtPacket;
    };
    for (const auto& [name, plan] : ChunkPlans())
    {
        SCOPED_TRACE(name);
        SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAEStream> p;
        PTSRecorder recorder;
        p.GetStream().Subscribe(&recorder);
        Feed(p, file, plan);
        EXPECT_EQ(recorder.Payload(), expected);
        std::vector<LONGLONG> payloadStarts;
        for (size_t i = 0; i < recorder.seen.size(); ++i)
        {
            const auto& e = recorder.seen[i];
            // The data must lie in file itself at the published position, whatever the plan:
            // neither a copy nor a position counted per chunk would pass.
            ASSERT_EQ(e.data, file.data() + e.position);
            // The entry after a Packet is taken for its first Payload, whose position is where the
            // payload begins.
            if (e.state == SPL_PVA::E_PVAEStreamState::Packet)
                payloadStarts.push_back(recorder.seen[i + 1].position);
        }
        ASSERT_EQ(payloadStarts.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_EQ(payloadStarts[i], starts[i] + offsets[i]) << i;
        // An audio packet's PTS is read before it is published, and a video packet leaves it as it was.
        const LONGLONG unset = SPL_PVA::PVAEStream::PTS_UNSET;
        // The video PTS 0x12345678 does not show up in GetPTS, and the fourth packet, audio
        // without a PES header, puts the value back to unset.
        EXPECT_EQ(recorder.ptsAtPacket, (std::vector<LONGLONG>{unset, 0x1FFFFFFFF, 0x1FFFFFFFF, unset}));
    }
}
} // namespace
