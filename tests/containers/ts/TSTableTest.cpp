/*
 * Checks the section parsers for PAT, PMT, NIT, SDT and EIT, the assembly of a section from packet
 * pieces that they share, and the CRC check beneath them. Parser tests hand a finished section to
 * Parse(), while assembly tests go through AddAndParse(), whose size argument carries the bytes
 * offered in and the bytes taken out. The builders append a valid CRC_32, and bytes changed
 * afterwards need a new one wherever the refusal must have another cause than the checksum. Table
 * objects are often used for several sections in turn, so that anything left from an earlier one
 * would show.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "containers/ts/CheckCRC32.h"
#include "containers/ts/TSTableEIT.h"
#include "containers/ts/TSTableNIT.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTableSDT.h"
#include "TsTestData.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_TS::CheckCRC32;
using SPL_TS::TSTablePAT;
using SPL_TS::TSTablePMT;

// Hands the section over in one piece, without the assembly in AddAndParse().
bool Parses(SPL_TS::TSTable& table, const Bytes& section)
{
    return table.Parse(section.data(), static_cast<INT32>(section.size()));
}

// Recomputes CRC_32 after a test changed the section.
Bytes Resealed(Bytes section)
{
    // The last 4 bytes are the old CRC_32, so the section must be at least that long.
    section.erase(section.end() - 4, section.end());
    AppendCrc(section);
    return section;
}

Bytes Descriptor(BYTE tag, const std::string& body)
{
    // Tag, length byte, then the body. The length is one byte, so a body may have at most 255
    // bytes. "AC-3" gives 0x05, 0x04 and the four letters, 6 bytes in all.
    Bytes d(2 + body.size());
    d[0] = tag;
    d[1] = static_cast<BYTE>(body.size());
    std::memcpy(d.data() + 2, body.data(), body.size());
    return d;
}

// One stream without descriptors and two with, so that both kinds of entry are covered. With PCR
// PID 0x100, which is that of the first stream, a PMT of these gives exactly three entries.
const std::vector<PmtStream> kStreams = {
    {0x1B, 0x100, {}},
    {0x06, 0x101, Descriptor(0x05, "AC-3")},
    {0x06, 0x102, Descriptor(0x59, "deu\x10\x00\x01\x00\x02")},
};

TEST(CheckCRC32, RemainderOfASectionWithItsCRC)
{
    // The CRC helper of the tests is held against a known check value first, as the sections built
    // here depend on it.
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const BYTE*>(check.data()), check.size()), 0x0376E6E7u); // CRC-32/MPEG-2

    const Bytes pmt = Pmt(1, 0x100, kStreams);
    // Run over a section together with its own CRC_32, the CRC leaves a remainder of 0 if nothing
    // was changed.
    EXPECT_TRUE(CheckCRC32(pmt.data(), static_cast<INT32>(pmt.size())));
    for (size_t i = 0; i < pmt.size(); ++i)
    {
        Bytes flipped = pmt;
        // One bit is changed in each byte in turn, those of CRC_32 included. The size is passed
        // separately, so a change in section_length does not alter the range checked.
        flipped[i] ^= 0x10;
        EXPECT_FALSE(CheckCRC32(flipped.data(), static_cast<INT32>(flipped.size()))) << i;
    }
    EXPECT_FALSE(CheckCRC32(pmt.data(), 0));
}

TEST(TSTable, AssemblesASectionAcrossPacketsAlsoWhenItsHeaderIsCut)
{
    std::vector<PmtStream> many;
    for (WORD i = 0; i < 40; ++i)
        many.push_back({0x06, static_cast<WORD>(0x200 + i), Descriptor(0x0A, "eng\x00")});
    // PCR PID 0x200 is that of the first stream, so no pseudo entry is added and exactly 40
    // entries are expected.
    const Bytes section = Pmt(7, 0x200, many);
    // More than 400 bytes need at least three pieces of up to 184, so some piece neither starts
    // nor ends the section.
    ASSERT_GT(section.size(), 400u);

    // The first piece ends after 1, 2, 3 or 8 bytes of the section: a section starting in the last bytes of a
    // payload takes its section_length from the next packet.
    for (INT32 first : {1, 2, 3, 8, 184})
    {
        SCOPED_TRACE(first);
        TSTablePMT pmt;
        // Goes in as the bytes offered and comes back as the bytes taken. Even a single byte must
        // be taken, though the section's length is still unknown.
        INT32 taken = first;
        EXPECT_FALSE(pmt.AddAndParse(section.data(), &taken, true));
        EXPECT_EQ(taken, first);
        INT32 offset = first;
        bool done = false;
        while (offset < static_cast<INT32>(section.size()))
        {
            // Only the last piece may complete the section; an earlier true would mean that its
            // length was misread.
            ASSERT_FALSE(done);
            INT32 n = std::min<INT32>(184, static_cast<INT32>(section.size()) - offset);
            const INT32 given = n;
            done = pmt.AddAndParse(section.data() + offset, &n, false);
            EXPECT_EQ(n, given);
            offset += n;
        }
        ASSERT_TRUE(done);
        EXPECT_TRUE(pmt.IsValid());
        EXPECT_EQ(pmt.program_number, 7);
        EXPECT_EQ(pmt.GetEntries().size(), 40u);
        // More bytes for a complete section are not taken and complete nothing.
        INT32 more = 10;
        EXPECT_FALSE(pmt.AddAndParse(section.data(), &more, false));
        EXPECT_EQ(more, 0);
    }
}

TEST(TSTable, TakesOnlyASectionThatStarted)
{
    const Bytes section = Pmt(1, 0x100, kStreams);
    TSTablePMT pmt;
    // Nothing has been started, so with a false start flag these bytes continue no section: they
    // are refused and the size comes back as 0.
    INT32 size = 20;
    EXPECT_FALSE(pmt.AddData(section.data(), &size, false));
    EXPECT_EQ(size, 0);

    // A section that fails its parse is dropped, and its continuation with it.
    Bytes bad = section;
    // Byte 14 is the low byte of the first elementary_PID: 8 bytes of header, 4 of PCR_PID and
    // program_info_length, 1 of stream_type, then the PID. section_length stays right, so the
    // section is collected to its end before CRC_32 refuses it.
    bad[14] ^= 1;
    size = 12;
    // False here means incomplete; the changed byte lies beyond these 12.
    EXPECT_FALSE(pmt.AddAndParse(bad.data(), &size, true));
    size = static_cast<INT32>(bad.size()) - 12;
    EXPECT_FALSE(pmt.AddAndParse(bad.data() + 12, &size, false));
    // The bytes of the failed section are no longer offered, and the 5 bytes below find nothing to
    // continue.
    EXPECT_EQ(pmt.GetSection(), nullptr);
    size = 5;
    EXPECT_FALSE(pmt.AddData(bad.data(), &size, false));
}

TEST(TSTable, EverySectionReplacesTheLastWithoutVersionCheck)
{
    TSTablePMT pmt;
    const Bytes shorter = Pmt(1, 0x100, {kStreams[0]});
    const Bytes longer = Pmt(1, 0x100, kStreams);
    // The same section twice stands for a repeat, the longer one makes the table grow and the last
    // makes it shrink. Each is accepted, so an unchanged version does not hold a section back.
    for (const Bytes* s : {&shorter, &shorter, &longer, &shorter})
    {
        INT32 size = static_cast<INT32>(s->size()) + 10; // stuffing after the section is not taken
        Bytes packet = *s;
        packet.resize(packet.size() + 10, 0xFF);
        EXPECT_TRUE(pmt.AddAndParse(packet.data(), &size, true));
        EXPECT_EQ(size, static_cast<INT32>(s->size()));
        // s points at one of the two sections above, so its address tells how many entries to
        // expect.
        EXPECT_EQ(pmt.GetEntries().size(), s == &longer ? 3u : 1u);
    }
    // A copy carries the header and the section bytes.
    const TSTablePMT copy = pmt;
    // The last round took the shorter section, which is why the copy is compared with that one.
    EXPECT_EQ(copy.GetFilled(), pmt.GetFilled());
    EXPECT_EQ(std::memcmp(copy.GetSection(), shorter.data(), shorter.size()), 0);
    EXPECT_EQ(copy.section_length, pmt.section_length);
}

// A repeated table is parsed over the entries of the last one and copied into the storage of the last copy:
// nothing of the earlier section may show through.
TEST(TSTable, ASectionParsedOrCopiedOverAnotherKeepsNothingOfIt)
{
    // Compared with kStreams the descriptors change places: entry 0 gains some and entry 1 loses
    // its own. An entry reused without being reset would show in one of the two.
    const std::vector<PmtStream> swapped = {
        {0x0F, 0x100, Descriptor(0x0A, "eng\x00")},
        {0x1B, 0x101, {}},
    };
    TSTablePMT pmt;
    ASSERT_TRUE(Parses(pmt, Pmt(1, 0x100, kStreams)));
    ASSERT_TRUE(Parses(pmt, Pmt(1, 0x1FF, swapped)));
    // Two streams and the pseudo entry for PCR PID 0x1FF: the same number as before, so the count
    // alone would not reveal stale entries.
    ASSERT_EQ(pmt.GetEntries().size(), 3u);
    for (size_t i = 0; i < swapped.size(); ++i)
    {
        EXPECT_EQ(pmt.GetEntries()[i].stream_type, swapped[i].stream_type) << i;
        EXPECT_EQ(pmt.GetEntries()[i].elementary_PID, swapped[i].pid) << i;
        EXPECT_EQ(pmt.GetEntries()[i].ES_info, swapped[i].es_info) << i;
        EXPECT_EQ(pmt.GetEntries()[i].ES_info_length, swapped[i].es_info.size()) << i;
    }
    // The PCR's pseudo entry takes the place of one with a descriptor loop.
    EXPECT_EQ(pmt.GetEntries()[2].stream_type, 0);
    EXPECT_EQ(pmt.GetEntries()[2].elementary_PID, 0x1FF);
    EXPECT_TRUE(pmt.GetEntries()[2].ES_info.empty());
    // Refused before its loop: no entries at all.
    EXPECT_FALSE(Parses(pmt, Section(0x03, 1, PmtBody(0x100, {}, kStreams))));
    // Unless the refusal clears them, the three entries of the last good parse would still be
    // here.
    EXPECT_TRUE(pmt.GetEntries().empty());

    // Copies: the shorter section over the longer one, then back.
    TSTablePMT longer;
    TSTablePMT shorter;
    const Bytes longSection = Pmt(1, 0x100, kStreams);
    const Bytes shortSection = Pmt(1, 0x100, {kStreams[0]});
    // Collected with AddAndParse(), so that both tables hold section bytes for GetSection() and
    // GetFilled() to show.
    INT32 size = static_cast<INT32>(longSection.size());
    ASSERT_TRUE(longer.AddAndParse(longSection.data(), &size, true));
    size = static_cast<INT32>(shortSection.size());
    ASSERT_TRUE(shorter.AddAndParse(shortSection.data(), &size, true));
    TSTablePMT copy = longer;
    // The copy already holds the longer section. GetFilled() must shrink with the assignment,
    // since comparing only the shorter length would not notice a tail left behind.
    copy = shorter;
    EXPECT_EQ(copy.GetFilled(), static_cast<INT32>(shortSection.size()));
    EXPECT_EQ(std::memcmp(copy.GetSection(), shortSection.data(), shortSection.size()), 0);
    EXPECT_EQ(copy.GetEntries().size(), 1u);
    // The way back makes the copy grow again, and the descriptors of entry 1 must return with it.
    copy = longer;
    EXPECT_EQ(copy.GetFilled(), static_cast<INT32>(longSection.size()));
    EXPECT_EQ(std::memcmp(copy.GetSection(), longSection.data(), longSection.size()), 0);
    EXPECT_EQ(copy.GetEntries()[1].ES_info, kStreams[1].es_info);
    // Assigning an empty table must leave no section at all rather than the bytes held before.
    copy = TSTablePMT();
    EXPECT_EQ(copy.GetSection(), nullptr);
    EXPECT_EQ(copy.GetFilled(), 0);

    // An SI table's entries alike: two services with descriptors, then one without.
    const Bytes service = Descriptor(0x48, "\x01\x03PRV\x04NAME");
    // A service is 5 bytes, namely service_id, a flags byte and two bytes ending in the descriptor
    // length, followed by its descriptors. Here these are 12 bytes, so the length fits into the
    // last byte.
    auto sdtBody = [&service](int services, bool descriptors)
    {
        Bytes b = {0x22, 0x33, 0xFF};
        for (int id = 1; id <= services; ++id)
        {
            const Bytes loop = descriptors ? service : Bytes();
            b.insert(b.end(), {0x00, static_cast<BYTE>(id), 0xFC, 0x00, static_cast<BYTE>(loop.size())});
            b.insert(b.end(), loop.begin(), loop.end());
        }
        return b;
    };
    SPL_TS::TSTableSDT sdt;
    ASSERT_TRUE(Parses(sdt, Section(0x42, 7, sdtBody(2, true))));
    ASSERT_TRUE(Parses(sdt, Section(0x42, 7, sdtBody(1, false))));
    ASSERT_EQ(sdt.GetEntries().size(), 1u);
    EXPECT_TRUE(sdt.GetEntries()[0].m_Descriptors.empty());
    EXPECT_EQ(sdt.GetEntries()[0].m_dwDescriptorsLength, 0u);
    // The body would do for an SDT, but table_id 0x4A is refused, and the entries must be cleared
    // on this path as well.
    EXPECT_FALSE(Parses(sdt, Section(0x4A, 7, sdtBody(2, true))));
    EXPECT_TRUE(sdt.GetEntries().empty());
}

TEST(TSTablePAT, ReadsProgramsAndRefusesAnEmptyLoop)
{
    // A PID is the low 13 bits of its two bytes: 0xE0 0x10 gives 0x10 and 0xF0 0x01 gives 0x1001.
    const Bytes pat = Section(0x00, 0x0001, {0x00, 0x00, 0xE0, 0x10, 0x00, 0x01, 0xF0, 0x00, 0x00, 0x02, 0xF0, 0x01});
    TSTablePAT table;
    ASSERT_TRUE(Parses(table, pat));
    ASSERT_EQ(table.GetEntries().size(), 3u);
    // Program 0, which carries the network PID, is kept as an entry like the others.
    EXPECT_EQ(table.GetEntries()[0].program_number, 0);
    EXPECT_EQ(table.GetEntries()[0].PID, 0x10);
    EXPECT_EQ(table.GetEntries()[2].program_number, 2);
    EXPECT_EQ(table.GetEntries()[2].PID, 0x1001);
    EXPECT_EQ(table.table_id_extension, 1);

    // Table id and CRC_32 are right, so the empty loop is what gets refused. The table was valid
    // from the parse above and must not stay so.
    EXPECT_FALSE(Parses(table, Section(0x00, 1, {})));
    EXPECT_FALSE(table.IsValid());
    // A proper program loop, refused because table_id 0x02 is not that of a PAT.
    EXPECT_FALSE(Parses(table, Section(0x02, 1, {0x00, 0x01, 0xF0, 0x00})));
    Bytes corrupt = pat;
    // Byte 9 is the low byte of the first program_number. The section stays well formed, so CRC_32
    // alone gives the change away.
    corrupt[9] ^= 0x01;
    EXPECT_FALSE(Parses(table, corrupt));
}

TEST(TSTablePMT, ReadsEntriesAndAddsThePCRPID)
{
    TSTablePMT pmt;
    ASSERT_TRUE(Parses(pmt, Pmt(3, 0x100, kStreams, Descriptor(0x05, "HDMV"))));
    EXPECT_EQ(pmt.program_number, 3);
    EXPECT_EQ(pmt.PCR_PID, 0x100);
    // Tag and length byte plus the 4 letters of "HDMV".
    EXPECT_EQ(pmt.program_info_length, 6);
    EXPECT_EQ(std::memcmp(pmt.GetProgramInfo(), "\x05\x04HDMV", 6), 0);
    ASSERT_EQ(pmt.GetEntries().size(), 3u);
    EXPECT_EQ(pmt.GetEntries()[1].stream_type, 0x06);
    EXPECT_EQ(pmt.GetEntries()[1].elementary_PID, 0x101);
    EXPECT_EQ(pmt.GetEntries()[1].ES_info, kStreams[1].es_info);
    EXPECT_EQ(pmt.GetEntries()[1].ES_info_length, 6);

    // The PCR on a PID of its own gets a pseudo entry of stream_type 0.
    ASSERT_TRUE(Parses(pmt, Pmt(3, 0x1FF, kStreams)));
    // Three streams and one for the PCR. The pseudo entry comes last, so the streams keep their
    // positions from the loop.
    ASSERT_EQ(pmt.GetEntries().size(), 4u);
    EXPECT_EQ(pmt.GetEntries()[3].stream_type, 0);
    EXPECT_EQ(pmt.GetEntries()[3].elementary_PID, 0x1FF);
    EXPECT_TRUE(pmt.GetEntries()[3].ES_info.empty());
}

TEST(TSTablePMT, RefusesLoopsThatLeaveTheirBounds)
{
    // program_info claims 6 bytes, of which only 4 precede CRC_32: the ES loop would be -2 bytes long.
    Bytes intoCrc = PmtBody(0x100, Descriptor(0x0A, "de"), {});
    // Body bytes 2 and 3 hold program_info_length in their low 12 bits, so this raises it from 4
    // to 6.
    intoCrc[3] = 0x06;
    // An ES_info that runs 2 bytes into CRC_32.
    Bytes esInfoIntoCrc = PmtBody(0x100, {}, {{0x03, 0x100, Descriptor(0x0A, "deu\x00")}});
    esInfoIntoCrc[8] = 0x08;
    // program_info longer than the section.
    Bytes programInfoBeyond = PmtBody(0x100, {}, {{0x03, 0x100, {}}});
    // The low 12 bits become 0x100: 256 bytes claimed in a section of 21.
    programInfoBeyond[2] = 0xF1;
    programInfoBeyond[3] = 0x00;
    // An ES_info_length past the section.
    Bytes esInfoBeyond = PmtBody(0x100, {}, {{0x03, 0x100, {}}});
    // Without program_info the stream entry starts at body byte 4, with stream_type and two bytes
    // of PID, so ES_info_length is in bytes 7 and 8. It now reads 0x101, which is 257 bytes.
    esInfoBeyond[7] = 0xF1;
    esInfoBeyond[8] = 0x01;

    struct Case
    {
        const char* name;
        Bytes body;
    };
    // Section() computes CRC_32 over the body as changed, so the checksum is right and a refusal
    // must come from the checks on the lengths.
    for (const Case& c : {Case{"program_info into CRC_32", intoCrc}, Case{"ES_info into CRC_32", esInfoIntoCrc},
                          Case{"program_info beyond the section", programInfoBeyond},
                          Case{"ES_info past the section", esInfoBeyond}})
    {
        TSTablePMT pmt;
        EXPECT_FALSE(Parses(pmt, Section(0x02, 1, c.body))) << c.name;
        EXPECT_FALSE(pmt.IsValid()) << c.name;
    }
}

// Each pair in streams is a transport_stream_id and its descriptors; original_network_id is 0x2233
// throughout.
Bytes Nit(BYTE table_id, const Bytes& networkDescriptors, const std::vector<std::pair<WORD, Bytes>>& streams)
{
    Bytes b;
    // The length takes the low 12 bits, below four reserved bits that are set.
    Put16(b, 0xF, static_cast<unsigned>(networkDescriptors.size()), 12);
    b.insert(b.end(), networkDescriptors.begin(), networkDescriptors.end());
    // Built apart from the body because transport_stream_loop_length stands before the loop and
    // must be known first.
    Bytes loop;
    for (const auto& [tsid, descriptors] : streams)
    {
        loop.push_back(static_cast<BYTE>(tsid >> 8));
        loop.push_back(static_cast<BYTE>(tsid));
        loop.push_back(0x22);
        loop.push_back(0x33);
        Put16(loop, 0xF, static_cast<unsigned>(descriptors.size()), 12);
        loop.insert(loop.end(), descriptors.begin(), descriptors.end());
    }
    Put16(b, 0xF, static_cast<unsigned>(loop.size()), 12);
    b.insert(b.end(), loop.begin(), loop.end());
    return Section(table_id, 0x3001, b);
}

TEST(TSTableNIT, ReadsNetworkAndTransportStreams)
{
    const Bytes name = Descriptor(0x40, "kolbrin net");
    const Bytes services = {0x41, 0x03, 0x00, 0x01, 0x01};
    SPL_TS::TSTableNIT nit;
    // Both NIT table ids give the same entries; 0x42, tried after the loop, is refused.
    for (BYTE id : std::initializer_list<BYTE>{0x40, 0x41})
    {
        ASSERT_TRUE(Parses(nit, Nit(id, name, {{1, services}, {2, {}}}))) << int(id);
        EXPECT_EQ(nit.table_id_extension, 0x3001);
        EXPECT_EQ(nit.network_descriptors_length, name.size());
        EXPECT_EQ(std::memcmp(nit.GetNetworkDescriptors(), name.data(), name.size()), 0);
        ASSERT_EQ(nit.GetEntries().size(), 2u);
        EXPECT_EQ(nit.GetEntries()[0].transport_stream_id, 1);
        EXPECT_EQ(nit.GetEntries()[0].original_network_id, 0x2233);
        EXPECT_EQ(nit.GetEntries()[0].m_Descriptors, services);
        EXPECT_EQ(nit.GetEntries()[1].transport_stream_id, 2);
        // An entry without descriptors is kept, with length 0, and does not inherit the 5 bytes of
        // the entry before it.
        EXPECT_EQ(nit.GetEntries()[1].m_dwDescriptorsLength, 0u);
    }
    EXPECT_FALSE(Parses(nit, Nit(0x42, name, {})));

    // network_descriptors_length running into the loop length and CRC_32 (size - 15).
    Bytes intoLoopLength = Nit(0x40, name, {});
    // The section has 29 bytes, 13 of them descriptors, and size - 16 = 13 is the most that leaves
    // room for the loop length and CRC_32. With 14 the second byte of the loop length would be
    // read from CRC_32.
    intoLoopLength[9] = static_cast<BYTE>(intoLoopLength.size() - 15);
    EXPECT_FALSE(Parses(nit, Resealed(intoLoopLength)));
    // A transport_descriptors_length past transport_stream_loop_length, and one past CRC_32.
    Bytes pastLoop = Nit(0x40, {}, {{1, services}, {2, {}}});
    // Without network descriptors the entries start at byte 12, and 12 + 5 is the low byte of the
    // first transport_descriptors_length. The entry would take 6 + 10 = 16 bytes, past the loop of
    // 11 but still before CRC_32, since 17 bytes of entries are present. So a check against the
    // section end alone would let it through.
    pastLoop[12 + 5] = 0x0A; // first entry claims 10 bytes: its loop is 5, the second entry's 6 follow
    pastLoop[11] = 0x0B;     // transport_stream_loop_length 11
    EXPECT_FALSE(Parses(nit, Resealed(pastLoop)));
    Bytes pastCrc = Nit(0x40, {}, {{1, services}});
    // Entry and loop agree here, 6 + 7 = 13 = 0x0D, but only 11 bytes stand before CRC_32. The
    // check against the loop length would pass, and the section end must refuse it.
    pastCrc[12 + 5] = 0x07;
    pastCrc[11] = 0x0D;
    EXPECT_FALSE(Parses(nit, Resealed(pastCrc)));
}

TEST(TSTableSDT, ReadsServicesOfThisAndOtherStreams)
{
    const Bytes service = Descriptor(0x48, "\x01\x03PRV\x04NAME");
    // original_network_id and a reserved byte; the services follow.
    Bytes b = {0x22, 0x33, 0xFF};
    for (WORD id : std::initializer_list<WORD>{1, 2})
    {
        b.push_back(0x00);
        b.push_back(static_cast<BYTE>(id));
        b.push_back(id == 1 ? 0xFD : 0xFC);             // EIT_schedule_flag 0, EIT_present_following_flag 1 for 1
        b.push_back(static_cast<BYTE>(0x80 | 0x10 | 0)); // running_status 4, free_CA_mode 1
        b.push_back(static_cast<BYTE>(service.size()));
        b.insert(b.end(), service.begin(), service.end());
    }
    SPL_TS::TSTableSDT sdt;
    for (BYTE id : std::initializer_list<BYTE>{0x42, 0x46})
    {
        ASSERT_TRUE(Parses(sdt, Section(id, 0x0007, b))) << int(id);
        // The value is not in the body: it is the 0x0007 given to Section() as table_id_extension.
        EXPECT_EQ(sdt.transport_stream_id(), 7);
        EXPECT_EQ(sdt.original_network_id, 0x2233);
        ASSERT_EQ(sdt.GetEntries().size(), 2u);
        EXPECT_EQ(sdt.GetEntries()[0].service_id, 1);
        EXPECT_EQ(sdt.GetEntries()[0].EIT_present_following_flag, 1);
        EXPECT_EQ(sdt.GetEntries()[1].EIT_present_following_flag, 0);
        EXPECT_EQ(sdt.GetEntries()[1].running_status, 4);
        EXPECT_EQ(sdt.GetEntries()[1].free_CA_mode, 1);
        EXPECT_EQ(sdt.GetEntries()[1].m_Descriptors, service);
    }
    // The same body that was accepted twice, so table_id is the reason for the refusal.
    EXPECT_FALSE(Parses(sdt, Section(0x4A, 7, b)));
}

TEST(TSTableEIT, ReadsEvents)
{
    // transport_stream_id 9, original_network_id 0x2233, segment_last_section_number 0 and
    // last_table_id 0x4F; the events follow.
    Bytes b = {0x00, 0x09, 0x22, 0x33, 0x00, 0x4F};
    // 12 bytes: event_id, 5 of start_time, 3 of duration, and two that hold running_status,
    // free_CA_mode and a 12-bit descriptor length. 0x80 in the first of these gives running_status
    // 4 and free_CA_mode 0.
    const Bytes event = {0x12, 0x34, 0xC0, 0x79, 0x12, 0x45, 0x00, 0x01, 0x30, 0x00, 0x80 | 0x00, 0x00};
    b.insert(b.end(), event.begin(), event.end());
    const Bytes name = Descriptor(0x4D, "engX");
    Bytes second = event;
    second[1] = 0x35;
    // 0x30 is 001 for running_status 1, then a set bit for free_CA_mode. The low 4 bits take the
    // upper part of the length, 0 for the 6 bytes of name.
    second[10] = static_cast<BYTE>(0x30 | (name.size() >> 8));
    second[11] = static_cast<BYTE>(name.size());
    b.insert(b.end(), second.begin(), second.end());
    b.insert(b.end(), name.begin(), name.end());
    SPL_TS::TSTableEIT eit;
    // The first and last table ids of the EIT range; 0x70, tried at the end, lies just beyond it.
    for (BYTE id : std::initializer_list<BYTE>{0x4E, 0x6F})
    {
        ASSERT_TRUE(Parses(eit, Section(id, 0x0101, b))) << int(id);
        EXPECT_EQ(eit.service_id(), 0x0101);
        EXPECT_EQ(eit.transport_stream_id, 9);
        EXPECT_EQ(eit.original_network_id, 0x2233);
        EXPECT_EQ(eit.last_table_id, 0x4F);
        // The second event is found only if the first, which has no descriptors, is counted as
        // exactly 12 bytes.
        ASSERT_EQ(eit.GetEntries().size(), 2u);
        EXPECT_EQ(eit.GetEntries()[0].event_id, 0x1234);
        // start_time and duration hold the bytes as sent, highest first, and are not converted to
        // a calendar time or to seconds.
        EXPECT_EQ(eit.GetEntries()[0].start_time, 0xC079124500ULL);
        EXPECT_EQ(eit.GetEntries()[0].duration, 0x013000u);
        EXPECT_EQ(eit.GetEntries()[0].running_status, 4);
        EXPECT_EQ(eit.GetEntries()[1].event_id, 0x1235);
        EXPECT_EQ(eit.GetEntries()[1].running_status, 1);
        EXPECT_EQ(eit.GetEntries()[1].free_CA_mode, 1);
        EXPECT_EQ(eit.GetEntries()[1].m_Descriptors, name);
    }
    EXPECT_FALSE(Parses(eit, Section(0x70, 1, b)));
}
} // namespace
} // namespace kolbrin_test::ts
