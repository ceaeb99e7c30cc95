/*
 * Runs the dump tool's demux command on program, system, PVA and transport streams and holds its
 * JSON lines against what the reference tools or the PVA generator say about the same file. Demux
 * sorts the lines into stream descriptions and units under the stream's text, and the tests build
 * that same text from the reference's ids to pair the two sides. Times are paired by byte
 * position: ExpectPTSOnFirstUnits walks units and packets together, so both must come in file
 * order. The chunking tests skip the parsing and compare raw output lines, because the way the
 * input is cut must not show in the result.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "containers/pva/PVAGenerator.h"
#include "containers/ts/TsTestData.h"
#include "containers/ts/TSToolFacts.h"
#include "support/TestDump.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// The program streams and MPEG-1 system streams of the set.
const char* const kStreams[] = {
    "vob_mpeg2_ac3_lpcm_dvdsub.vob",
    "dvd_mpeg2_ac3_lpcm_dvdsub.vob",
    "vob_mpeg2_dts.vob",
    "vob_mpeg2_lpcm24_96k.vob",
    "vob_mpeg2_lpcm_6ch.vob",
    "vob_mpeg2_lpcm16_stereo.vob",
    "vob_h264_ac3.vob",
    "vob_hevc_mp2.vob",
    "vob_mpeg4_ac3.vob",
    "mpeg1_system.mpg",
    "vcd_pal.mpg",
    "svcd_pal.mpg",
};

// What the container decides for the codec ffprobe names (an E_ESType code or "subpicture"; "" for the DVD
// navigation packets, private_stream_2, which make no stream), and whether the stream gets a carrier-bound parser.
struct Expected
{
    // Compared as text with TypeText's answer. Empty means that the key must be missing from the
    // output, not that its type is blank.
    std::string type;
    // False means that the stream is listed but has no unit lines at all.
    bool parsed;
};
// Read with at(), so a codec without an entry throws and fails the test. A stream added to
// kStreams with a new codec needs its entry here.
const std::map<std::string, Expected> kByCodec = {
    {"mpeg1video", {"1", true}}, {"mpeg2video", {"1", true}},
    {"mp2", {"2", true}},        {"mp3", {"2", true}},
    {"ac3", {"3", true}},        {"dts", {"4", false}},
    {"pcm_dvd", {"22", true}},   {"dvd_subtitle", {"subpicture", false}},
    {"h264", {"12", true}},      {"hevc", {"14", true}},
    {"mpeg4", {"11", true}},     {"dvd_nav_packet", {"", false}},
};

// The key text of the stream ffprobe lists with this id: 0x1SS for a stream_id, 0xSS for a private_stream_1
// sub-stream.
std::string KeyText(const std::string& probeId)
{
    // Base 16 accepts the 0x prefix. "0x1e0" is 480, and 480 - 256 gives "Prog 0, SID 224"; "0x80"
    // is 128, below 0x100, and gives "Prog 0, SID 189, SubSID 128", 189 being 0xBD, the stream_id
    // of private_stream_1.
    const long id = std::strtol(probeId.c_str(), nullptr, 16);
    return id >= 0x100 ? "Prog 0, SID " + std::to_string(id - 0x100) : "Prog 0, SID 189, SubSID " + std::to_string(id);
}

// The tool writes es_type as a number or as a word; both become text here so that one table column
// can hold either.
std::string TypeText(const Json& type)
{
    return type.kind == Json::Kind::String ? type.str : std::to_string(type.Int());
}

// A packet as the container met it: where it starts and its raw 90 kHz PTS, if any.
struct Packet
{
    // Byte offset in the file, on the same scale as a unit's "pos".
    long long position;
    bool hasPTS;
    // Means something only when hasPTS is set; ProbePES leaves 0 otherwise, which is also a valid
    // time.
    long long pts;
};

// One line of the demux output.
struct Output
{
    // A second description with the same text would replace the first here, while the order list
    // would keep both.
    std::map<std::string, Json> streams;
    std::vector<std::string> order;                 // stream texts as listed
    std::map<std::string, std::vector<Json>> units; // by stream text
};

// A line with "es_type" describes a stream and any other line is a unit. A stream without units
// gets no entry in units, and the tests rely on that to tell that a stream was not parsed.
Output Demux(const std::string& path)
{
    Output o;
    for (const Json& line : ParseLines(RunDump({"demux", path, "--units"})))
    {
        if (line.Has("es_type"))
        {
            o.order.push_back(line["stream"].str);
            o.streams[line["stream"].str] = line;
        }
        else
            o.units[line["stream"].str].push_back(line);
    }
    return o;
}

// The PES packets of each stream, unparsed, as ffprobe reads them; by ffprobe's stream index.
std::map<int, std::vector<Packet>> ProbePES(const std::string& path, const std::string& format = "")
{
    std::map<int, std::vector<Packet>> packets;
    // noparse keeps ffprobe from cutting the packets into access units, and nofillin keeps it from
    // computing times that the file does not hold. Without them a packet that has no PTS could
    // show one, and the positions would not be those of the PES packets.
    std::istringstream lines(RunCommand("ffprobe -v error " + format +
                                        " -fflags +noparse+nofillin -show_entries packet=stream_index,pts,pos "
                                        "-of csv=p=0 '" +
                                        path + "'"));
    std::string line;
    while (std::getline(lines, line))
    {
        int index = -1;
        char pts[32] = {};
        long long pos = -1;
        // The time is read as text first because it may be "N/A"; 31 characters leave room for the
        // terminator. A row lacking a field, or with a position that is no number, is dropped.
        if (std::sscanf(line.c_str(), "%d,%31[^,],%lld", &index, pts, &pos) != 3)
            continue;
        const bool has = std::string(pts) != "N/A";
        packets[index].push_back(Packet{pos, has, has ? std::atoll(pts) : 0});
    }
    return packets;
}

// 90 kHz to 100-ns units as the library converts, modulo 2^33.
long long ReferenceTime(long long pts)
{
    // The mask folds times past the 33-bit wrap, and negative ones, into the range a PES header
    // can hold. Multiplying before dividing keeps the precision: 90000 ticks give 90000 * 1000 / 9
    // = 10000000, one second. The largest masked value times 1000 still fits in 64 bits.
    return (pts & ((1ll << 33) - 1)) * 1000 / 9;
}

// Each packet's PTS is on the first "au" unit that starts in it, and on no other unit. Answers how many
// units carry one.
int ExpectPTSOnFirstUnits(const std::vector<Json>& units, const std::vector<Packet>& packets)
{
    // Marks packets whose PTS has been used, so a second access unit starting in the same packet
    // is expected to have none.
    std::vector<bool> given(packets.size(), false);
    // Only moves forward, which is why units and packets must both be in ascending position.
    size_t p = 0;
    int timed = 0;
    for (const Json& u : units)
    {
        const long long pos = u["pos"].Int();
        // Such a unit does not use up the packet's PTS: the next access unit that starts in the
        // packet still has to carry it.
        if (!u["au"].b)
        {
            EXPECT_FALSE(u.Has("pts")) << pos;
            continue;
        }
        // Moves to the last packet starting at or before the unit. With packets at 0, 2048 and
        // 4096, a unit at 2100 belongs to the second and one at 5000 to the third. A packet in
        // which no unit starts is passed over, and its PTS is expected nowhere.
        while (p + 1 < packets.size() && packets[p + 1].position <= pos)
            ++p;
        // The first test covers an empty packet list, the second a unit that lies ahead of the
        // first packet.
        const bool expected = p < packets.size() && packets[p].position <= pos && packets[p].hasPTS && !given[p];
        EXPECT_EQ(u.Has("pts"), expected) << pos;
        if (!expected)
            continue;
        given[p] = true;
        ++timed;
        EXPECT_EQ(u["pts"].Int(), ReferenceTime(packets[p].pts)) << pos;
    }
    // Counts the times that were expected, so a caller can make sure that the comparison was not
    // an empty one.
    return timed;
}

long long AccessUnits(const std::vector<Json>& units)
{
    long long n = 0;
    for (const Json& u : units)
        n += u["au"].b ? 1 : 0;
    return n;
}

TEST(DumpDemux, FindsTheStreamsFfprobeListsWithTheirTypes)
{
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Output o = Demux(path);
        std::set<std::string> expected;
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            SCOPED_TRACE(s.codec_name);
            const std::string key = KeyText(s.id);
            // Navigation packets are looked for under their own key and left out of the expected
            // set, so the set comparison below would catch them too.
            if (kByCodec.at(s.codec_name).type.empty())
            {
                EXPECT_EQ(o.streams.count(key), 0u);
                continue;
            }
            expected.insert(key);
            auto found = o.streams.find(key);
            // Has to be an ASSERT, since the iterator is dereferenced in the lines that follow.
            ASSERT_NE(found, o.streams.end()) << key;
            EXPECT_EQ(TypeText(found->second["es_type"]), kByCodec.at(s.codec_name).type);
            EXPECT_EQ(found->second["pid"].Int(), 0);
            EXPECT_TRUE(found->second["detect"].kind == Json::Kind::Object);
        }
        // Padding is neither listed by ffprobe nor given a stream.
        EXPECT_EQ(std::set<std::string>(o.order.begin(), o.order.end()), expected);
        // Key order: by stream_id, then sub-stream id.
        for (size_t i = 1; i < o.order.size(); ++i)
        {
            const Json& a = o.streams.at(o.order[i - 1]);
            const Json& b = o.streams.at(o.order[i]);
            // The ids are compared as text, which matches numeric order only while they are
            // written with equal width. Strictly less also rules out the same pair being listed
            // twice.
            EXPECT_LT(std::make_pair(a["stream_id"].str, a["sub_id"].str),
                      std::make_pair(b["stream_id"].str, b["sub_id"].str));
        }
    }
}

TEST(DumpDemux, ParsedStreamsDeliverFfprobesAccessUnitsWithThePacketTimes)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Output o = Demux(path);
        std::map<int, long long> accessUnits;
        for (const ProbePacket& p : ReadProbePackets(path))
            ++accessUnits[p.stream_index];
        // The counts and the times come from two readings of the file, joined by ffprobe's stream
        // index. The access units alone would not tell which PES packet a time was written in.
        const std::map<int, std::vector<Packet>> pes = ProbePES(path);
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            SCOPED_TRACE(s.codec_name);
            const auto units = o.units.find(KeyText(s.id));
            if (!kByCodec.at(s.codec_name).parsed)
            {
                EXPECT_EQ(units, o.units.end());
                continue;
            }
            ASSERT_NE(units, o.units.end());
            // The subscript gives 0 for a stream without packets, so that case shows up as a plain
            // mismatch.
            EXPECT_EQ(AccessUnits(units->second), accessUnits[s.index]);
            EXPECT_GT(ExpectPTSOnFirstUnits(units->second, pes.at(s.index)), 0);
        }
    }
}

TEST(DumpDemux, OutputIsTheSameWhateverTheChunking)
{
    for (const char* name : {"dvd_mpeg2_ac3_lpcm_dvdsub.vob", "vob_h264_ac3.vob", "mpeg1_system.mpg"})
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        std::vector<std::string> reference;
        for (const auto& chunking : Chunkings())
        {
            std::vector<std::string> args = {"demux", path, "--units"};
            args.insert(args.end(), chunking.begin(), chunking.end());
            // Starts at a value that neither check below accepts, so a status that was not filled
            // in fails.
            int status = -1;
            const std::vector<std::string> lines = RunDump(args, &status);
            // The containers run under the plain processor only.
            if (chunking.front() == "--inplace")
            {
                EXPECT_EQ(status, 2);
                continue;
            }
            EXPECT_EQ(status, 0);
            // The first chunking that is accepted sets the lines the later ones must repeat. The
            // size check after the loop keeps empty outputs from agreeing with each other.
            if (reference.empty())
                reference = lines;
            else
                EXPECT_EQ(lines, reference) << chunking.back();
        }
        EXPECT_GT(reference.size(), 100u);
    }
}

TEST(DumpDemux, GeneratedPVAFiles)
{
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    TempDir dir("demux-pva");
    // The same video is cut into large and into small pieces, which moves the packet borders
    // relative to the access units.
    for (std::size_t piece : {PVAGenerator::MAX_LENGTH - 4, std::size_t{1000}})
    {
        SCOPED_TRACE(piece);
        PVAGenerator::Options options;
        options.videoPiece = piece;
        const PVAGenerator pva(ReadFile(video), ReadFile(audio), options);
        const std::string path = (dir / "generated.pva").string();
        ASSERT_TRUE(pva.Write(path));
        const Output o = Demux(path);
        ASSERT_EQ(o.order, (std::vector<std::string>{"Prog 0, SID 1", "Prog 0, SID 2"}));
        EXPECT_EQ(o.streams.at("Prog 0, SID 1")["es_type"].Int(), 1);
        EXPECT_EQ(o.streams.at("Prog 0, SID 2")["es_type"].Int(), 2);
        EXPECT_EQ(o.streams.at("Prog 0, SID 1")["detect"]["width"].Int(), 320);

        std::map<int, long long> accessUnits;
        std::istringstream lines(
            RunCommand("ffprobe -v error -f pva -show_entries packet=stream_index -of csv=p=0 '" + path + "'"));
        std::string line;
        while (std::getline(lines, line))
            ++accessUnits[std::atoi(line.c_str())];
        // The PVA stream ids 1 and 2 are ffprobe's stream indexes 0 and 1, hence the id - 1 below.
        for (int id : {1, 2})
        {
            SCOPED_TRACE(id);
            const std::vector<Json>& units = o.units.at("Prog 0, SID " + std::to_string(id));
            EXPECT_EQ(AccessUnits(units), accessUnits[id - 1]);
            std::vector<Packet> packets;
            // Positions and times come from the generator, which knows what it wrote, and not from
            // a second reader.
            for (const PVAGenerator::Packet& p : pva.Packets())
                if (p.streamId == id)
                    packets.push_back(Packet{static_cast<long long>(p.position), p.hasPTS, p.pts});
            // Stricter than the "more than 0" of the other tests: the count must equal the number
            // of times written for this stream, so each of them has to reach a unit.
            EXPECT_EQ(ExpectPTSOnFirstUnits(units, packets),
                      static_cast<int>(pva.PTSOf(static_cast<std::uint8_t>(id)).size()));
        }

        std::vector<std::string> reference;
        for (const auto& chunking : Chunkings())
        {
            if (chunking.front() == "--inplace")
                continue;
            std::vector<std::string> args = {"demux", path, "--units"};
            args.insert(args.end(), chunking.begin(), chunking.end());
            const std::vector<std::string> out = RunDump(args);
            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ(out, reference) << chunking.back();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Transport streams

using ts::GeneratedTransportStreams;

// At least two upper-case digits, the form of the tool's "stream_id" text: 224 gives "0xE0".
std::string HexId(int id)
{
    char text[8];
    std::snprintf(text, sizeof(text), "0x%02X", id);
    return text;
}

TEST(DumpDemux, TransportStreamsGiveTheStreamsFfprobeListsByPID)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const std::string& name : GeneratedTransportStreams())
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Output o = Demux(path);
        std::vector<std::string> expected;
        for (const ts::ToolStream& s : ts::FactsOf(path).streams)
        {
            SCOPED_TRACE(s.codec);
            // Unlike kByCodec, this table may lack a codec: the container is then expected to make
            // no stream for it.
            const auto type = TransportTypes().find(s.codec);
            const std::string key = "Prog " + std::to_string(s.program) + ", PID " + std::to_string(s.pid);
            if (type == TransportTypes().end())
            {
                EXPECT_EQ(o.streams.count(key), 0u);
                continue;
            }
            // Keeps the order of the facts, since the comparison at the end checks the sequence
            // and not just the set.
            expected.push_back(key);
            auto found = o.streams.find(key);
            ASSERT_NE(found, o.streams.end()) << key;
            EXPECT_EQ(TypeText(found->second["es_type"]), type->second.type);
            EXPECT_EQ(found->second["pid"].Int(), s.pid);
            // The stream_id of the PES packet that made the stream.
            ASSERT_FALSE(s.dissected.empty());
            EXPECT_EQ(found->second["stream_id"].str, HexId(s.dissected.front().streamId));
            EXPECT_TRUE(found->second["detect"].kind == Json::Kind::Object);
        }
        // One program per PID here: PID order.
        EXPECT_EQ(o.order, expected);
    }
}

TEST(DumpDemux, TransportStreamsDeliverFfprobesAccessUnitsWithThePESTimes)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const std::string& name : GeneratedTransportStreams())
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Output o = Demux(path);
        for (const ts::ToolStream& s : ts::FactsOf(path).streams)
        {
            SCOPED_TRACE(s.codec);
            const auto type = TransportTypes().find(s.codec);
            const auto units = o.units.find("Prog " + std::to_string(s.program) + ", PID " + std::to_string(s.pid));
            // A codec that is not in the table and one that is listed without a parser look the
            // same here: neither has units.
            if (type == TransportTypes().end() || !type->second.parsed)
            {
                EXPECT_EQ(units, o.units.end());
                continue;
            }
            ASSERT_NE(units, o.units.end());
            EXPECT_EQ(AccessUnits(units->second), s.accessUnits);
            // Brought into the form that ExpectPTSOnFirstUnits takes, so transport streams are
            // held to the same rule as program streams.
            std::vector<Packet> pes;
            for (const ts::ProbedPES& p : s.pes)
                pes.push_back(Packet{p.pos, p.hasPTS, p.pts});
            EXPECT_GT(ExpectPTSOnFirstUnits(units->second, pes), 0);
        }
    }
}

TEST(DumpDemux, TransportStreamOutputIsTheSameWhateverTheChunking)
{
    const std::vector<std::string> names = GeneratedTransportStreams();
    // Without this an empty list would pass with nothing compared.
    if (names.empty())
        GTEST_SKIP() << "no transport streams generated";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::vector<std::string> reference = RunDump({"demux", path, "--units", "--chunk", "0"});
        EXPECT_GT(reference.size(), 100u);
        ExpectSameLinesUnderEveryChunking({"demux", path, "--units"}, reference, name + " ", false);
        // Starts as success, so the check for 2 fails unless the run really reports the refusal of
        // in-place processing.
        int status = 0;
        RunDump({"demux", path, "--inplace"}, &status);
        EXPECT_EQ(status, 2);
    }
}

// A broadcaster's PES_packet_length of 2 in front of a 14-byte header: too short for the header, so the packet is
// read as if its length were 0, which is what ffmpeg writes and what ffprobe reads such a packet as. The first
// and the second PES packet of the video PID rewritten so give the lines of the file as written.
TEST(DumpDemux, TransportPESLengthShorterThanItsHeaderIsReadAsUnbounded)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac.ts");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    std::vector<std::uint8_t> ts = ReadFile(path);
    int rewritten = 0;
    // A trailing piece shorter than 188 bytes is left alone, and the search ends after two hits.
    for (size_t at = 0; at + 188 <= ts.size() && rewritten < 2; at += 188)
    {
        std::uint8_t* p = ts.data() + at;
        // The PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 and 0x00 give 0x100.
        const unsigned pid = ((p[1] & 0x1Fu) << 8) | p[2];
        // Bit 0x40 is payload_unit_start_indicator. Only a packet with it set begins with a PES
        // header; in the others the write below would hit video data.
        if (p[0] != 0x47 || pid != 0x100 || (p[1] & 0x40) == 0)
            continue;
        // ISO/IEC 13818-1 2.4.3.2: an adaptation field (control 2 or 3) comes first, its length byte included.
        const size_t payload = (p[3] & 0x20) != 0 ? 5u + p[4] : 4u;
        // At byte 4 without an adaptation field. With one whose length byte is 7, it is at 5 + 7 =
        // 12.
        std::uint8_t* pes = p + payload;
        ASSERT_EQ(pes[3], 0xE0);
        ASSERT_EQ(pes[4], 0);
        ASSERT_EQ(pes[5], 0) << "ffmpeg writes video PES packets unbounded";
        // Byte 8 is the length of the optional header fields, and 5 is the size of a PTS. The
        // header therefore takes at least 14 bytes, while a length of 2 counts from byte 6 and
        // ends after byte 7, inside the header.
        ASSERT_GE(9 + pes[8], 9 + 5) << "a header longer than 8 bytes";
        // The high length byte was checked to be 0, so this makes the 16-bit length 2.
        pes[5] = 2;
        ++rewritten;
    }
    // Fewer hits would leave the comparisons below with less than the case they are meant to
    // cover.
    ASSERT_EQ(rewritten, 2);
    TempDir dir("short-pes-length");
    const std::string copy = (dir / "short_length.ts").string();
    AppendToFile(copy, ts);

    // ffmpeg takes both files for the same stream.
    const auto copied = [](const std::string& file)
    { return RunCommand("ffmpeg -v error -i '" + file + "' -map 0:0 -c copy -f data - | md5sum"); };
    // Checks the premise first: the elementary data of the first stream has the same digest
    // whichever file it is copied from.
    EXPECT_EQ(copied(copy), copied(path));

    const std::vector<std::string> reference = RunDump({"demux", path, "--units", "--chunk", "0"});
    ASSERT_GT(reference.size(), 100u);
    ExpectSameLinesUnderEveryChunking({"demux", copy, "--units"}, reference, "", false);
    // The rewriting changes bytes in place and moves none, so the lines can be compared whole,
    // positions included.
    EXPECT_EQ(RunDump({"demux", copy, "--units", "--chunk", "0"}), reference);
}

// Packets of 204 bytes (16 parity bytes behind each 188) hold the same streams and units, at their own places.
TEST(DumpDemux, TransportStreamIn204BytePackets)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_ac3_eac3_systemb.ts");
    const std::vector<std::uint8_t> ts = ReadFile(path);
    const std::vector<std::uint8_t> dvb = ts::With204BytePackets(ts);
    TempDir dir("demux-204");
    const std::string copy = (dir / "dvb.ts").string();
    AppendToFile(copy, dvb);

    const Output original = Demux(path);
    const Output o = Demux(copy);
    // Equal lists also make sure that each key has its description in both outputs before at() is
    // called.
    ASSERT_EQ(o.order, original.order);
    for (const std::string& key : o.order)
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(o.streams.at(key)["es_type"].Int(), original.streams.at(key)["es_type"].Int());
        const std::vector<Json>& units = o.units.at(key);
        const std::vector<Json>& before = original.units.at(key);
        // Stops the test on a difference, because the loop indexes both lists by one counter.
        ASSERT_EQ(units.size(), before.size());
        for (size_t i = 0; i < units.size(); ++i)
        {
            // Position p of a 188-byte packet stream is packet p / 188, byte p % 188 of it.
            const long long pos = before[i]["pos"].Int();
            // Position 400 is byte 24 of packet 2, since 400 = 2 * 188 + 24. In the longer packets
            // that byte is at 2 * 204 + 24 = 432.
            EXPECT_EQ(units[i]["pos"].Int(), pos / 188 * 204 + pos % 188) << i;
            EXPECT_EQ(units[i]["unit"].str, before[i]["unit"].str) << i;
            EXPECT_EQ(units[i]["pts"].Int(), before[i]["pts"].Int()) << i;
        }
    }
}
} // namespace
} // namespace kolbrin_test
