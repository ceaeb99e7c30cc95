/*
 * Runs the dump tool's "detect" command on program, system and transport streams and holds its
 * answers against ffprobe's. For program streams, an ffprobe stream id is turned into the
 * command's stream and sub-stream arguments, and the codec name selects the expected type from a
 * table; transport streams are addressed by PID and use a table from the transport facts header.
 * The tool answers in JSON lines: the first holds the decision under "detect", and with --units
 * one line per parsed unit follows, where "au" marks those that count as access units. The last
 * tests of each kind fix exact values for single files, including hints that override the
 * container and argument sets that are refused with status 2.
 */
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "containers/ts/TSToolFacts.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// The program streams and MPEG-1 system streams of the set.
const char* const kStreams[] = {
    "vob_mpeg2_ac3_lpcm_dvdsub.vob", "dvd_mpeg2_ac3_lpcm_dvdsub.vob", "vob_mpeg2_dts.vob",
    "vob_mpeg2_lpcm24_96k.vob",      "vob_mpeg2_lpcm_6ch.vob",        "vob_mpeg2_lpcm16_stereo.vob",
    "vob_h264_ac3.vob",              "vob_hevc_mp2.vob",              "vob_mpeg4_ac3.vob",
    "mpeg1_system.mpg",              "vcd_pal.mpg",                   "svcd_pal.mpg",
};

// The type detection decides for what ffprobe names: an E_ESType code, or "subpicture"; and whether the
// stream gets a carrier-bound parser.
struct Expected
{
    // Kept as text so that numeric codes and "subpicture" can be compared in one way, through
    // TypeText.
    std::string type;
    bool parsed;
};

// Every codec ffprobe names in kStreams needs an entry: the type test asserts on a missing one,
// and the unit tests that use at() would throw. Several codecs may share a code, as mpeg1video and
// mpeg2video do with 1.
const std::map<std::string, Expected> kByCodec = {
    {"mpeg1video", {"1", true}}, {"mpeg2video", {"1", true}},       {"mp2", {"2", true}},
    {"mp3", {"2", true}},        {"ac3", {"3", true}},              {"dts", {"4", false}},
    {"pcm_dvd", {"22", true}},   {"dvd_subtitle", {"subpicture", false}}, {"h264", {"12", true}},
    {"hevc", {"14", true}},      {"mpeg4", {"11", true}},           {"dvd_nav_packet", {"9", false}},
};

// ffprobe's id of a program-stream stream: 0x1SS for a stream_id, 0xSS for a private_stream_1 sub-stream.
struct StreamIds
{
    std::string streamId;
    std::string subId; // empty unless private_stream_1
};

// Splits ffprobe's id at 0x100. "0x1e0" is 480, less 256 gives 224, so the result is stream id
// "0xE0" with no sub-id; "0x80" is below 256, so it becomes stream id "0xBD" with sub-id "0x80".
StreamIds IdsOf(const std::string& probeId)
{
    const long id = std::strtol(probeId.c_str(), nullptr, 16);
    char text[24];
    if (id >= 0x100)
    {
        // The upper-case, two-digit form matters beyond the command line: the sub-ids made here
        // are later compared as strings with the "sub_id" values the tool prints.
        std::snprintf(text, sizeof(text), "0x%02lX", id - 0x100);
        return {text, ""};
    }
    std::snprintf(text, sizeof(text), "0x%02lX", id);
    return {"0xBD", text};
}

// Leaves --sub-id out when there is none, so an ordinary stream is addressed by its stream id
// alone. Callers append further options such as --units to the result.
std::vector<std::string> DetectArgs(const std::string& path, const StreamIds& ids)
{
    std::vector<std::string> args = {"detect", path, "--stream-id", ids.streamId};
    if (!ids.subId.empty())
        args.insert(args.end(), {"--sub-id", ids.subId});
    return args;
}

// Brings both JSON forms of "es_type" to text: the string "subpicture" passes through, the number
// 3 becomes "3".
std::string TypeText(const Json& type)
{
    return type.kind == Json::Kind::String ? type.str : std::to_string(type.Int());
}

// Checks each stream on its own first, collecting the sub-ids on the way, then asks for 0xBD
// without a sub-id and expects exactly the collected set back.
TEST(DumpDetect, DecidesTheTypesFfprobeNames)
{
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        std::set<std::string> subIds;
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            SCOPED_TRACE(s.codec_name + " " + s.id);
            auto expected = kByCodec.find(s.codec_name);
            // Has to be fatal, because the iterator is dereferenced below.
            ASSERT_NE(expected, kByCodec.end());
            const StreamIds ids = IdsOf(s.id);
            if (!ids.subId.empty())
                subIds.insert(ids.subId);
            // Starts at a value that is not success, so the check passes only if the run has
            // stored 0.
            int status = -1;
            const std::vector<Json> lines = ParseLines(RunDump(DetectArgs(path, ids), &status));
            ASSERT_EQ(status, 0);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(TypeText(lines[0]["detect"]["es_type"]), expected->second.type);
        }
        // A file without private_stream_1 sub-streams has nothing to split, so the 0xBD run is
        // left out.
        if (subIds.empty())
            continue;
        // private_stream_1 as a whole splits into the sub-streams ffprobe lists.
        const std::vector<Json> lines = ParseLines(RunDump({"detect", path, "--stream-id", "0xBD"}));
        ASSERT_EQ(lines.size(), 1u);
        const Json& detect = lines[0]["detect"];
        EXPECT_EQ(detect["es_type"].Int(), 8);
        EXPECT_EQ(detect["requested"].Int(), 8);
        std::set<std::string> split;
        for (const Json& sub : detect["sub_streams"].items)
            split.insert(sub["sub_id"].str);
        // Compared as sets, so the order in which the tool lists the sub-streams does not matter.
        EXPECT_EQ(split, subIds);
    }
}

TEST(DumpDetect, ParsedStreamsDeliverAnAccessUnitPerFfprobePacket)
{
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        // Packets counted per ffprobe stream index; a stream without packets reads as 0 through
        // operator[].
        std::map<int, long long> packets;
        for (const ProbePacket& p : ReadProbePackets(path))
            ++packets[p.stream_index];
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            if (!kByCodec.at(s.codec_name).parsed)
                continue;
            SCOPED_TRACE(s.codec_name + " " + s.id);
            std::vector<std::string> args = DetectArgs(path, IdsOf(s.id));
            args.push_back("--units");
            const std::vector<Json> lines = ParseLines(RunDump(args));
            ASSERT_FALSE(lines.empty());
            long long units = 0;
            for (size_t i = 1; i < lines.size(); ++i)
                units += lines[i]["au"].b ? 1 : 0;
            EXPECT_EQ(units, packets[s.index]);
            // Without this, a stream with no packets and no units would pass as 0 equal to 0.
            EXPECT_GT(units, 0);
        }
    }
}

// Compares the raw output lines, so the detection line and every field of every unit must agree,
// not just the number of units.
TEST(DumpDetect, UnitsAreTheSameWhateverTheChunking)
{
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            SCOPED_TRACE(s.codec_name + " " + s.id);
            std::vector<std::string> args = DetectArgs(path, IdsOf(s.id));
            args.push_back("--units");
            std::vector<std::string> reference;
            for (const auto& chunking : Chunkings())
            {
                // The containers run under the plain processor only.
                if (chunking.front() == "--inplace")
                    continue;
                std::vector<std::string> chunked = args;
                chunked.insert(chunked.end(), chunking.begin(), chunking.end());
                const std::vector<std::string> lines = RunDump(chunked);
                // The first chunking that is not skipped supplies the reference for the ones after
                // it.
                if (reference.empty())
                    reference = lines;
                else
                    EXPECT_EQ(lines, reference) << chunking.back();
            }
            EXPECT_FALSE(reference.empty());
        }
    }
}

TEST(DumpDetect, UnitLinesAreThoseOfTheFormatsOwnDump)
{
    KOLBRIN_STREAM_OR_SKIP(path, "mpeg1_system.mpg");
    const std::vector<Json> video = ParseLines(RunDump({"detect", path, "--stream-id", "0xE0", "--units"}));
    ASSERT_GT(video.size(), 3u);
    // 224 is 0xE0, the stream id asked for, in decimal.
    EXPECT_EQ(video[0]["detect"]["stream"].str, "Prog 0, SID 224");
    EXPECT_EQ(video[0]["detect"]["requested"].Int(), 26);
    EXPECT_EQ(video[0]["detect"]["mpeg"].Int(), 1);
    EXPECT_EQ(video[0]["detect"]["width"].Int(), 320);
    EXPECT_EQ(video[1]["unit"].str, "sequence");
    // Tests both directions: each picture is an access unit, and no other unit, such as the
    // sequence header, is one.
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_EQ(video[i]["au"].b, video[i]["unit"].str == "picture") << i;

    const std::vector<Json> audio = ParseLines(RunDump({"detect", path, "--stream-id", "0xC0", "--units"}));
    ASSERT_GT(audio.size(), 1u);
    EXPECT_EQ(audio[0]["detect"]["es_type"].Int(), 2);
    EXPECT_EQ(audio[0]["detect"]["sample_rate"].Int(), 48000);
    EXPECT_EQ(audio[1]["unit"].str, "frame");
    EXPECT_EQ(audio[1]["layer"].Int(), 2);
    EXPECT_TRUE(audio[1]["au"].b);

    // A hint of the caller's replaces the container's: as AC-3 the MPEG audio stream is never decided.
    const std::vector<Json> hinted = ParseLines(RunDump({"detect", path, "--stream-id", "0xC0", "--hint", "3"}));
    ASSERT_EQ(hinted.size(), 1u);
    EXPECT_EQ(hinted[0]["detect"]["requested"].Int(), 3);
    // Type 0 means undecided, while "requested" still shows the hint.
    EXPECT_EQ(hinted[0]["detect"]["es_type"].Int(), 0);
    // An MPEG-1 system stream makes no detector for private_stream_1.
    const std::vector<Json> none = ParseLines(RunDump({"detect", path, "--stream-id", "0xBD"}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0]["detect"]["es_type"].Int(), 0);
}
// A transport PID's PES layer decides what the demux format reports for it, and its parser delivers an access
// unit per ffprobe packet; a PID that gets no stream has none.
TEST(DumpDetect, TransportPIDsDecideAsTheContainerDoes)
{
    for (const std::string& name : ts::GeneratedTransportStreams())
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        // The demux command's stream name for each PID, used below as the expected "stream" value
        // of detect.
        std::map<long long, std::string> keys;
        for (const Json& line : ParseLines(RunDump({"demux", path})))
            keys[line["pid"].Int()] = line["stream"].str;
        std::map<int, long long> packets;
        for (const ProbePacket& p : ReadProbePackets(path))
            ++packets[p.stream_index];
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            SCOPED_TRACE(s.codec_name + " " + s.id);
            // ffprobe gives the PID in hexadecimal; it is passed on in decimal, and the hint test
            // below passes the hexadecimal form.
            const long long pid = std::strtol(s.id.c_str(), nullptr, 16);
            int status = -1;
            const std::vector<Json> lines =
                ParseLines(RunDump({"detect", path, "--pid", std::to_string(pid), "--units"}, &status));
            ASSERT_EQ(status, 0);
            ASSERT_FALSE(lines.empty());
            const Json& detect = lines[0]["detect"];
            const auto type = TransportTypes().find(s.codec_name);
            // A codec missing from the table is an expected case here, unlike in the program
            // stream test: the PID then has an empty stream name, type 0 and no unit lines.
            if (type == TransportTypes().end())
            {
                EXPECT_EQ(detect["stream"].str, "");
                EXPECT_EQ(detect["es_type"].Int(), 0);
                EXPECT_EQ(lines.size(), 1u);
                continue;
            }
            EXPECT_EQ(TypeText(detect["es_type"]), type->second.type);
            EXPECT_EQ(detect["stream"].str, keys[pid]);
            long long units = 0;
            for (size_t i = 1; i < lines.size(); ++i)
                units += lines[i]["au"].b ? 1 : 0;
            EXPECT_EQ(units, type->second.parsed ? packets[s.index] : 0);
            // Holds both ways: a parsed type must print unit lines after the detection line, an
            // unparsed one must print none.
            EXPECT_EQ(lines.size() == 1, !type->second.parsed);
        }
    }
}

// Each case gives the arguments after the path, the exit status and the three detection values;
// these values are not looked at when the status is not 0.
TEST(DumpDetect, TransportPIDHintsAndRefusals)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac.ts");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        long long requested;
        long long esType;
        std::string stream;
    };
    // PIDs have 13 bits, so 0x1FFF is the largest and 0x2000 is refused, whereas 0x555 is valid
    // but absent and gives an empty answer with status 0. Giving --pid together with --stream-id
    // is refused too. With hint 26 on PID 0x100 the decided type is still 12, so "requested" and
    // "es_type" can differ.
    const Case cases[] = {
        // The PES level chooses H.264 from stream_type 0x1B.
        {{"--pid", "0x100"}, 0, 12, 12, "Prog 1, PID 256"},
        // A hint replaces the code of the PMT level: as MPEG audio the AAC stream is never decided.
        {{"--pid", "0x101", "--hint", "2"}, 0, 2, 0, "Prog 1, PID 257"},
        {{"--pid", "0x100", "--hint", "26"}, 0, 26, 12, "Prog 1, PID 256"},
        // The PMT's PID carries sections, a PID not in the file nothing.
        {{"--pid", "0x1000"}, 0, 0, 0, ""},
        {{"--pid", "0x555"}, 0, 0, 0, ""},
        {{"--pid", "0x2000"}, 2, 0, 0, ""},
        {{"--pid", "0x100", "--stream-id", "0xE0"}, 2, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"detect", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        int status = -1;
        const std::vector<Json> lines = ParseLines(RunDump(args, &status));
        ASSERT_EQ(status, c.status);
        // A refused command must print no JSON at all, so there is no detection line to read.
        if (c.status != 0)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const Json& detect = lines[0]["detect"];
        EXPECT_EQ(detect["stream"].str, c.stream);
        EXPECT_EQ(detect["requested"].Int(), c.requested);
        EXPECT_EQ(detect["es_type"].Int(), c.esType);
    }
    // A program stream has no PIDs.
    KOLBRIN_STREAM_OR_SKIP(vob, "vob_h264_ac3.vob");
    int status = -1;
    RunDump({"detect", vob, "--pid", "0x100"}, &status);
    EXPECT_EQ(status, 2);
}
} // namespace
} // namespace kolbrin_test
