/*
 * Checks the reading of MPEG-1 system streams at three levels: the header structures on their own,
 * the consumer that picks an event for a start code, and the whole chain from file bytes to
 * payload events. Packet and Pack write the MPEG-1 layouts by hand, and the pes_test helpers
 * supply MPEG-2 headers as counterexamples. The last test runs one file through parser, consumer
 * and stream under several chunkings and expects the same payload from all of them.
 */
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ss/SSESStream.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSHdrPacket.h"
#include "containers/ss/SSParserConsumer.h"
#include "streamlib/ParserProcessor.h"

namespace
{
using namespace pes_test;
using SPL_SS::SSHdrPacket;

// An MPEG-1 packet: start code, stream_id, packet_length, then the header bytes given and the payload.
Bytes Packet(BYTE streamId, const Bytes& header, const Bytes& payload, bool unbounded = false)
{
    // The length field counts the header bytes and the payload but not the six bytes before them,
    // high byte first: one header byte and 40 payload bytes give 41, written 0x00 0x29.
    const size_t length = header.size() + payload.size();
    return Join({{0, 0, 1, streamId, static_cast<BYTE>(unbounded ? 0 : length >> 8),
                  static_cast<BYTE>(unbounded ? 0 : length)},
                 header, payload});
}

// An MPEG-1 pack header (12 bytes).
Bytes Pack(ULONGLONG scr, UINT32 muxRate)
{
    Bytes b = Join({{0, 0, 1, 0xBA}, TimeStamp(2, scr), {0, 0, 0}});
    // The 22-bit rate is spread over three bytes between two marker bits. For 0x1234 this writes
    // 0x80, 0x24 and 0x69: bits 21 to 15 are zero, bits 14 to 7 are 0x24, and the low seven, 0x34,
    // are shifted left to make room for the closing marker.
    b[9] = static_cast<BYTE>(0x80 | (muxRate >> 15));
    b[10] = static_cast<BYTE>(muxRate >> 7);
    b[11] = static_cast<BYTE>((muxRate << 1) | 1);
    return b;
}

TEST(SSHdrPacket, FindsTheHeaderEndAndItsTimeStamps)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        UINT32 headerSize;
        bool pts;
        bool dts;
        ULONGLONG ptsValue;
    };
    const Bytes body = Filler(40);
    const Bytes std = {0x40 | 0x20, 0x2E}; // '01', STD_buffer_scale 1, size
    const Bytes ptsDts = Join({TimeStamp(3, 0x123456789ull), TimeStamp(1, 0x100000000ull)});
    // The sizes count from the start code: 6 fixed bytes, 3 of stuffing, 2 of STD and 5 of PTS
    // make 16. A byte that opens no known field is payload in an unbounded packet, but makes a
    // bounded one invalid. The cuts at 10 and 15 bytes are one byte short of the end of the time
    // stamps.
    const std::vector<Case> cases = {
        {"3 stuffing, STD, PTS", Packet(0xE0, Join({{0xFF, 0xFF, 0xFF}, std, TimeStamp(2, 0x1FFFFFFFFull)}), body),
         true, 16, true, false, 0x1FFFFFFFFull},
        {"0x0F only", Packet(0xC0, {0x0F}, body), true, 7, false, false, 0},
        {"PTS and DTS", Packet(0xE0, ptsDts, body), true, 16, true, true, 0x123456789ull},
        {"unexpected byte, unbounded", Packet(0xE0, {0x80}, body, true), true, 6, false, false, 0},
        {"unexpected byte, bounded", Packet(0xE0, {0x80}, body), false, 0, false, false, 0},
        {"PTS marker cleared", Packet(0xE0, WithByte(TimeStamp(2, 5), 2, 0x00), body), false, 0, false, false, 0},
        {"DTS prefix wrong", Packet(0xE0, Join({TimeStamp(3, 1), TimeStamp(2, 1)}), body), false, 0, false, false,
         0},
        {"stuffing to the end", Packet(0xE0, Bytes(20, 0xFF), {}), false, 0, false, false, 0},
        {"cut after the STD fields", Cut(Packet(0xE0, Join({std, TimeStamp(2, 5)}), body), 8), false, 0, false,
         false, 0},
        {"PTS cut", Cut(Packet(0xE0, TimeStamp(2, 5), body), 10), false, 0, false, false, 0},
        {"PTS and DTS cut", Cut(Packet(0xE0, ptsDts, body), 15), false, 0, false, false, 0},
        {"pack start code", Pack(1, 1), false, 0, false, false, 0},
        {"5 bytes", {0, 0, 1, 0xE0, 0}, false, 0, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSHdrPacket h;
        ASSERT_EQ(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size())), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(h.stream_id, c.bytes[3]);
        EXPECT_EQ(h.GetHeaderSize(), c.headerSize);
        EXPECT_EQ(h.m_bPTSPresent, c.pts);
        EXPECT_EQ(h.m_bDTSPresent, c.dts);
        EXPECT_EQ(h.PTS, c.ptsValue);
        EXPECT_EQ(h.GetPacketSize(), h.packet_length == 0 ? 0u : c.bytes.size());
    }
}

TEST(SSHdrPack, ReadsMPEG1PacksOnly)
{
    const Bytes pack = Pack(0x1ABCDEF01ull, 0x1234);
    SPL_SS::SSHdrPack h;
    ASSERT_TRUE(h.Read(pack.data(), static_cast<UINT32>(pack.size())));
    EXPECT_EQ(h.system_clock_reference, 0x1ABCDEF01ull);
    EXPECT_EQ(h.mux_rate, 0x1234u);
    const Bytes mpeg2 = PackHeader(1, 0, 1);
    EXPECT_FALSE(h.Read(mpeg2.data(), static_cast<UINT32>(mpeg2.size())));
    Bytes marker = pack;
    // Byte 6 is the third of the five clock bytes, and its lowest bit is a marker that must be 1.
    marker[6] &= 0xFE;
    EXPECT_FALSE(h.Read(marker.data(), static_cast<UINT32>(marker.size())));
    EXPECT_FALSE(h.Read(pack.data(), 11));
    // The same object held a valid header earlier, so a failed read must also withdraw that
    // validity.
    EXPECT_FALSE(h.IsValid());
}

TEST(SSParserConsumer, ChoosesTheEventOfEachStartCode)
{
    SPL_SS::SSParserConsumer consumer;
    const Bytes pack = Join({Pack(1, 1), Filler(30)});
    const Bytes packet = Packet(0xC0, {0x0F}, Filler(40));
    const Bytes sys = Join({SystemHeader({0xE0, 0xC0}), Filler(30)});
    const Bytes mpeg2 = Join({PackHeader(1, 0, 1), Filler(30)});
    EXPECT_EQ(consumer.OnSyntaxUnit(0, pack.data(), static_cast<UINT32>(pack.size())), &consumer.m_PackHeaderEvent);
    EXPECT_EQ(consumer.OnSyntaxUnit(0, packet.data(), static_cast<UINT32>(packet.size())), &consumer.m_PacketEvent);
    EXPECT_EQ(consumer.OnSyntaxUnit(0, sys.data(), static_cast<UINT32>(sys.size())), &consumer.m_SysHeaderEvent);
    EXPECT_EQ(consumer.OnSyntaxUnit(0, mpeg2.data(), static_cast<UINT32>(mpeg2.size())), nullptr);
    EXPECT_FALSE(consumer.IsIncomplete());
    // Fifteen bytes end inside the system header, so no event is chosen and the unit is flagged as
    // incomplete. The MPEG-2 pack above gives no event either, yet it must not raise that flag.
    EXPECT_EQ(consumer.OnSyntaxUnit(0, sys.data(), 15), nullptr);
    EXPECT_TRUE(consumer.IsIncomplete());
}

TEST(SSESStream, PayloadStartsAfterTheHeaderWhateverTheChunking)
{
    const std::vector<Bytes> payloads = {Filler(700, 1), Filler(1, 2), Filler(3000, 3), Filler(90, 4),
                                         Filler(50, 5)};
    const Bytes std = {0x60, 0x2E};
    Bytes file = Join({Pack(0, 10), SystemHeader({0xE0, 0xC0})});
    file = Join({file, Packet(0xE0, Join({Bytes(12, 0xFF), std, TimeStamp(3, 9), TimeStamp(1, 8)}), payloads[0])});
    file = Join({file, Packet(0xC0, Join({std, TimeStamp(2, 10)}), payloads[1])});
    file = Join({file, Pack(5, 10), Packet(0xE0, {0x0F}, payloads[2])});
    file = Join({file, Packet(0xE0, {0x0F}, payloads[3], true)}); // ends at the MPEG-1 pack header
    file = Join({file, Pack(6, 10), Packet(0xC0, {0x0F}, payloads[4]), Pack(7, 10), Filler(40)});
    Bytes expected;
    for (const Bytes& p : payloads)
        expected = Join({expected, p});

    for (const auto& [name, plan] : ChunkPlans())
    {
        SCOPED_TRACE(name);
        SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSESStream> p;
        Recorder<SPL_SS::SSESStream> recorder;
        p.GetStream().Subscribe(&recorder);
        Feed(p, file, plan);
        EXPECT_EQ(recorder.Payload(), expected);
        size_t packets = 0;
        for (const auto& e : recorder.seen)
        {
            // The event must point into the file buffer itself, at the offset it reports, so a
            // copied payload or a position relative to the chunk fails here.
            ASSERT_EQ(e.data, file.data() + e.position);
            // Pieces that continue a packet arrive in another state, so the count stays at five
            // however finely the file is cut.
            packets += e.state == SPL_SS::E_ESStreamState::Packet;
        }
        EXPECT_EQ(packets, payloads.size());
    }
}
} // namespace
