/*
 * Runs the dump tool's "ts" mode over generated transport streams and compares its JSON lines with
 * what tshark and ffprobe read from the same files, or with streams built or damaged in the test.
 * Split() divides the parsed lines into packet records and table records, and the comparison
 * helpers turn both sides into the same value or the same text. The table records are pointers
 * into the parsed lines, so a test keeps the vector of lines alive and unchanged as long as it
 * uses them. Tests that need altered data write a copy into the build directory, dump it, and
 * remove it at their end. Where all chunkings are checked, the first dump serves as the reference.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "containers/ts/SLStreamGenerator.h"
#include "containers/ts/TsTestData.h"

namespace kolbrin_test
{
namespace
{
// Every transport stream of the generated set.
std::vector<std::string> TransportStreams()
{
    std::vector<std::string> names;
    // rfind() with position 0 can match at the start only, so it is a prefix test. The M2TS names
    // start with "m2ts_" and need the second condition.
    for (const std::string& name : ReadManifest())
        if (name.rfind("ts_", 0) == 0 || name.find(".m2ts") != std::string::npos)
            names.push_back(name);
    return names;
}

// One dumped packet, filled by position as {pos, pid, cc, pcr}, so the field order matters.
// Equality includes pos: a list from a source without positions must have them filled in before it
// is compared.
struct Packet
{
    long long pos, pid, cc, pcr; // pcr -1 when absent
    bool operator==(const Packet& o) const { return pos == o.pos && pid == o.pid && cc == o.cc && pcr == o.pcr; }
};

// Sorts lines by whether they have a "table" key, keeping their order within each list. It appends
// to the output vectors and clears none, so callers pass empty ones.
void Split(const std::vector<Json>& lines, std::vector<Packet>* packets, std::vector<const Json*>* tables,
           std::vector<long long>* sizes = nullptr)
{
    for (const Json& j : lines)
    {
        if (j.Has("table"))
        {
            // Stores the address of an element of lines. Passing a temporary vector would leave
            // these pointers dangling as soon as the call ends.
            tables->push_back(&j);
            continue;
        }
        packets->push_back({j["pos"].Int(), j["pid"].Int(), j["cc"].Int(), j.Has("pcr") ? j["pcr"].Int() : -1});
        // Table lines add no size, so sizes[i] belongs to packets[i].
        if (sizes != nullptr)
            sizes->push_back(j["size"].Int());
    }
}

// The packet's fields as tshark shows them; it does not show the last packet of a 192-byte file.
std::vector<Packet> TsharkPackets(const std::string& path)
{
    std::vector<Packet> packets;
    // With -T fields tshark prints one line per packet and tabs between the fields, in the order
    // of the -e options. The PID and the PCR are read as hexadecimal, the continuity counter as
    // decimal.
    std::istringstream in(
        RunCommand("tshark -r '" + path + "' -T fields -e mp2t.pid -e mp2t.cc -e mp2t.af.pcr 2>/dev/null"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string pid, cc, pcr;
        std::getline(fields, pid, '\t');
        std::getline(fields, cc, '\t');
        std::getline(fields, pcr, '\t');
        // tshark gives no file position here, so pos is 0 until the caller sets it. An empty PCR
        // column becomes -1, the value Split() uses for a packet without a PCR; a PCR of 0 stays
        // distinct from it.
        packets.push_back({0, std::strtoll(pid.c_str(), nullptr, 16), std::strtoll(cc.c_str(), nullptr, 10),
                           pcr.empty() ? -1 : std::strtoll(pcr.c_str(), nullptr, 16)});
    }
    return packets;
}

// Two hex digits make one byte: "0504" gives 05 04. A single digit left at the end is dropped, and
// an empty string gives an empty vector.
std::vector<std::uint8_t> Bytes(const std::string& hex)
{
    std::vector<std::uint8_t> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return b;
}

// Tags, lengths and registration identifiers of a descriptor loop, as "tag/length[/identifier]" items.
std::string Descriptors(const std::string& hex)
{
    const std::vector<std::uint8_t> b = Bytes(hex);
    std::string out;
    // Each step skips the tag, the length byte and the body. The bytes 05 04 48 44 4D 56 give
    // "5/4/0x48444d56 ", then i is 6 and the loop ends. A length that runs past the data also ends
    // the loop, after its tag and length are printed.
    for (size_t i = 0; i + 2 <= b.size(); i += 2 + b[i + 1])
    {
        char item[48];
        std::snprintf(item, sizeof(item), "%d/%d", b[i], b[i + 1]);
        out += item;
        // Tag 5 is the registration descriptor, whose first four body bytes are the identifier.
        // The last condition keeps the reads inside a truncated loop.
        if (b[i] == 0x05 && b[i + 1] >= 4 && i + 6 <= b.size())
        {
            std::snprintf(item, sizeof(item), "/0x%02x%02x%02x%02x", b[i + 2], b[i + 3], b[i + 4], b[i + 5]);
            out += item;
        }
        out += " ";
    }
    return out;
}

// One line per PMT: program, PCR PID, program-level descriptors, then each stream with its descriptors.
std::set<std::string> OurPMTs(const std::vector<const Json*>& tables)
{
    // A set, because only the distinct PMTs are compared: repetitions collapse and the order in
    // the stream does not count.
    std::set<std::string> pmts;
    for (const Json* t : tables)
    {
        const Json& j = *t;
        if (j["table"].str != "PMT")
            continue;
        // The text must match the one TsharkPMTs() builds character for character, spaces
        // included. Program 1 with PCR PID 256 and one H.264 stream without descriptors reads
        // "program 1 pcr 256 info | pid 256 type 27 ".
        std::string s = "program " + std::to_string(j["program_number"].Int()) + " pcr " +
                        std::to_string(j["pcr_pid"].Int()) + " info " + Descriptors(j["program_info"].str);
        for (const Json& e : j["streams"].items)
        {
            // The PCR PID's own entry is ours; the table has none.
            if (e["stream_type"].Int() == 0)
                continue;
            s += "| pid " + std::to_string(e["pid"].Int()) + " type " + std::to_string(e["stream_type"].Int()) +
                 " " + Descriptors(e["es_info"].str);
        }
        pmts.insert(s);
    }
    return pmts;
}

// The values of one tshark field, whose occurrences tshark joins with commas.
std::vector<long long> FieldValues(const std::string& text)
{
    // Base 0 lets strtoll() take the base from the prefix, as some fields come in hexadecimal and
    // others in decimal: "0x1b,0x0f" gives 27 and 15, "6,10" gives 6 and 10. An empty field gives
    // no values, not a zero.
    std::vector<long long> values;
    std::istringstream in(text);
    for (std::string value; std::getline(in, value, ',');)
        if (!value.empty())
            values.push_back(std::strtoll(value.c_str(), nullptr, 0));
    return values;
}

// The same lines from tshark's fields of every PMT packet. tshark lists the descriptors of the program and of
// every stream in one list, so the loop lengths tell which descriptors belong where.
std::set<std::string> TsharkPMTs(const std::string& path)
{
    std::set<std::string> pmts;
    // The order of the -e options fixes the indexes f[0] to f[8] below; the two must be changed
    // together.
    std::istringstream in(RunCommand("tshark -r '" + path +
                                     "' -Y mpeg_pmt -T fields -E aggregator=, -e mpeg_pmt.pg_num -e mpeg_pmt.pcr_pid "
                                     "-e mpeg_pmt.prog_info_len -e mpeg_pmt.stream.type "
                                     "-e mpeg_pmt.stream.elementary_pid -e mpeg_pmt.stream.es_info_len "
                                     "-e mpeg_descr.tag -e mpeg_descr.len -e mpeg_descr.registration.format_identifier "
                                     "2>/dev/null"));
    for (std::string line; std::getline(in, line);)
    {
        std::vector<std::vector<long long>> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(FieldValues(field));
        // getline() yields nothing for an empty last column, for example when no descriptor is a
        // registration, so the row can be shorter than nine. The resize makes all nine indexes
        // valid, and it must come before the references are taken because it may move the
        // elements.
        f.resize(9);
        const std::vector<long long>& program = f[0];
        const std::vector<long long>& pcr = f[1];
        const std::vector<long long>& infoLength = f[2];
        const std::vector<long long>& type = f[3];
        const std::vector<long long>& pid = f[4];
        const std::vector<long long>& esInfoLength = f[5];
        const std::vector<long long>& tag = f[6];
        const std::vector<long long>& length = f[7];
        const std::vector<long long>& identifier = f[8];
        // The code below reads one program per row and walks the stream lists and the tag and
        // length lists in parallel. A row that breaks this, such as a packet with two PMTs, is
        // reported as a failure and left out, and the other rows are still read.
        if (program.size() != 1 || pcr.size() != 1 || infoLength.size() != 1 || type.size() != pid.size() ||
            type.size() != esInfoLength.size() || tag.size() != length.size())
        {
            ADD_FAILURE() << "unexpected tshark fields: " << line;
            continue;
        }
        // Cursors into the flat descriptor lists, shared by all calls of the lambda for this row.
        // The program's loop must therefore be taken first and the streams' loops after it in
        // table order; another order would give descriptors to the wrong owner.
        size_t next = 0, nextIdentifier = 0;
        // The descriptors that fill a loop of the given length, as "tag/length[/identifier]" items.
        auto loop = [&](long long bytes)
        {
            std::string out;
            // Takes descriptors until the loop's byte count is used up. With a loop length of 10
            // and descriptors of lengths 4 and 2, the count goes 10, 4, 0, and the next call
            // starts at the third descriptor.
            for (; bytes >= 2 && next < tag.size(); ++next)
            {
                out += std::to_string(tag[next]) + "/" + std::to_string(length[next]);
                // Identifiers have a cursor of their own because only registration descriptors
                // have one. The condition on tag and length is the same as in Descriptors().
                if (tag[next] == 0x05 && length[next] >= 4 && nextIdentifier < identifier.size())
                {
                    char id[16];
                    // Eight zero-padded digits give the same text as the four two-digit bytes in
                    // Descriptors().
                    std::snprintf(id, sizeof(id), "/0x%08llx", identifier[nextIdentifier++]);
                    out += id;
                }
                out += " ";
                bytes -= 2 + length[next];
            }
            return out;
        };
        std::string pmt =
            "program " + std::to_string(program[0]) + " pcr " + std::to_string(pcr[0]) + " info " + loop(infoLength[0]);
        for (size_t i = 0; i < type.size(); ++i)
            pmt += "| pid " + std::to_string(pid[i]) + " type " + std::to_string(type[i]) + " " + loop(esInfoLength[i]);
        pmts.insert(pmt);
    }
    return pmts;
}

// Binary mode keeps bytes equal to a newline from being translated on platforms that do so, which
// would shift all later packets.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TEST(DumpTs, PacketsEqualTsharkTheLastOneIncluded)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    const std::vector<std::string> names = TransportStreams();
    if (names.empty())
        GTEST_SKIP() << "no transport streams generated";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const long long fileSize = static_cast<long long>(ReadFile(path).size());
        // An M2TS packet is a transport packet with 4 bytes in front of it, hence 192 instead of
        // 188.
        const long long packetSize = name.find(".m2ts") != std::string::npos ? 192 : 188;
        const std::vector<Json> lines = ParseLines(RunDump({"ts", path}));
        std::vector<Packet> ours;
        std::vector<const Json*> tables;
        std::vector<long long> sizes;
        Split(lines, &ours, &tables, &sizes);
        ASSERT_EQ(static_cast<long long>(ours.size()), fileSize / packetSize);
        // A size reaches from one sync byte to the next, so in M2TS it takes in the 4 bytes in
        // front of the following packet. The last packet has no follower and is checked on its
        // own.
        for (size_t i = 0; i + 1 < sizes.size(); ++i)
            ASSERT_EQ(sizes[i], packetSize) << i;
        // An M2TS file ends 188 bytes after the last sync byte.
        EXPECT_EQ(sizes.back(), 188);
        // Positions name the sync byte, not the start of the 192-byte unit: the first is 0 in a TS
        // file and 4 in M2TS.
        EXPECT_EQ(ours.front().pos, packetSize - 188);

        std::vector<Packet> theirs = TsharkPackets(path);
        // Only our list loses its last entry, after the checks above have covered that packet.
        if (packetSize == 192)
            ours.pop_back();
        // Must stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(ours.size(), theirs.size());
        size_t pcrs = 0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            // Copied so that the comparison covers PID, continuity counter and PCR only; our
            // positions have no counterpart in tshark's output.
            theirs[i].pos = ours[i].pos;
            ASSERT_EQ(ours[i], theirs[i]) << "packet " << i << " at " << ours[i].pos;
            pcrs += ours[i].pcr >= 0;
        }
        // Without this, a stream in which both sides show no PCR would pass and prove nothing
        // about PCR reading.
        EXPECT_GT(pcrs, 10u);
    }
}

// Dumps the same stream with 188-byte and with 204-byte packets. PID, counter and PCR must agree
// packet by packet, while position and size follow the wider packet.
TEST(DumpTs, PacketsOf204BytesAreTheSamePackets)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_ac3_eac3_systemb.ts");
    const std::vector<std::uint8_t> ts = ReadFile(path);
    const std::vector<std::uint8_t> dvb = ts::With204BytePackets(ts);
    const std::string copy = BinaryDir() + "/dump_ts_204.ts";
    WriteFile(copy, dvb);

    std::vector<Packet> original, packets;
    std::vector<const Json*> originalTables, tables;
    const std::vector<Json> originalLines = ParseLines(RunDump({"ts", path}));
    Split(originalLines, &original, &originalTables);
    // Kept as raw lines, because the chunking check below compares against them.
    const std::vector<std::string> reference = RunDump({"ts", copy});
    const std::vector<Json> lines = ParseLines(reference);
    std::vector<long long> sizes;
    Split(lines, &packets, &tables, &sizes);
    ASSERT_EQ(packets.size(), dvb.size() / 204);
    ASSERT_EQ(packets.size(), original.size());
    for (size_t i = 0; i < packets.size(); ++i)
    {
        // Holds for the last packet too, unlike in M2TS: here the extra 16 bytes follow the 188,
        // so they are still in the file after the last one.
        EXPECT_EQ(sizes[i], 204);
        // Moves the expected position to the new spacing: packet 3 starts at 564 in the original
        // and at 612 in the copy.
        original[i].pos = static_cast<long long>(i) * 204;
        ASSERT_EQ(packets[i], original[i]) << i;
    }
    ASSERT_EQ(tables.size(), originalTables.size());
    // Dumps the copy again, so the file may be removed only after this call.
    ExpectSameLinesUnderEveryChunking({"ts", copy}, reference);
    std::remove(copy.c_str());
}

TEST(DumpTs, OneBrokenSyncByteLosesThatPacketOnly)
{
    for (const char* name : {"ts_mpeg2_mp2.ts", "m2ts_h264_lpcm.m2ts"})
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        std::vector<std::uint8_t> data = ReadFile(path);
        const size_t packetSize = std::string(name).find(".m2ts") != std::string::npos ? 192 : 188;
        const size_t lead = packetSize - 188;
        std::vector<Packet> original;
        std::vector<const Json*> tables;
        const std::vector<Json> originalLines = ParseLines(RunDump({"ts", path}));
        Split(originalLines, &original, &tables);

        // Two packets well inside the stream and the one before the last, where a single packet is
        // left to find the sync again. The stream must have more than 1100 packets, or the fixed
        // indexes would write outside the data.
        const std::set<size_t> broken = {700, 1100, original.size() - 2};
        // The sync byte is 0x47, so 0x46 differs in one bit. For packet 700 the offset is 700 *
        // 188 = 131600 in TS and 700 * 192 + 4 = 134404 in M2TS.
        for (size_t k : broken)
            data[k * packetSize + lead] = 0x46;
        const std::string copy = BinaryDir() + "/dump_ts_broken_" + name;
        WriteFile(copy, data);
        std::vector<Packet> expected;
        // The bytes are changed in place and none is removed, so the remaining packets must keep
        // their original positions as well as their fields.
        for (size_t i = 0; i < original.size(); ++i)
            if (broken.count(i) == 0)
                expected.push_back(original[i]);

        const std::vector<std::string> reference = RunDump({"ts", copy});
        std::vector<Packet> packets;
        std::vector<const Json*> brokenTables;
        const std::vector<Json> lines = ParseLines(reference);
        Split(lines, &packets, &brokenTables);
        EXPECT_EQ(packets, expected);
        ExpectSameLinesUnderEveryChunking({"ts", copy}, reference);
        std::remove(copy.c_str());
    }
}

TEST(DumpTs, TablesEqualFfprobeAndTshark)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const std::vector<std::string> names = TransportStreams();
    if (names.empty())
        GTEST_SKIP() << "no transport streams generated";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::vector<Json> lines = ParseLines(RunDump({"ts", path}));
        std::vector<Packet> packets;
        std::vector<const Json*> tables;
        Split(lines, &packets, &tables);

        // Programs: number, PMT PID, PCR PID; and the service names of the SDT.
        std::set<std::string> ours, theirs;
        // Filled from the PAT and the SDT and read when a PMT line arrives. Both tables must be
        // printed before the PMT of their program: operator[] would otherwise supply PID 0 or an
        // empty name, and the row would not match ffprobe's.
        std::map<long long, long long> pmtPid;
        std::map<long long, std::string> serviceName;
        int pats = 0, sdts = 0;
        for (const Json* t : tables)
        {
            const Json& j = *t;
            if (j["table"].str == "PAT")
            {
                ++pats;
                // An entry without a PMT PID is not a program; in a PAT, program number 0 gives
                // the network PID instead.
                for (const Json& p : j["programs"].items)
                    if (p.Has("pmt_pid"))
                        pmtPid[p["program_number"].Int()] = p["pmt_pid"].Int();
            }
            else if (j["table"].str == "SDT")
            {
                ++sdts;
                EXPECT_EQ(j["table_id"].Int(), 0x42);
                for (const Json& s : j["services"].items)
                {
                    // service_descriptor (ETSI EN 300 468 6.2.33): type, provider name, service name.
                    const std::vector<std::uint8_t> d = Bytes(s["descriptors"].str);
                    // Byte 0 is the tag, 1 the length, 2 the service type and 3 the provider's
                    // length. With a provider of 6 characters, the name's length is in byte 10 and
                    // the name starts at byte 11. Each assertion secures the read that follows it,
                    // and the name may end exactly at the end of the descriptor.
                    ASSERT_GE(d.size(), 4u);
                    ASSERT_EQ(d[0], 0x48);
                    const size_t provider = d[3];
                    ASSERT_LT(4 + provider, d.size());
                    const size_t nameLength = d[4 + provider];
                    ASSERT_LE(5 + provider + nameLength, d.size());
                    serviceName[s["service_id"].Int()] =
                        std::string(d.begin() + 5 + static_cast<long>(provider),
                                    d.begin() + 5 + static_cast<long>(provider + nameLength));
                }
            }
            else if (j["table"].str == "PMT")
                ours.insert(std::to_string(j["program_number"].Int()) + "," +
                            std::to_string(pmtPid[j["program_number"].Int()]) + "," +
                            std::to_string(j["pcr_pid"].Int()) + "," + serviceName[j["program_number"].Int()]);
        }
        // Each table repeats throughout the stream, and is printed once while it does not change.
        EXPECT_EQ(pats, 1);
        EXPECT_EQ(sdts, 1);
        // Gives one row per program in the order number, PMT PID, PCR PID, service name, which is
        // the order in which the rows of ours are joined.
        std::istringstream in(RunCommand("ffprobe -v error -show_entries "
                                         "program=program_num,pmt_pid,pcr_pid:program_tags=service_name "
                                         "-of csv=p=0 '" +
                                         path + "'"));
        std::string line;
        while (std::getline(in, line))
        {
            // Removes separators and carriage returns at the end of a row, which are not part of
            // the values. Rows with nothing left are not inserted.
            while (!line.empty() && (line.back() == ',' || line.back() == '\r'))
                line.pop_back();
            if (!line.empty())
                theirs.insert(line);
        }
        EXPECT_EQ(ours, theirs);

        // Stream types, PIDs and descriptors of every PMT version.
        EXPECT_EQ(OurPMTs(tables), TsharkPMTs(path));
    }
}

TEST(DumpTs, AFlippedByteFailsTheCRC)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    std::vector<std::uint8_t> data = ReadFile(path);
    const std::vector<Json> original = ParseLines(RunDump({"ts", path}));
    // Finds the first PMT: once pmt is set, the conditional keeps it. It points into original,
    // which must stay unchanged until the last comparison.
    const Json* pmt = nullptr;
    for (const Json& j : original)
        if (j["table"].str == "PMT")
            pmt = pmt != nullptr ? pmt : &j;
    ASSERT_NE(pmt, nullptr);
    // A byte of the first PMT's ES loop: that section fails, the next repetition is printed in its place.
    const long long first = (*pmt)["pos"].Int();
    // Skips the 4-byte packet header, the pointer_field and 13 section bytes. This needs a packet
    // without an adaptation field, a pointer_field of 0 and no program descriptors; section byte
    // 12 is then the first stream_type and byte 13 the upper part of its PID. For a PMT at 376 the
    // changed byte is 394.
    data[static_cast<size_t>(first) + 4 + 1 + 13] ^= 0x01;
    const std::string copy = BinaryDir() + "/dump_ts_flipped.ts";
    WriteFile(copy, data);
    std::vector<const Json*> pmts;
    const std::vector<Json> lines = ParseLines(RunDump({"ts", copy}));
    for (const Json& j : lines)
        if (j["table"].str == "PMT")
            pmts.push_back(&j);
    // One line proves two things: the damaged section is not printed, and the intact repetitions
    // after it count as one unchanged table.
    ASSERT_EQ(pmts.size(), 1u);
    // A later position shows that the line comes from a repetition, not from the damaged section.
    EXPECT_GT((*pmts[0])["pos"].Int(), first);
    EXPECT_EQ((*pmts[0])["streams"].items.size(), (*pmt)["streams"].items.size());
    EXPECT_EQ((*pmts[0])["pcr_pid"].Int(), (*pmt)["pcr_pid"].Int());
    std::remove(copy.c_str());
}

TEST(DumpTs, NetworkInformationEqualsTshark)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2_nit.ts");
    const std::vector<Json> lines = ParseLines(RunDump({"ts", path}));
    std::vector<std::string> ours;
    for (const Json& j : lines)
    {
        if (j["table"].str != "NIT")
            continue;
        char text[128];
        // Descriptor loops are hex strings in the dump, two digits per byte, so half the string's
        // length is the length in bytes that tshark shows.
        std::snprintf(text, sizeof(text), "0x%04llx\t%lld", j["network_id"].Int(),
                      static_cast<long long>(j["network_descriptors"].str.size() / 2));
        std::string s = text;
        // Appends all values of one transport stream before the next, while tshark groups them by
        // field. The two texts agree for a NIT with one transport stream.
        for (const Json& t : j["transport_streams"].items)
        {
            std::snprintf(text, sizeof(text), "\t0x%04llx\t0x%04llx\t%lld", t["transport_stream_id"].Int(),
                          t["original_network_id"].Int(), static_cast<long long>(t["descriptors"].str.size() / 2));
            s += text;
        }
        ours.push_back(s);
    }
    ASSERT_EQ(ours.size(), 1u);
    // The NIT repeats in the stream, so sort -u reduces tshark's equal lines to one.
    const std::string theirs =
        RunCommand("tshark -r '" + path +
                   "' -Y dvb_nit -T fields -e dvb_nit.sid -e dvb_nit.network_desc_len -e dvb_nit.ts.id "
                   "-e dvb_nit.ts.original_network_id -e dvb_nit.ts.desc_len 2>/dev/null | sort -u");
    // Takes the first line without its newline. If tshark prints nothing, expected is empty and
    // the comparison fails.
    std::string expected = theirs.substr(0, theirs.find('\n'));
    // tshark writes the network descriptors length in decimal and lists each loop's values joined by commas.
    EXPECT_EQ(ours[0], expected);
}

TEST(DumpTs, SectionStartingInTheLastBytesOfAPacket)
{
    // Both programs' PMTs on PID 0x100; the second section starts in the last 1, 2 or 3 bytes of the first
    // packet's payload, so its section_length comes with the next packet.
    namespace t = ts;
    // Each program takes 4 bytes: its number, then three reserved bits and the PID. 0xE100 is
    // therefore PID 0x100, given for programs 1 and 2 alike.
    const t::Bytes pat = t::Section(0x00, 1, {0x00, 0x01, 0xE1, 0x00, 0x00, 0x02, 0xE1, 0x00});
    const t::Bytes second = t::Pmt(2, 0x102, {{0x03, 0x102, {}}});
    for (size_t k : {1u, 2u, 3u})
    {
        SCOPED_TRACE(k);
        // 183 payload bytes after pointer_field: the first PMT takes all but k of them.
        const size_t infoLength = 183 - k - 21;
        // One descriptor pads the PMT to the wanted size; 21 is the rest of the section: 12 bytes
        // up to the descriptors, 5 for the stream entry and 4 for the CRC. With k = 1 the
        // descriptor takes 161 bytes, its length byte is 159, and the section has 182.
        t::Bytes info = {0x99, static_cast<std::uint8_t>(infoLength - 2)};
        info.resize(infoLength, 0x00);
        const t::Bytes first = t::Pmt(1, 0x101, {{0x1B, 0x101, {}}}, info);
        ASSERT_EQ(first.size(), 183 - k);

        t::Bytes payload = {0x00};
        payload.insert(payload.end(), pat.begin(), pat.end());
        t::Bytes file = t::Packet(0x0000, 0, true, payload);
        payload = {0x00};
        payload.insert(payload.end(), first.begin(), first.end());
        payload.insert(payload.end(), second.begin(), second.begin() + static_cast<long>(k));
        // pointer_field, first section and k bytes of the second must fill the payload exactly, or
        // the second section would not be cut at the packet's end. For k = 1 this is 1 + 182 + 1.
        ASSERT_EQ(payload.size(), 184u);
        const t::Bytes start = t::Packet(0x0100, 0, true, payload);
        // No section starts in this packet, so the unit start flag is false and the payload has no
        // pointer_field. The counter follows on from the packet before.
        const t::Bytes rest = t::Packet(0x0100, 1, false, t::Bytes(second.begin() + static_cast<long>(k), second.end()));
        file.insert(file.end(), start.begin(), start.end());
        file.insert(file.end(), rest.begin(), rest.end());
        const std::string copy = BinaryDir() + "/dump_ts_cut_header.ts";
        WriteFile(copy, file);

        std::vector<long long> programs;
        // The parsed lines are a temporary that lives as long as the loop, so the loop copies
        // numbers out and keeps no pointers.
        for (const Json& j : ParseLines(RunDump({"ts", copy, "--chunk", "1"})))
            if (j["table"].str == "PMT")
            {
                programs.push_back(j["program_number"].Int());
                // The second PMT is expected at 376, the packet that completes its header,
                // although its first k bytes are in the packet at 188.
                EXPECT_EQ(j["pos"].Int(), j["program_number"].Int() * 188);
            }
        EXPECT_EQ(programs, (std::vector<long long>{1, 2}));
        std::remove(copy.c_str());
    }
}

TEST(DumpTs, TypeCodesOfTheGeneratedStreams)
{
    // An expected stream entry, looked up by PID in one file. A case holds for all PMT lines of
    // the file that list the PID.
    struct Case
    {
        const char* name;
        long long pid;
        long long stream_type;
        long long es_type;
        bool supported;
    };
    // Stream type 0x06 appears with codes 16, 3 and 23, so the code cannot follow from stream_type
    // alone. Code 0 occurs both with and without support, which is why supported is checked
    // separately.
    const Case cases[] = {
        {"ts_mpeg2_mp2.ts", 256, 0x02, 1, true},
        {"ts_mpeg2_mp2.ts", 257, 0x03, 2, true},
        {"ts_h264_aac.ts", 256, 0x1B, 12, true},
        {"ts_h264_aac.ts", 257, 0x0F, 6, true},
        {"ts_hevc_ac3.ts", 256, 0x24, 14, true},
        {"ts_hevc_ac3.ts", 257, 0x81, 3, true},
        {"ts_h264_eac3.ts", 257, 0x87, 3, true},
        {"ts_h264_aac_latm.ts", 257, 0x11, 7, true},
        {"ts_mpeg2_s302m.ts", 257, 0x06, 16, true},
        {"ts_h264_dts.ts", 257, 0x82, 4, true},
        {"ts_h264_ac3_eac3_systemb.ts", 257, 0x06, 3, true},
        {"ts_h264_ac3_eac3_systemb.ts", 258, 0x06, 3, true},
        {"ts_mpeg4_mp3.ts", 256, 0x10, 0, true},
        {"ts_mpeg2_mp2_dvbsub.ts", 258, 0x06, 23, true},
        {"ts_two_programs.ts", 258, 0x1B, 12, true},
        // The HDMV registration is in program_info only, so the entry does not tell LPCM and is refused (no code).
        {"m2ts_h264_lpcm.m2ts", 4352, 0x80, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pid));
        KOLBRIN_STREAM_OR_SKIP(path, c.name);
        // Without this flag, a PID missing from the PMT would skip all comparisons and the case
        // would pass.
        bool found = false;
        for (const Json& j : ParseLines(RunDump({"ts", path})))
        {
            if (j["table"].str != "PMT")
                continue;
            for (const Json& e : j["streams"].items)
            {
                if (e["pid"].Int() != c.pid)
                    continue;
                found = true;
                EXPECT_EQ(e["stream_type"].Int(), c.stream_type);
                EXPECT_EQ(e["es_type"].Int(), c.es_type);
                EXPECT_EQ(e["supported"].b, c.supported);
            }
        }
        EXPECT_TRUE(found);
    }
}
TEST(DumpTs, ObjectDescriptorsOfAnSLStream)
{
    KOLBRIN_STREAM_OR_SKIP(h264, "h264_baseline.h264");
    KOLBRIN_STREAM_OR_SKIP(aac, "aac_lc_48k_stereo.aac");
    using ts::SLStream;
    // The second resolution also changes the width of the timestamps, from 33 to 32 bits, so both
    // layouts of the SL configuration are read.
    for (UINT32 resolution : {90000u, 1000u})
    {
        SCOPED_TRACE(resolution);
        const SLStream s = ts::MakeSLStream(ReadFile(h264), ReadFile(aac), resolution);
        const std::string copy = BinaryDir() + "/dump_ts_sl.ts";
        WriteFile(copy, s.ts);
        const std::vector<std::string> reference = RunDump({"ts", copy});
        const std::vector<Json> lines = ParseLines(reference);
        // Pointers into lines, which stays in scope until the end of the loop body.
        std::vector<const Json*> iods, ods, pmts;
        for (const Json& j : lines)
        {
            if (j["table"].str == "IOD")
                iods.push_back(&j);
            else if (j["table"].str == "OD")
                ods.push_back(&j);
            else if (j["table"].str == "PMT")
                pmts.push_back(&j);
        }
        // Each repeats every half second and is printed once, right after the table it comes with.
        ASSERT_EQ(pmts.size(), 1u);
        ASSERT_EQ(iods.size(), 1u);
        ASSERT_EQ(ods.size(), 1u);
        const Json& iod = *iods[0];
        // The same position as the PMT shows that the IOD was taken from that table's section.
        EXPECT_EQ(iod["pos"].Int(), (*pmts[0])["pos"].Int());
        EXPECT_EQ(iod["pid"].Int(), SLStream::kPMTPID);
        EXPECT_EQ(iod["program_number"].Int(), SLStream::kProgram);
        EXPECT_EQ(iod["od_id"].Int(), SLStream::kInitialObjectDescriptorID);
        ASSERT_EQ(iod["es"].items.size(), 1u);
        EXPECT_EQ(iod["es"][0]["es_id"].Int(), SLStream::kODESID);
        // In MPEG-4 Systems, stream type 1 is an object descriptor stream: the IOD leads to the
        // stream that carries the OD checked below.
        EXPECT_EQ(iod["es"][0]["decoder_config"]["stream_type"].Int(), 1);
        EXPECT_EQ(iod["es"][0]["sl_config"]["use_au_start"].Int(), 1);

        const Json& od = *ods[0];
        EXPECT_EQ(od["pid"].Int(), SLStream::kODPID);
        // The OD is expected in the third packet of the file, at byte 376.
        EXPECT_EQ(od["pos"].Int(), 2 * 188);
        ASSERT_EQ(od["objects"].items.size(), 1u);
        EXPECT_EQ(od["objects"][0]["od_id"].Int(), SLStream::kObjectDescriptorID);
        const Json& es = od["objects"][0]["es"];
        // Stops the test before es[0] and es[1] are read. The video stream must come first and the
        // audio stream second.
        ASSERT_EQ(es.items.size(), 2u);
        EXPECT_EQ(es[0]["es_id"].Int(), SLStream::kVideoESID);
        const Json& avc = es[0]["decoder_config"]["avc"];
        // The field holds the size less one, so 3 stands for 4-byte NAL unit lengths.
        EXPECT_EQ(avc["length_size_minus_one"].Int(), 3);
        ASSERT_EQ(avc["sps"].items.size(), 1u);
        // The dump prints parameter sets in hexadecimal; they are turned back into bytes and must
        // equal the ones the generator put into the stream.
        EXPECT_EQ(Bytes(avc["sps"][0].str), s.sps);
        ASSERT_EQ(avc["pps"].items.size(), 1u);
        EXPECT_EQ(Bytes(avc["pps"][0].str), s.pps);
        EXPECT_EQ(es[0]["sl_config"]["timestamp_resolution"].Int(), resolution);
        EXPECT_EQ(es[0]["sl_config"]["timestamp_length"].Int(), resolution == 90000 ? 33 : 32);
        EXPECT_EQ(es[1]["es_id"].Int(), SLStream::kAudioESID);
        EXPECT_EQ(es[1]["decoder_config"]["audio"]["sampling_frequency"].Int(), 48000);
        EXPECT_EQ(es[1]["decoder_config"]["audio"]["channel_configuration"].Int(), 2);
        EXPECT_EQ(Bytes(es[1]["decoder_config"]["audio"]["config"].str), s.asc);

        ExpectSameLinesUnderEveryChunking({"ts", copy}, reference);
        std::remove(copy.c_str());
    }
}
} // namespace
} // namespace kolbrin_test
