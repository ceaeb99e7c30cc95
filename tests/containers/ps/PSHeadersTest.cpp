/*
 * Feeds hand-built bytes to the readers of PES packet, pack and system headers, and to the
 * consumer that turns a start code into an event. Damaged input is typically derived from a good
 * packet, by changing one byte with WithByte or shortening it with Cut, so that a refusal has one
 * cause. Records are often reused after a successful read, because a refused read may have to
 * clear what they held. The consumer test comes last and relies on the same readers: it checks
 * which event is chosen and whether more bytes are needed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PSHdrSysPack.h"
#include "containers/ps/PSPackHeader.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"

namespace
{
using namespace pes_test;
using SPL_PS::PSPesPacket;

// Nine fixed header bytes and a 5-byte PTS make 14, and 40 payload bytes bring the packet to 54.
// The cases patch it by index: byte 3 is the stream id, 6 holds the '10' bits, 7 the PTS_DTS flags
// and 9 to 13 the time stamp.
const Bytes kVideoPTS = Pes{0xE0, Filler(40), 2, 0x1E240}.Build();
// The DTS adds 5 bytes: 19 + 40 = 59. The PTS is the largest 33-bit value and the DTS has bit 32
// alone, so time stamps kept in 32 bits would read 0xFFFFFFFF and 0.
const Bytes kVideoPTSDTS = Pes{0xE0, Filler(40), 3, 0x1FFFFFFFFull, 0x100000000ull}.Build();

TEST(PSPesPacket, ReadsTheHeaderFieldsAsTheSyntaxHasThem)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool strict;
        bool ok;
        // Not the same as ok: padding and the program stream map are read with success and still
        // are not valid.
        bool valid;
        BYTE subStreamId;
        UINT32 headerSize;
        // Comes from PES_packet_length plus the 6 bytes up to its end, not from the buffer:
        // private_stream_2 gives 0x03D4 + 6 = 986 with 37 bytes at hand. An unbounded packet gives
        // 0.
        UINT32 packetSize;
        bool ptsValid;
        ULONGLONG pts;
    };
    // The sub-stream byte is byte 14, right after the header. Cut to 14 bytes the packet is still
    // read, with sub-stream id 0.
    const Bytes ps1 = Pes{0xBD, Join({{0x81}, Filler(20)}), 2, 900}.Build();
    const Bytes padding = Join({{0, 0, 1, 0xBE, 0x00, 0x20}, Bytes(0x20, 0xFF)});
    const Bytes psm = Join({{0, 0, 1, 0xBC, 0x00, 0x0A, 0x80, 0x01, 0x00, 0x00}, Filler(8)});
    const Bytes ps2 = Join({{0, 0, 1, 0xBF, 0x03, 0xD4, 0x01}, Filler(30)});
    // Strict reading refuses the packet for this bit; lenient reading accepts it but reports no
    // PTS.
    const Bytes cleared = WithByte(kVideoPTS, 11, kVideoPTS[11] & 0xFE); // middle PTS marker
    // The top two bits become 00. The markers of the PTS are untouched, so lenient reading keeps
    // the time stamp.
    const Bytes mpeg1Style = WithByte(kVideoPTS, 6, 0x0F);
    const std::vector<Case> cases = {
        {"video with PTS", kVideoPTS, true, true, true, 0, 14, 54, true, 0x1E240},
        {"PTS and DTS keep bit 32", kVideoPTSDTS, true, true, true, 0, 19, 59, true, 0x1FFFFFFFFull},
        {"PTS_DTS_flags 1 reads no time stamp", WithByte(kVideoPTS, 7, 0x40), true, true, true, 0, 14, 54, false,
         0},
        {"cleared PTS marker, strict", cleared, true, false, false, 0, 9, 0, false, 0},
        {"cleared PTS marker, lenient", cleared, false, true, true, 0, 14, 54, false, 0},
        {"no '10' bits, strict", mpeg1Style, true, false, false, 0, 9, 0, false, 0},
        {"no '10' bits, lenient", mpeg1Style, false, true, true, 0, 14, 54, true, 0x1E240},
        {"private_stream_1 takes the first payload byte", ps1, true, true, true, 0x81, 14, static_cast<UINT32>(ps1.size()), true, 900},
        {"private_stream_1 cut after its header", Cut(ps1, 14), true, true, true, 0, 14, static_cast<UINT32>(ps1.size()), true, 900},
        {"private_stream_2 takes byte 6", ps2, true, true, true, 0x01, 6, 986, false, 0},
        {"padding is read but not valid", padding, true, true, false, 0, 6, 38, false, 0},
        {"program stream map is read but not valid", psm, true, true, false, 0, 9, 16, false, 0},
        {"unbounded", Pes{0xE0, Filler(30), 0, 0, 0, 0, true}.Build(), true, true, true, 0, 9, 0, false, 0},
        {"pack start code", PackHeader(1, 0, 1), false, false, false, 0, 9, 0, false, 0},
        {"system start code", SystemHeader({0xE0}), false, false, false, 0, 9, 0, false, 0},
        {"stream_id 0xFF", WithByte(kVideoPTS, 3, 0xFF), false, false, false, 0, 9, 0, false, 0},
        {"video start code", WithByte(kVideoPTS, 3, 0xB3), false, false, false, 0, 9, 0, false, 0},
        {"8 bytes", Cut(kVideoPTS, 8), false, false, false, 0, 9, 0, false, 0},
        {"PTS cut", Cut(kVideoPTS, 13), false, false, false, 0, 9, 0, false, 0},
        {"DTS cut", Cut(kVideoPTSDTS, 18), false, false, false, 0, 9, 0, false, 0},
        {"padding of 8 bytes", Cut(padding, 8), true, false, false, 0, 6, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PSPesPacket h;
        EXPECT_EQ(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size()), c.strict), c.ok);
        EXPECT_EQ(h.IsValid(), c.valid);
        EXPECT_EQ(h.IsPTSValid(), c.ptsValid);
        // The validity flags above must be false after a refusal too; the other columns are
        // compared only after a successful read.
        if (!c.ok)
            continue;
        EXPECT_EQ(h.stream_id, c.bytes[3]);
        EXPECT_EQ(h.sub_stream_id, c.subStreamId);
        EXPECT_EQ(h.GetHeaderSize(), c.headerSize);
        EXPECT_EQ(h.GetPacketSize(), c.packetSize);
        if (c.ptsValid)
        {
            EXPECT_EQ(h.GetPTS(), c.pts);
        }
    }
}

TEST(PSPesPacket, FailedReadLeavesTheRecordReset)
{
    PSPesPacket h;
    ASSERT_TRUE(h.Read(kVideoPTSDTS.data(), static_cast<UINT32>(kVideoPTSDTS.size()), true));
    EXPECT_EQ(PSPesPacket::TimeStamp(h.DTS), 0x100000000ull);
    // Byte 18 ends the DTS and its low bit is a marker. The PTS before it is intact, so the checks
    // below show that neither the earlier packet nor the readable part of this one stays in the
    // record.
    const Bytes bad = WithByte(kVideoPTSDTS, 18, kVideoPTSDTS[18] & 0xFE);
    EXPECT_FALSE(h.Read(bad.data(), static_cast<UINT32>(bad.size()), true));
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.GetPTSDTSFlags(), 0);
    EXPECT_EQ(h.PES_packet_length, 0);
    EXPECT_FALSE(h.IsPTSValid());
}

TEST(PSPackHeader, ReadsMPEG2PacksOnly)
{
    // Each value sets the top bit of its field: bit 32 of the clock base, bit 8 of the extension,
    // bit 21 of the mux rate. The last two alternate ones and zeros, so a shift by one bit shows.
    const ULONGLONG scr = 0x1A2B3C4D5ull;
    const Bytes pack = PackHeader(scr, 0x155, 0x2AAAAA);
    SPL_PS::PSPackHeader h;
    ASSERT_TRUE(h.Read(pack.data(), static_cast<UINT32>(pack.size())));
    EXPECT_EQ(h.system_clock_reference_base, scr);
    EXPECT_EQ(h.system_clock_reference_extension, 0x155);
    EXPECT_EQ(h.program_mux_rate, 0x2AAAAAu);
    EXPECT_TRUE(SPL_PS::PSPackHeader::IsPackHeader(pack.data()));

    // The marker before the extension is not tested.
    const Bytes looseMarker = WithByte(pack, 8, pack[8] & ~0x04);
    EXPECT_TRUE(h.Read(looseMarker.data(), static_cast<UINT32>(looseMarker.size())));
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // Byte 4 starts with 0010 where MPEG-2 has 01. The array has the 14 bytes of an MPEG-2 pack
    // header, so its length is no reason to refuse it.
    const Bytes mpeg1 = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91, 0, 0};
    for (const Case& c : std::vector<Case>{{"MPEG-1 pattern", mpeg1},
                                           {"first clock marker", WithByte(pack, 4, pack[4] & ~0x04)},
                                           {"second clock marker", WithByte(pack, 6, pack[6] & ~0x04)},
                                           {"marker after the extension", WithByte(pack, 9, pack[9] & ~0x01)},
                                           {"markers after the mux rate", WithByte(pack, 12, pack[12] & ~0x01)},
                                           {"cut before the mux rate markers", Cut(pack, 12)}})
    {
        SCOPED_TRACE(c.name);
        // When the loop starts, h still holds the clock base of the last good read, so the 0
        // expected below means that the refusal cleared it.
        EXPECT_FALSE(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size())));
        EXPECT_FALSE(h.IsValid());
        EXPECT_EQ(h.system_clock_reference_base, 0u);
    }
}

TEST(PSHdrSysPack, KeepsTheFirst32StreamIds)
{
    Bytes ids;
    // The ids run from 0xC0 to 0xE7. The last eight do not fit the list and are dropped without
    // failing the read.
    for (int i = 0; i < 40; ++i)
        ids.push_back(static_cast<BYTE>(0xC0 + i));
    const Bytes sys = SystemHeader(ids, 0x3FFFFF);
    SPL_PS::PSHdrSysPack h;
    ASSERT_TRUE(h.Read(sys.data(), static_cast<UINT32>(sys.size())));
    EXPECT_EQ(h.m_bStreamCount, 32);
    EXPECT_EQ(h.stream_list[0], 0xC0);
    EXPECT_EQ(h.stream_list[31], 0xC0 + 31);
    EXPECT_EQ(h.rate_bound, 0x3FFFFFu);
    // The bound counts units of 50 bytes, or 400 bits, per second. Its largest value gives 4194303
    // * 400 = 1677721200, which fits in 32 bits.
    EXPECT_EQ(h.m_dwRate, 0x3FFFFFu * 400);
    EXPECT_EQ(h.audio_bound, 1);
    EXPECT_EQ(h.CSPS_flag, 1);
    EXPECT_EQ(h.fixed_flag, 0);
    EXPECT_EQ(h.video_bound, 1);
    EXPECT_EQ(h.packet_rate_restriction_flag, 1);
}

TEST(PSHdrSysPack, RefusesWhatIsCutOrMalformed)
{
    const Bytes sys = SystemHeader({0xE0, 0xC0, 0xBD});
    SPL_PS::PSHdrSysPack h;
    ASSERT_TRUE(h.Read(sys.data(), static_cast<UINT32>(sys.size())));
    ASSERT_EQ(h.m_bStreamCount, 3);

    // A foreign start code leaves the record as it was.
    const Bytes pack = PackHeader(1, 0, 1);
    EXPECT_FALSE(h.Read(pack.data(), static_cast<UINT32>(pack.size())));
    EXPECT_TRUE(h.IsValid());
    EXPECT_EQ(h.m_bStreamCount, 3);
    EXPECT_FALSE(SPL_PS::PSHdrSysPack::IsCut(pack.data(), static_cast<UINT32>(pack.size())));

    const Bytes cut = Cut(sys, sys.size() - 1);
    // Here the start code matches, so the refusal clears the record.
    EXPECT_FALSE(h.Read(cut.data(), static_cast<UINT32>(cut.size())));
    EXPECT_FALSE(h.IsValid());
    EXPECT_TRUE(SPL_PS::PSHdrSysPack::IsCut(cut.data(), static_cast<UINT32>(cut.size())));
    EXPECT_FALSE(SPL_PS::PSHdrSysPack::IsCut(sys.data(), static_cast<UINT32>(sys.size())));

    // Twelve bytes precede the 3-byte stream entries, so byte 12 is the first id and byte 13
    // begins with the two bits.
    const Bytes badEntry = WithByte(sys, 13, 0x20); // the '11' of the first stream entry
    EXPECT_FALSE(h.Read(badEntry.data(), static_cast<UINT32>(badEntry.size())));
    const Bytes badMarker = WithByte(sys, 6, sys[6] & 0x7F);
    EXPECT_FALSE(h.Read(badMarker.data(), static_cast<UINT32>(badMarker.size())));
}

TEST(PSProgramStreamParserConsumer, ChoosesTheEventOfEachStartCode)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int event; // 0 none, 1 pack, 2 PES, 3 system
        // Tells a header that needs more bytes from a start code that makes no event however many
        // follow.
        bool incomplete;
    };
    const Bytes longHeader = Pes{0xE0, Filler(10), 2, 1, 0, 60}.Build(); // 74 header bytes
    // The header takes 9 + 5 + 30 = 44 bytes, so the sub-stream byte is the 45th.
    const Bytes ps1 = Pes{0xBD, Join({{0x80}, Filler(30)}), 2, 1, 0, 30}.Build();
    const Bytes mpeg1Pack = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91};
    const Bytes sys = SystemHeader({0xE0, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xBD});
    const std::vector<Case> cases = {
        {"MPEG-2 pack", Join({PackHeader(5, 0, 100), Filler(30)}), 1, false},
        {"MPEG-1 pack makes none", Join({mpeg1Pack, Filler(30)}), 0, false},
        {"PES packet", kVideoPTS, 2, false},
        {"system header", Join({sys, Filler(10)}), 3, false},
        {"PES header cut", Cut(longHeader, 60), 0, true},
        {"PES header whole", Cut(longHeader, 74), 2, false},
        {"private_stream_1 without its sub-stream byte", Cut(ps1, 44), 0, true},
        {"private_stream_1 with it", Cut(ps1, 45), 2, false},
        {"system header cut", Cut(sys, 40), 0, true},
        {"sequence header", Join({{0, 0, 1, 0xB3}, Filler(40)}), 0, false},
    };
    // Shared by all cases, so each call must set the incomplete flag anew: the whole PES header
    // follows the cut one.
    SPL_PS::PSProgramStreamParserConsumer consumer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPL::BaseEvent* e = consumer.OnSyntaxUnit(1000, c.bytes.data(), static_cast<UINT32>(c.bytes.size()));
        EXPECT_EQ(consumer.IsIncomplete(), c.incomplete);
        // The events are members of the consumer, so the address tells which one was returned; an
        // unknown one gives -1 and fails.
        const int kind = e == nullptr                                 ? 0
                         : e == &consumer.m_PackHeaderEvent ? 1
                         : e == &consumer.m_PesPacketEvent  ? 2
                         : e == &consumer.m_SysHeaderEvent  ? 3
                                                            : -1;
        EXPECT_EQ(kind, c.event);
        if (e != nullptr)
        {
            EXPECT_EQ(e->m_llPosition, 1000);
            EXPECT_EQ(e->m_pData, c.bytes.data());
            EXPECT_EQ(e->m_dwLength, c.bytes.size());
            EXPECT_EQ(e->m_bDiscontinuity, 0);
        }
        if (kind == 2 && c.bytes[3] == 0xBD)
        {
            EXPECT_EQ(consumer.m_PesPacket.sub_stream_id, 0x80);
        }
    }
}
} // namespace
