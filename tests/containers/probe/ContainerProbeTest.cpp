// The container probes over hand-made buffers: each probe's counting rule at the edges that decide it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/DetectPES.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TsTestData.h"

namespace
{
using namespace pes_test;

// Transport packets on a set of PIDs in turn, each PID's continuity_counter going up by one. Packets longer than
// 188 bytes carry their extra bytes as the formats do: 192-byte ones a 4-byte time stamp before the sync byte,
// 204-byte ones 16 parity bytes after the packet. The extra bytes are zeros, but for a 0x47 as their second byte
// in every packet whose number is a multiple of strayEvery, as time stamps and parity hold one now and then.
class TsWriter
{
public:
    explicit TsWriter(size_t packetSize = 188, size_t strayEvery = 0)
        : m_PacketSize(packetSize), m_StrayEvery(strayEvery)
    {
    }

    TsWriter& Packets(const std::vector<WORD>& pids, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const WORD pid = pids[i % pids.size()];
            const size_t lead = m_PacketSize == 192 ? 4 : 0;
            Bytes extra(m_PacketSize - 188, 0x00);
            if (m_StrayEvery != 0 && ++m_Written % m_StrayEvery == 0)
                extra[1] = 0x47;
            bytes.insert(bytes.end(), extra.begin(), extra.begin() + static_cast<long>(lead));
            const Bytes packet = kolbrin_test::ts::Packet(pid, m_CC[pid]++, false, {});
            bytes.insert(bytes.end(), packet.begin(), packet.end());
            bytes.insert(bytes.end(), extra.begin() + static_cast<long>(lead), extra.end());
        }
        return *this;
    }
    // The PID's next counter jumps: a continuity error.
    TsWriter& Jump(WORD pid)
    {
        m_CC[pid] += 5;
        return *this;
    }
    // Bytes without a sync byte: two of them between packets break the grid.
    TsWriter& Junk(size_t n)
    {
        bytes.insert(bytes.end(), n, 0xFF);
        return *this;
    }

    Bytes bytes;

private:
    size_t m_PacketSize;
    size_t m_StrayEvery;
    size_t m_Written = 0;
    BYTE m_CC[0x2000] = {};
};

// Five PIDs, one of them with a counter jump or a broken grid every `every` packets, `count` packets in all.
Bytes BrokenEvery(size_t count, size_t every, bool grid, size_t pidCount = 5)
{
    const std::vector<WORD> pids = {0, 0x100, 0x101, 0x102, 0x103};
    const std::vector<WORD> used(pids.begin(), pids.begin() + static_cast<long>(pidCount));
    TsWriter w;
    for (size_t done = 0; done < count; done += every)
    {
        w.Packets(used, std::min(every, count - done));
        if (grid)
            w.Junk(2);
        else
            w.Jump(0x100);
    }
    return w.bytes;
}

// An MPEG-1 pack header (12 bytes, ISO/IEC 11172-1 2.4.3.2).
Bytes SSPack(ULONGLONG scr)
{
    return Join({{0, 0, 1, 0xBA}, TimeStamp(2, scr), {0x80, 0x01, 0x01}});
}

// An MPEG-1 packet with no time stamps (the byte 0x0F ends its header).
Bytes SSPacket(BYTE streamId, size_t payload, bool unbounded = false)
{
    const size_t length = 1 + payload;
    return Join({{0, 0, 1, streamId, static_cast<BYTE>(unbounded ? 0 : length >> 8),
                  static_cast<BYTE>(unbounded ? 0 : length), 0x0F},
                 Filler(payload)});
}

// A PVA packet of `body` payload bytes; a video packet with a PTS carries it in 4 more header bytes.
Bytes PVAPacket(BYTE streamId, size_t body, bool pts = false)
{
    const size_t length = body + (pts ? 4 : 0);
    Bytes b = {0x41,
               0x56,
               streamId,
               0x00,
               0x55,
               static_cast<BYTE>(pts ? 0x10 : 0x00),
               static_cast<BYTE>(length >> 8),
               static_cast<BYTE>(length)};
    if (pts)
        b = Join({b, {0x00, 0x01, 0x5F, 0x90}});
    return Join({b, Filler(body)});
}

Bytes Repeat(const Bytes& part, size_t count)
{
    Bytes b;
    for (size_t i = 0; i < count; ++i)
        b = Join({b, part});
    return b;
}

// A PES packet with a PTS.
Bytes PesPacket(BYTE streamId, const Bytes& payload, bool unbounded = false)
{
    Pes p;
    p.streamId = streamId;
    p.payload = payload;
    p.unbounded = unbounded;
    p.ptsDtsFlags = 2;
    p.pts = 90000;
    return p.Build();
}

Bytes PesPacket(BYTE streamId, size_t payload, bool unbounded = false)
{
    return PesPacket(streamId, Filler(payload), unbounded);
}

Bytes Pack()
{
    return PackHeader(0x12345, 0, 0x1000);
}

enum class Probe
{
    TS,
    PS,
    PES,
    SSPack,
    SSPacket,
    PVA
};

struct Case
{
    const char* name;
    Probe probe;
    Bytes bytes;
    bool detected;
    UINT32 packetSize = 188; // what the transport probe measured, when it detected
};

// The probe's answer; the descriptors that keep a detected flag must agree with it.
bool RunProbe(const Case& c, UINT32* packetSize)
{
    const BYTE* data = c.bytes.data();
    const UINT32 size = static_cast<UINT32>(c.bytes.size());
    switch (c.probe)
    {
    case Probe::TS:
    {
        SPL_TS::TSStreamDescriptor ts;
        const bool answer = ts.Detect(data, size);
        *packetSize = ts.GetPacketSize();
        return answer;
    }
    case Probe::PS:
        return SPL_PS::DetectPES().DetectProgramStream(data, size);
    case Probe::PES:
        return SPL_PS::DetectPES().Detect(data, size);
    case Probe::SSPack:
    case Probe::SSPacket:
    {
        SPL_SS::SSSystemStreamDescriptor ss;
        const bool answer = c.probe == Probe::SSPack ? ss.DetectByPack(data, size) : ss.DetectByPacket(data, size);
        EXPECT_EQ(ss.IsDetected(), answer);
        return answer;
    }
    case Probe::PVA:
    {
        SPL_PVA::PVAStreamDescriptor pva;
        const bool answer = pva.Detect(data, size);
        EXPECT_EQ(pva.IsDetected(), answer);
        return answer;
    }
    }
    return false;
}

TEST(ContainerProbes, DecideAtTheEdgesOfTheirCountingRules)
{
    const std::vector<WORD> three = {0, 0x100, 0x101};
    const Bytes pes40 = PesPacket(0xE0, 40);
    const Bytes scanCodes = {0, 0, 1, 0xB5, 0x11}; // a start code no PES header reads at
    const std::vector<Case> cases = {
        // Transport stream. 153 packets give one PID its 51st count; the counter jumps after them make both
        // end-of-buffer rules fail, so only the early success can answer true.
        {"ts: 51 counted on one of three PIDs", Probe::TS,
         TsWriter().Packets(three, 153).Jump(0).Packets(three, 30).bytes, true},
        {"ts: 50 counted on each of three PIDs", Probe::TS,
         TsWriter().Packets(three, 150).Jump(0).Packets(three, 30).bytes, false},
        {"ts: 51 on a lone PID after a resynchronisation", Probe::TS,
         TsWriter().Packets({0x100}, 1).Junk(2).Packets({0x100}, 60).bytes, false},
        {"ts: 51 on a lone PID without one", Probe::TS, TsWriter().Packets({0x100}, 61).bytes, true},
        {"ts: 20 clean packets fill the buffer", Probe::TS, TsWriter().Packets(three, 20).bytes, true},
        {"ts: 20 clean packets and a packet's length more", Probe::TS, TsWriter().Packets(three, 20).Junk(188).bytes,
         false},
        {"ts: 20 clean packets without the PAT", Probe::TS, TsWriter().Packets({0x100, 0x101, 0x102}, 20).bytes, false},
        {"ts: a spacing of 190 is a resynchronisation", Probe::TS,
         TsWriter().Packets(three, 10).Junk(2).Packets(three, 10).bytes, false},
        {"ts: clean 192-byte packets", Probe::TS, TsWriter(192).Packets(three, 60).bytes, true, 192},
        {"ts: clean 204-byte packets", Probe::TS, TsWriter(204).Packets(three, 60).bytes, true, 204},
        // Searched from 188 bytes on, the extra bytes would break the grid at each 0x47 among them.
        {"ts: 192-byte packets, a 0x47 in some time stamps", Probe::TS, TsWriter(192, 10).Packets(three, 60).bytes,
         true, 192},
        {"ts: 204-byte packets, a 0x47 in some parity", Probe::TS, TsWriter(204, 10).Packets(three, 60).bytes, true,
         204},
        {"ts: null packets' counters are not checked", Probe::TS,
         []
         {
             TsWriter w;
             for (int i = 0; i < 7; ++i)
                 w.Packets({0, 0x100, 0x1FFF}, 3).Jump(0x1FFF);
             return w.bytes;
         }(),
         true},
        {"ts: PID 0x01FF's counters are", Probe::TS,
         []
         {
             TsWriter w;
             for (int i = 0; i < 7; ++i)
                 w.Packets({0, 0x100, 0x1FF}, 3).Jump(0x1FF);
             return w.bytes;
         }(),
         false},
        {"ts: counters jump, more than 1000 packets on five PIDs", Probe::TS, BrokenEvery(1100, 150, false), true},
        {"ts: counters jump, more than 1000 packets on four PIDs", Probe::TS, BrokenEvery(1100, 150, false, 4), false},
        {"ts: counters jump, 900 packets on five PIDs", Probe::TS, BrokenEvery(900, 150, false), false},
        {"ts: a resynchronisation every 60 packets", Probe::TS, BrokenEvery(1100, 60, true), true},
        {"ts: a resynchronisation every 40 packets", Probe::TS, BrokenEvery(1100, 40, true), false},
        {"ts: shorter than a packet", Probe::TS, Cut(TsWriter().Packets(three, 1).bytes, 187), false},

        // Program stream.
        {"ps: pack, PES chained to a pack", Probe::PS, Join({Pack(), pes40, Pack(), Filler(40)}), true},
        {"ps: pack, PES chained to a PES", Probe::PS, Join({Pack(), pes40, pes40, Filler(40)}), true},
        {"ps: PES chained to PES, no pack", Probe::PS, Join({pes40, pes40, pes40, Filler(40)}), false},
        {"ps: unbounded PES, then a pack", Probe::PS, Join({PesPacket(0xE0, 40, true), Pack(), Filler(40)}), true},
        {"ps: a pack, then an unbounded PES", Probe::PS, Join({Pack(), PesPacket(0xE0, 40, true), Filler(40)}), false},
        // Not followed by its length, the packet's own bytes are scanned on.
        {"ps: a PES too near the end to be followed", Probe::PS,
         Join({PesPacket(0xE0, 40, true), PesPacket(0xE0, Join({Filler(20), Pack(), Filler(40)})), Filler(32)}), true},
        {"ps: pack headers only", Probe::PS, Join({Pack(), Pack(), Pack(), Filler(40)}), false},
        {"ps: MPEG-1 packs", Probe::PS, Join({SSPack(1), pes40, SSPack(2), pes40, Filler(40)}), false},

        // PES sequence: the first packet, then 16 chained ones.
        {"pes: 16 chained packets", Probe::PES, Repeat(pes40, 17), true},
        {"pes: 15 chained packets", Probe::PES, Repeat(pes40, 16), false},
        {"pes: a padding packet first", Probe::PES, Join({PesPacket(0xBE, 40), Repeat(pes40, 17)}), false},
        {"pes: a length that misses the next packet", Probe::PES, Join({Repeat(pes40, 5), {0xFF}, Repeat(pes40, 12)}),
         false},
        {"pes: 399 start codes passed over", Probe::PES,
         Join({PesPacket(0xE0, 0, true), Repeat(scanCodes, 399), Repeat(PesPacket(0xE0, 40, true), 16)}), true},
        {"pes: 400 start codes passed over", Probe::PES,
         Join({PesPacket(0xE0, 0, true), Repeat(scanCodes, 400), Repeat(PesPacket(0xE0, 40, true), 16)}), false},

        // MPEG-1 system stream.
        {"ss_pack: four packs anywhere", Probe::SSPack,
         Join({Filler(30), SSPack(1), Filler(300), SSPack(2), pes40, SSPack(3), SSPack(4), Filler(40)}), true},
        {"ss_pack: three packs", Probe::SSPack, Join({SSPack(1), SSPack(2), SSPack(3), Filler(40)}), false},
        {"ss_pack: four MPEG-2 packs", Probe::SSPack, Repeat(Join({Pack(), Filler(40)}), 4), false},
        {"ss_packet: a packet and four chained", Probe::SSPacket, Repeat(SSPacket(0xC0, 40), 5), true},
        {"ss_packet: a packet and three chained", Probe::SSPacket, Repeat(SSPacket(0xE0, 40), 4), false},
        {"ss_packet: padding and private packets do not count", Probe::SSPacket,
         Join({SSPacket(0xE0, 40), SSPacket(0xBE, 40), SSPacket(0xC0, 40), SSPacket(0xBD, 40), SSPacket(0xE0, 40),
               SSPacket(0xC0, 40), SSPacket(0xBE, 40)}),
         false},
        {"ss_packet: the fourth audio or video packet", Probe::SSPacket,
         Join({SSPacket(0xE0, 40), SSPacket(0xBE, 40), SSPacket(0xC0, 40), SSPacket(0xBD, 40), SSPacket(0xE0, 40),
               SSPacket(0xC0, 40), SSPacket(0xEF, 40)}),
         true},
        {"ss_packet: an unbounded packet's start codes are passed over", Probe::SSPacket,
         Join({SSPacket(0xE0, 0, true), Repeat(scanCodes, 3), Repeat(SSPacket(0xC0, 40), 4)}), true},
        {"ss_packet: an unbounded packet does not count", Probe::SSPacket,
         Join({Repeat(SSPacket(0xC0, 40), 4), SSPacket(0xE0, 40, true)}), false},
        {"ss_packet: a length that misses the next packet", Probe::SSPacket,
         Join({SSPacket(0xE0, 40), {0xFF}, Repeat(SSPacket(0xC0, 40), 4)}), false},

        // PVA: the first packet, then chained ones. 92-byte packets; 1000 bytes after the last keep the
        // short-buffer rule out of the way.
        {"pva: six chained packets", Probe::PVA,
         Join({Repeat(Join({PVAPacket(1, 80, true), PVAPacket(2, 84)}), 3), PVAPacket(1, 84), Filler(1000)}), true},
        {"pva: five chained packets", Probe::PVA,
         Join({Repeat(Join({PVAPacket(1, 80, true), PVAPacket(2, 84)}), 3), Filler(1000)}), false},
        {"pva: two packets, less than twice the second's size after", Probe::PVA,
         Join({PVAPacket(2, 84), PVAPacket(2, 84), Filler(183)}), true},
        {"pva: two packets, twice the second's size after", Probe::PVA,
         Join({PVAPacket(2, 84), PVAPacket(2, 84), Filler(184)}), false},
        {"pva: a length that misses the next packet", Probe::PVA,
         Join({PVAPacket(1, 80, true), {0xFF}, Repeat(PVAPacket(2, 84), 7)}), false},
    };
    for (const Case& c : cases)
    {
        UINT32 packetSize = 0;
        EXPECT_EQ(RunProbe(c, &packetSize), c.detected) << c.name;
        if (c.probe == Probe::TS && c.detected)
        {
            EXPECT_EQ(packetSize, c.packetSize) << c.name;
        }
    }
}

// A short buffer of clean packets is transport stream when the packets counted and one more cover it, counted in
// packets of the size measured: counted in 188-byte packets, a few 192- or 204-byte ones never would.
TEST(ContainerProbes, ShortBufferIsJudgedInPacketsOfTheMeasuredSize)
{
    struct Short
    {
        UINT32 packetSize;
        size_t packets;
        size_t after; // bytes without a sync byte after the last packet
        bool detected;
    };
    for (const Short& s : {Short{192, 20, 150, true}, Short{192, 20, 191, true}, Short{192, 20, 192, false},
                           Short{204, 12, 150, true}, Short{204, 12, 204, false}, Short{188, 20, 187, true}})
    {
        SCOPED_TRACE(std::to_string(s.packetSize) + " after " + std::to_string(s.after));
        const Bytes bytes = TsWriter(s.packetSize).Packets({0, 0x100, 0x101}, s.packets).Junk(s.after).bytes;
        // Counted in 188-byte packets these would not cover the buffer.
        if (s.packetSize != 188)
        {
            ASSERT_LE((s.packets + 1) * 188, bytes.size());
        }
        SPL_TS::TSStreamDescriptor ts;
        EXPECT_EQ(ts.Detect(bytes.data(), static_cast<UINT32>(bytes.size())), s.detected);
        EXPECT_EQ(ts.GetPacketSize(), s.packetSize);
    }
}

TEST(ContainerProbes, CloneKeepsWhatTheProbeFound)
{
    // The last packet read carries an adaptation field with a PCR of 300 (base 1, extension 0).
    const Bytes pcr = {0x10, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00};
    const Bytes bytes = Join({TsWriter(204).Packets({0, 0x100, 0x101}, 30).bytes,
                              kolbrin_test::ts::Packet(0x200, 9, true, {}, &pcr), Bytes(16, 0x00)});
    SPL_TS::TSStreamDescriptor ts;
    ASSERT_TRUE(ts.Detect(bytes.data(), static_cast<UINT32>(bytes.size())));
    std::unique_ptr<SPL::BaseStreamDescriptor> copy(ts.Clone());
    ts = SPL_TS::TSStreamDescriptor(); // the copy must not lean on the original's records
    const auto* clone = dynamic_cast<const SPL_TS::TSStreamDescriptor*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPacketSize(), 204u);
    const SPL_TS::TSPacketHdr& h = clone->m_TSPacketHdr;
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(h.PID(), 0x200);
    EXPECT_EQ(h.continuity_counter(), 9);
    EXPECT_EQ(h.payload_unit_start_indicator(), 1);
    ASSERT_TRUE(h.HasAdaptationField());
    EXPECT_TRUE(h.GetAdaptationField()->HasPCR());
    EXPECT_EQ(h.GetAdaptationField()->PCR, 300u);
    EXPECT_EQ(h.GetPayloadOffset(), 4 + 1 + pcr.size());

    const Bytes pva = Join({PVAPacket(1, 80, true), PVAPacket(2, 84), Filler(100)});
    SPL_PVA::PVAStreamDescriptor probe;
    ASSERT_TRUE(probe.Detect(pva.data(), static_cast<UINT32>(pva.size())));
    std::unique_ptr<SPL::BaseStreamDescriptor> pvaCopy(probe.Clone());
    const auto* pvaClone = dynamic_cast<const SPL_PVA::PVAStreamDescriptor*>(pvaCopy.get());
    ASSERT_NE(pvaClone, nullptr);
    EXPECT_TRUE(pvaClone->IsDetected());
    EXPECT_EQ(pvaClone->m_PVAHdr.stream_id, 1u);
    EXPECT_EQ(pvaClone->m_PVAHdr.GetTotalSize(), 92u);
    EXPECT_EQ(pvaClone->m_PVAHdr.PTS, 90000u);
}
} // namespace
