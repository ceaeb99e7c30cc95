/*
 * Feeds hand-built packets and stream files to a table supervisor and compares what its hooks and
 * getters report with the tables expected. A recording subclass notes the hook calls, while small
 * builders make sections of chosen size and cut them at packet borders. Cases with PMTs on PID
 * 0x100 feed a PAT on PID 0 first, because that PID counts as a table PID only once a PAT lists
 * it. Two cases hold the result against tshark's reading of the same stream.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TsPacketFeed.h"
#include "TsTestData.h"
#include "containers/ts/TSTableSupervisor.h"
#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_TS::TSTableSupervisor;

// Records what the hooks were told.
class Recorder : public TSTableSupervisor
{
public:
    // The base handler runs first, so the list noted is the table as the base leaves it. A call
    // appends the programs of the whole table at that moment, not just those of the section that
    // arrived.
    void OnPAT(SPL_TS::TSTablePAT& pat) override
    {
        TSTableSupervisor::OnPAT(pat);
        std::vector<WORD> programs;
        for (const auto& e : pat.GetEntries())
            programs.push_back(e.program_number);
        pats.push_back(programs);
    }
    // Repeats are noted too: the same section twice in one packet gives 2, 2.
    void OnPMT(SPL_TS::TSTablePMT& pmt) override
    {
        TSTableSupervisor::OnPMT(pmt);
        pmts.push_back(pmt.program_number);
    }
    // These three count and leave the base handler out. The supervisor keeps the SDT all the same,
    // as the checks on GetSDT() show.
    void OnNIT(SPL_TS::TSTableNIT&) override { ++nits; }
    void OnSDT(SPL_TS::TSTableSDT&) override { ++sdts; }
    void OnEIT(SPL_TS::TSTableEIT&) override { ++eits; }

    // One list for each PAT hook call, oldest first, so back() is the latest state of the table.
    std::vector<std::vector<WORD>> pats;
    std::vector<WORD> pmts;
    int nits = 0, sdts = 0, eits = 0;
};

// Takes the half-open range [from, to), which must lie within b because nothing is checked here.
// Slice(a, 0, 183) and Slice(a, 183, 300) together give a 300-byte section back.
Bytes Slice(const Bytes& b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// A payload that starts a section: pointer_field, the bytes it counts, then what follows.
Bytes Start(const Bytes& finishing, const Bytes& rest)
{
    // pointer_field is one byte, so finishing may have at most 255 bytes. With nothing to finish
    // it is 0 and the new section follows directly. It uses one of the 184 payload bytes, which is
    // why first pieces in these tests are 183 bytes long.
    Bytes p = {static_cast<BYTE>(finishing.size())};
    p.insert(p.end(), finishing.begin(), finishing.end());
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

// number and last become section_number and last_section_number, by which one PAT is spread over
// several sections.
Bytes PatSection(const std::vector<std::pair<WORD, WORD>>& programs, BYTE version = 0, BYTE number = 0, BYTE last = 0,
                 WORD tsid = 1)
{
    Bytes s = Section(0x00, tsid, PatBody(programs), version);
    s[6] = number;
    s[7] = last;
    // The two bytes just changed lie under the CRC, so the old CRC_32 is cut off and a new one
    // computed over the final bytes.
    s.erase(s.end() - 4, s.end());
    AppendCrc(s);
    return s;
}

// A PMT of the program with a program_info of filler bytes, so that its size can be chosen.
Bytes SizedPmt(WORD program, size_t size)
{
    // 21 bytes are fixed: 8 of section header, 2 of PCR_PID, 2 of program_info_length, 5 for one
    // stream entry without descriptors and 4 of CRC_32. A 60-byte section thus gets 39 bytes of
    // program_info. The subtraction is unsigned, so size must be at least 21.
    const size_t info = size - 21;
    Bytes d = {0x99, static_cast<BYTE>(info - 2)};
    d.resize(info, 0x5A);
    Bytes s = Pmt(program, 0x200 + program, {{0x1B, static_cast<WORD>(0x200 + program), {}}}, d);
    // The packet cuts in the tests rest on exact sizes, so a wrong count is reported here first.
    EXPECT_EQ(s.size(), size);
    return s;
}

// All three programs name PID 0x100, so PMTs of different programs can follow one another on a
// single PID and be told apart by program number.
const Bytes kPat = PatSection({{1, 0x100}, {2, 0x100}, {3, 0x100}});

// Feeds the PAT first when asked, then the packets of the case.
std::vector<WORD> PmtsOf(const std::vector<Bytes>& packets, bool withPat = true)
{
    // A fresh supervisor for each call, so that no half-collected section passes from one case to
    // the next.
    Recorder r;
    if (withPat)
        FeedPackets(r, Packet(0x0000, 0, true, Start({}, kPat)));
    FeedPackets(r, Join(packets));
    return r.pmts;
}

TEST(TSTableSupervisor, CollectsSectionsAcrossAndWithinPackets)
{
    // 183 payload bytes remain after pointer_field and 184 in a packet without one. So 300 bytes
    // divide into 183 + 117, and 450 into 183 + 184 + 83, which gives the cuts at 183 and 367.
    const Bytes a = SizedPmt(1, 300); // two packets
    const Bytes b = SizedPmt(2, 60);
    const Bytes c = SizedPmt(3, 450); // three packets
    // The 117 bytes that end a, one 0xFF and a whole section make 178 bytes. Used as finishing
    // bytes they give pointer_field 178, so the section in progress ends before the place pointed
    // to, and b behind the 0xFF must not be read.
    const Bytes stuffedAfterA = Join({Slice(a, 183, 300), {0xFF}, b});
    struct Case
    {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<WORD> programs;
    };
    // After a loss in the middle of c, 183 + 83 = 266 bytes cannot complete its 450; the repeat
    // from the beginning gives the single 3. Where the packet after the loss has a start flag, its
    // first 83 bytes are dropped and the section behind them still gives 2.
    const std::vector<Case> cases = {
        {"a section split over two packets",
         {Packet(0x100, 0, true, Start({}, Slice(a, 0, 183))), Packet(0x100, 1, false, Slice(a, 183, 300))},
         {1}},
        {"two sections in one packet", {Packet(0x100, 0, true, Start({}, Join({b, b})))}, {2, 2}},
        {"pointer_field ends the last section, the next starts in the same packet",
         {Packet(0x100, 0, true, Start({}, Slice(a, 0, 183))), Packet(0x100, 1, true, Start(Slice(a, 183, 300), b))},
         {1, 2}},
        {"0xFF after a section is stuffing up to the packet end",
         {Packet(0x100, 0, true, Start({}, Join({b, {0xFF}, b})))},
         {2}},
        {"a continuation of a section that never started is not taken",
         {Packet(0x100, 0, false, Slice(a, 183, 300)), Packet(0x100, 1, true, Start(Slice(a, 183, 300), b))},
         {2}},
        {"a packet lost in a section: the next section start is read afresh",
         {Packet(0x100, 0, true, Start({}, Slice(c, 0, 183))), Packet(0x100, 2, false, Slice(c, 367, 450)),
          Packet(0x100, 3, true, Start({}, Slice(c, 0, 183))), Packet(0x100, 4, false, Slice(c, 183, 367)),
          Packet(0x100, 5, false, Slice(c, 367, 450))},
         {3}},
        {"a packet lost in a section: pointer_field bytes that do not end it are dropped, the new section kept",
         {Packet(0x100, 0, true, Start({}, Slice(c, 0, 183))), Packet(0x100, 2, true, Start(Slice(c, 367, 450), b))},
         {2}},
        {"the stuffing test holds after a continuation too",
         {Packet(0x100, 0, true, Start({}, Slice(a, 0, 183))), Packet(0x100, 1, true, Start(stuffedAfterA, {}))},
         {1}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(PmtsOf(test.packets), test.programs) << test.name;
}

TEST(TSTableSupervisor, CompletesASectionHeaderCutByThePacketEnd)
{
    const Bytes b = SizedPmt(2, 60);
    // section_length ends in the third byte of a section, so with 1 or 2 bytes the size of the
    // section is not known yet.
    for (size_t k : {1u, 2u})
    {
        SCOPED_TRACE(k);
        // A further section after a complete one starts in the last k bytes of the payload.
        const Bytes first = SizedPmt(1, 183 - k);
        // For k = 1, 182 bytes of the first section and 1 byte of the second fill the 183 bytes
        // after pointer_field. The other 59 bytes come in a packet without a start flag.
        EXPECT_EQ(PmtsOf({Packet(0x100, 0, true, Start({}, Join({first, Slice(b, 0, k)}))),
                          Packet(0x100, 1, false, Slice(b, k, b.size()))}),
                  (std::vector<WORD>{1, 2}));

        // The section that pointer_field places in the packet starts in its last k bytes.
        const Bytes longer = SizedPmt(1, 183 + 183 - k);
        // longer gives 183 bytes to the first packet and 183 - k to the second. There
        // pointer_field, the end of longer and k bytes of the next section make exactly 184.
        Recorder r;
        FeedPackets(r, Packet(0x0000, 0, true, Start({}, kPat)));
        FeedPackets(r, Packet(0x100, 0, true, Start({}, Slice(longer, 0, 183))));
        const Bytes cut = Packet(0x100, 1, true, Start(Slice(longer, 183, longer.size()), Slice(b, 0, k)));
        // This packet goes to ProcessPacket() directly, to see its two output arguments besides
        // the answer.
        SPL_TS::TSPacketHdr hdr;
        ASSERT_TRUE(hdr.Read(cut.data(), 188));
        SPL::BaseEventParser<SPL_TS::TSPacketHdr> event(&hdr);
        event.Set(0, cut.data(), 188, 0);
        // Will point into the packet passed in, not to a copy, so cut must outlive its use.
        const BYTE* section = nullptr;
        INT32 size = 0;
        // True because the section of program 1 ends here, although the one behind it is still
        // incomplete.
        EXPECT_TRUE(r.ProcessPacket(event, &section, &size));
        // The section's bytes in this packet are all that is known of it: nothing beyond the payload is read.
        EXPECT_EQ(section, cut.data() + 188 - k);
        EXPECT_EQ(size, static_cast<INT32>(k));
        FeedPackets(r, Packet(0x100, 2, false, Slice(b, k, b.size())));
        EXPECT_EQ(r.pmts, (std::vector<WORD>{1, 2}));
    }
}

TEST(TSTableSupervisor, RefusesAPointerFieldThatLeavesThePayload)
{
    const Bytes a = SizedPmt(1, 300);
    // Counted in the packet, the new section would start at 4 + 1 + pointer: 183 gives 188, just
    // the end, and 184 gives 189.
    for (INT32 pointer : {183, 184, 255})
    {
        SCOPED_TRACE(pointer);
        Recorder r;
        FeedPackets(r, Packet(0x0000, 0, true, Start({}, kPat)));
        // Leaves a section in progress that has 183 of its 300 bytes.
        FeedPackets(r, Packet(0x100, 0, true, Start({}, Slice(a, 0, 183))));
        // A full payload of 184 bytes: pointer_field 183 gives every byte after it to the section in progress;
        // 184 or more would start a section beyond the packet.
        Bytes payload = {static_cast<BYTE>(pointer)};
        payload.insert(payload.end(), a.begin() + 183, a.end());
        Bytes p = Packet(0x100, 1, true, payload);
        SPL_TS::TSPacketHdr hdr;
        ASSERT_TRUE(hdr.Read(p.data(), 188));
        SPL::BaseEventParser<SPL_TS::TSPacketHdr> event(&hdr);
        event.Set(0, p.data(), 188, 0);
        const BYTE* section = nullptr;
        // Starts at -1, so the 0 expected in both branches must have been written by the call.
        INT32 size = -1;
        const bool done = r.ProcessPacket(event, &section, &size);
        if (pointer == 183)
        {
            // The section takes the 117 bytes it lacks; no section starts after them.
            EXPECT_TRUE(done);
            EXPECT_EQ(section, p.data() + 188);
            EXPECT_EQ(size, 0);
            EXPECT_EQ(r.pmts, std::vector<WORD>{1});
        }
        else
        {
            // The 117 missing bytes are in the packet, yet the open section does not get them: a
            // pointer_field out of range refuses the packet as a whole.
            EXPECT_FALSE(done);
            EXPECT_EQ(section, nullptr);
            EXPECT_EQ(size, 0);
            EXPECT_TRUE(r.pmts.empty());
        }
    }

    // The start flag with an adaptation field that fills the packet: no payload, no pointer_field.
    Recorder r;
    FeedPackets(r, Packet(0x0000, 0, true, Start({}, kPat)));
    // With the 4 header bytes and the adaptation_field_length byte these 183 bytes make 188. The
    // first is the flags byte, zero for no optional fields, and the rest is stuffing.
    Bytes af(183, 0xFF);
    af[0] = 0x00;
    const std::vector<bool> answers = FeedPackets(r, Packet(0x100, 0, true, {}, &af));
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(TSTableSupervisor, TakesTablePIDsByTheRulesOfEachRange)
{
    Recorder r;
    // Puts the bare question for a PID. The packet has neither start flag nor payload and is not
    // passed on to ProcessPacket().
    auto isTable = [&r](WORD pid)
    {
        const Bytes p = Packet(pid, 0, false, {});
        SPL_TS::TSPacketHdr hdr;
        hdr.Read(p.data(), 188);
        SPL::BaseEventParser<SPL_TS::TSPacketHdr> event(&hdr);
        event.Set(0, p.data(), 188, 0);
        return r.IsTablePID(event);
    };
    // Before a PAT only the fixed PIDs carry tables.
    for (WORD pid : std::initializer_list<WORD>{0x0000, 0x0010, 0x0011, 0x0012, 0x1FC8, 0x1FCF})
        EXPECT_TRUE(isTable(pid)) << pid;
    // 0x1FC7 and 0x1FD0 are the neighbours of the range 0x1FC8 to 0x1FCF, so both of its ends are
    // tested.
    for (WORD pid : std::initializer_list<WORD>{0x0013, 0x0100, 0x1FC7, 0x1FD0, 0x1FFF})
        EXPECT_FALSE(isTable(pid)) << pid;
    // No packet has been processed so far: asking about the PID was enough to enter it.
    EXPECT_EQ(r.GetTablePIDKinds().count(0x1FC8), 1u);
    EXPECT_EQ(r.GetTablePIDKinds().at(0x1FC8).kind, TSTableSupervisor::kKindPMT);

    // A PAT that keeps arriving adds only the PIDs it lists; the network PID counts as one of them.
    const Bytes pat = PatSection({{0, 0x0010}, {1, 0x100}, {2, 0x101}});
    for (BYTE cc = 0; cc < 3; ++cc)
        FeedPackets(r, Packet(0x0000, cc, true, Start({}, pat)));
    ASSERT_EQ(r.pats.size(), 3u);
    // The five are 0x1FC8 and 0x1FCF from the questions above, and 0x0010, 0x100 and 0x101 from
    // the PAT.
    EXPECT_EQ(r.GetTablePIDKinds().size(), 5u);
    EXPECT_TRUE(isTable(0x100));
    EXPECT_TRUE(isTable(0x101));
    EXPECT_FALSE(isTable(0x102));
}

TEST(TSTableSupervisor, KeepsTheDVBTablesOfEachDVBPID)
{
    // The NIT has both its loops empty, the SDTs have no services and the EIT has no events, which
    // is enough to be accepted.
    const Bytes nit = Section(0x40, 0x3001, {0xF0, 0x00, 0xF0, 0x00});
    const Bytes sdt = Section(0x42, 7, {0x22, 0x33, 0xFF});
    const Bytes otherSdt = Section(0x46, 8, {0x22, 0x33, 0xFF});
    const Bytes eit = Section(0x4E, 0x0101, {0x00, 0x09, 0x22, 0x33, 0x00, 0x4E});
    const Bytes bat = Section(0x4A, 1, {0xF0, 0x00, 0xF0, 0x00});
    // 6 bytes in all: section_length is 3, and there is no CRC_32. The table behind it is found
    // only if exactly these 6 bytes are passed over.
    const Bytes st = {0x72, 0x70, 0x03, 0xFF, 0xFF, 0xFF};
    struct Case
    {
        const char* name;
        WORD pid;
        Bytes sections;
        int nits, sdts, eits;
        // Whether the table makes the supervisor take the stream as not DVB. A BAT or a stuffing
        // table does not, while an SDT on the NIT PID does.
        bool notDVB;
    };
    const std::vector<Case> cases = {
        {"NIT", 0x0010, nit, 1, 0, 0, false},
        {"SDT of this and of another stream", 0x0011, Join({sdt, otherSdt}), 0, 2, 0, false},
        {"EIT", 0x0012, eit, 0, 0, 1, false},
        {"a BAT is passed over, the SDT behind it kept", 0x0011, Join({bat, sdt}), 0, 1, 0, false},
        {"stuffing tables are passed over on every DVB PID", 0x0010, Join({st, nit}), 1, 0, 0, false},
        {"stuffing table on the SDT PID", 0x0011, Join({st, sdt}), 0, 1, 0, false},
        {"stuffing table on the EIT PID", 0x0012, Join({st, eit}), 0, 0, 1, false},
        {"an SDT on the NIT PID", 0x0010, sdt, 0, 0, 0, true},
        {"a table foreign to DVB on the SDT PID", 0x0011, Pmt(1, 0x100, {}), 0, 0, 0, true},
        {"a NIT on the EIT PID", 0x0012, nit, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The finding behind IsNotDVB() lasts for later packets, so each case needs its own
        // recorder.
        Recorder r;
        const std::vector<bool> answers = FeedPackets(r, Packet(c.pid, 0, true, Start({}, c.sections)));
        EXPECT_EQ(r.nits, c.nits);
        EXPECT_EQ(r.sdts, c.sdts);
        EXPECT_EQ(r.eits, c.eits);
        EXPECT_EQ(r.IsNotDVB(), c.notDVB);
        // The answer for a packet is true when at least one of its tables was kept; tables passed
        // over do not count.
        EXPECT_EQ(answers[0], c.nits + c.sdts + c.eits > 0);
        EXPECT_EQ(r.GetSDT().IsValid(), c.sdts > 0);
    }

    // Once the PIDs are found not to be DVB they carry no tables, unless the PAT lists them.
    Recorder r;
    // A single PMT on the SDT PID settles it, and the good SDT that follows on the same PID is not
    // counted any more.
    FeedPackets(r, Packet(0x0011, 0, true, Start({}, Pmt(1, 0x100, {}))));
    ASSERT_TRUE(r.IsNotDVB());
    FeedPackets(r, Packet(0x0011, 1, true, Start({}, sdt)));
    EXPECT_EQ(r.sdts, 0);
    // Program 1 now has its PMT on 0x0012, otherwise the EIT PID: the PAT's listing prevails over
    // the finding.
    FeedPackets(r, Packet(0x0000, 0, true, Start({}, PatSection({{1, 0x0012}}))));
    FeedPackets(r, Packet(0x0012, 0, true, Start({}, Pmt(1, 0x100, {}))));
    EXPECT_EQ(r.pmts, std::vector<WORD>{1});
}

TEST(TSTableSupervisor, KeepsTheProgramsOfEverySectionOfAPAT)
{
    Recorder r;
    // All packets carry continuity counter 0 and still take effect one after the other.
    auto feed = [&r](const Bytes& section) { FeedPackets(r, Packet(0x0000, 0, true, Start({}, section))); };
    // Version 4, section 0 of 0 to 1; the next call brings section 1 of the same version.
    feed(PatSection({{1, 0x100}, {2, 0x101}}, 4, 0, 1));
    feed(PatSection({{3, 0x102}}, 4, 1, 1));
    EXPECT_EQ(r.pats.back(), (std::vector<WORD>{1, 2, 3}));
    // A section sent again replaces its own programs only.
    feed(PatSection({{1, 0x100}}, 4, 0, 1));
    // Program 2 is gone because section 0 now lists program 1 alone, while program 3 from section
    // 1 stays.
    EXPECT_EQ(r.pats.back(), (std::vector<WORD>{1, 3}));
    ASSERT_EQ(r.GetPAT().GetEntries().size(), 2u);
    EXPECT_EQ(r.GetPAT().GetEntries()[1].PID, 0x102);
    // A new version, or another transport stream, starts over.
    feed(PatSection({{5, 0x105}}, 5, 1, 1));
    EXPECT_EQ(r.pats.back(), (std::vector<WORD>{5}));
    // The version is still 5 but the tsid is 2. If the version alone were compared, program 5 of
    // section 1 would remain beside 6.
    feed(PatSection({{6, 0x106}}, 5, 0, 1, 2));
    EXPECT_EQ(r.pats.back(), (std::vector<WORD>{6}));
    EXPECT_EQ(r.GetPAT().GetEntries().size(), 1u);
    // Every PID a section listed stays a table PID.
    for (WORD pid : std::initializer_list<WORD>{0x100, 0x101, 0x102, 0x105, 0x106})
        EXPECT_EQ(r.GetTablePIDKinds().count(pid), 1u) << pid;
}

TEST(TSTableSupervisor, FindsTheProgramOfAPIDInThePMTs)
{
    Recorder r;
    FeedPackets(r, Packet(0x0000, 0, true, Start({}, PatSection({{1, 0x100}, {2, 0x101}}))));
    FeedPackets(r, Packet(0x100, 0, true, Start({}, Pmt(1, 0x1FF, {{0x1B, 0x200, {0x0A, 0x02, 0x65, 0x6E}}}))));
    FeedPackets(r, Packet(0x101, 0, true, Start({}, Pmt(2, 0x300, {{0x03, 0x300, {}}, {0x1B, 0x200, {}}}))));
    // 0x200 is in both PMTs and the answer is program 1. The 4 descriptor bytes checked below come
    // from program 1 too, as the entry of program 2 has none.
    EXPECT_EQ(r.FindProgramByPID(0x200), 1);
    // The PCR PID belongs to its program though no stream is carried on it.
    EXPECT_EQ(r.FindProgramByPID(0x1FF), 1);
    EXPECT_EQ(r.FindProgramByPID(0x300), 2);
    // 0 means that no program was found; in a PAT this number marks the network PID, so no real
    // program has it.
    EXPECT_EQ(r.FindProgramByPID(0x400), 0);
    ASSERT_NE(r.FindESEntry(0x200), nullptr);
    EXPECT_EQ(r.FindESEntry(0x200)->ES_info.size(), 4u);
    EXPECT_EQ(r.FindESEntry(0x400), nullptr);
    EXPECT_EQ(r.GetTablePIDKinds().at(0x100).count, 1u);
    EXPECT_EQ(r.GetPMTs().size(), 2u);
}

// tshark's count of PMT packets per PID and the PMT PIDs of the PAT.
std::map<long long, unsigned> TsharkPmtCounts(const std::string& path)
{
    std::map<long long, unsigned> counts;
    // The path stands in single quotes for the shell and must contain none itself. Error output is
    // discarded, so a failing tshark shows as an empty map.
    std::istringstream in(RunCommand("tshark -r '" + path + "' -Y mpeg_pmt -T fields -e mp2t.pid 2>/dev/null"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            ++counts[std::strtoll(line.c_str(), nullptr, 16)];
    return counts;
}

TEST(TSTableSupervisor, CollectsTheTablesOfTheTwoProgramStreamAsTsharkSeesThem)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_two_programs.ts");
    Recorder r;
    FeedPackets(r, ReadFile(path));
    const std::map<long long, unsigned> theirs = TsharkPmtCounts(path);
    // Without this, an empty answer from tshark would match an empty result of ours.
    ASSERT_EQ(theirs.size(), 2u);
    std::map<long long, unsigned> ours;
    for (const auto& [pid, kind] : r.GetTablePIDKinds())
    {
        EXPECT_EQ(kind.kind, TSTableSupervisor::kKindPMT) << pid;
        ours[pid] = kind.count;
    }
    // Whole maps are compared, so a PID present on one side only fails just as a different count
    // does.
    EXPECT_EQ(ours, theirs);

    // The PAT's programs are tshark's, and both PMTs and the SDT are kept.
    std::istringstream pat(RunCommand("tshark -r '" + path +
                                      "' -Y mpeg_pat -T fields -e mpeg_pat.prog_num -e mpeg_pat.prog_map_pid "
                                      "2>/dev/null | sort -u"));
    // tshark puts a tab between fields and commas between the values of one field. sort -u folds
    // repeated PATs into one line, and the first line is compared.
    std::string expected;
    std::getline(pat, expected);
    std::string programs, pids;
    for (const auto& e : r.GetPAT().GetEntries())
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%s0x%04x", programs.empty() ? "" : ",", e.program_number);
        programs += text;
        std::snprintf(text, sizeof(text), "%s0x%04x", pids.empty() ? "" : ",", e.PID);
        pids += text;
    }
    EXPECT_EQ(programs + "\t" + pids, expected);
    EXPECT_EQ(r.GetPMTs().size(), 2u);
    for (const auto& [program, pmt] : r.GetPMTs())
        EXPECT_EQ(r.FindProgramByPID(pmt->PCR_PID), program);
    EXPECT_TRUE(r.GetSDT().IsValid());
    EXPECT_EQ(r.GetSDT().GetEntries().size(), 2u);
    EXPECT_EQ(r.sdts, std::atoi(RunCommand("tshark -r '" + path + "' -Y dvb_sdt 2>/dev/null | wc -l").c_str()));
}

TEST(TSTableSupervisor, CollectsAPMTOnPID0x1FC8WithoutAnyPAT)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2_pmt1fc8.ts");
    const Bytes file = ReadFile(path);
    // Copies the stream without the packets of PID 0; the PID is the low 5 bits of the second
    // header byte followed by the third byte.
    Bytes noPat;
    for (size_t at = 0; at + 188 <= file.size(); at += 188)
        if (((file[at + 1] & 0x1F) << 8 | file[at + 2]) != 0)
            noPat.insert(noPat.end(), file.begin() + long(at), file.begin() + long(at) + 188);
    // Makes sure that something was taken out, or the test would show nothing about a missing PAT.
    ASSERT_LT(noPat.size(), file.size());
    Recorder r;
    FeedPackets(r, noPat);
    EXPECT_TRUE(r.pats.empty());
    EXPECT_FALSE(r.GetPAT().IsValid());
    // tshark still reads the original file with its PAT, so its count is what the supervisor must
    // reach without one.
    const std::map<long long, unsigned> theirs = TsharkPmtCounts(path);
    ASSERT_EQ(theirs.count(0x1FC8), 1u);
    ASSERT_EQ(r.GetTablePIDKinds().count(0x1FC8), 1u);
    EXPECT_EQ(r.GetTablePIDKinds().at(0x1FC8).count, theirs.at(0x1FC8));
    ASSERT_EQ(r.GetPMTs().size(), 1u);
    EXPECT_EQ(r.GetPMTs().begin()->second->GetEntries().size(), 2u);
}
} // namespace
} // namespace kolbrin_test::ts
