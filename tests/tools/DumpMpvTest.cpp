/*
 * Checks the dump tool's "mpv" output against ffprobe and ffmpeg over a fixed set of video
 * streams. One test compares picture types in decode order, another the header units one by one,
 * and the last the detection result on the dump's first line. TraceHeaders turns ffmpeg's trace
 * text into titled units that the last two tests read by index, so both sides must list headers in
 * file order. FrameDuration and TimeCode work out the expected times in units of 100 ns.
 */
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// The bare MPEG-1/2 video streams of the set: progressive and interlaced frame pictures, 25, 24000/1001 and
// 30000/1001 fps, 4:3 and 16:9, closed and open GOPs, quantiser matrices and a display extension.
const char* const kStreams[] = {
    "mpeg1.m1v",       "mpeg2_closed_gop.m2v", "mpeg2_open_gop.m2v",   "mpeg2_interlaced.m2v",
    "mpeg2_23976.m2v", "mpeg2_16x9.m2v",       "mpeg2_2997_matrix.m2v"};

// One header as ffmpeg's trace_headers filter prints it: its title and its syntax elements.
struct TraceUnit
{
    std::string title;
    std::map<std::string, long long> f;
};

// The headers of the file's packets (those of the extradata before them are left out).
std::vector<TraceUnit> TraceHeaders(const std::string& path)
{
    // The filter takes MPEG-1 only when the stream is declared MPEG-2 video.
    const std::string input = path.size() > 4 && path.substr(path.size() - 4) == ".m1v" ? "-c:v mpeg2video " : "";
    // Stream copy leaves the headers as they are in the file, and the null muxer writes no output.
    // The trace is log text, which ffmpeg sends to stderr, so 2>&1 is needed to get it into the
    // string.
    const std::string out = RunCommand("ffmpeg -hide_banner -nostats -nostdin " + input + "-i '" + path +
                                       "' -c copy -bsf:v trace_headers -f null - 2>&1");
    std::vector<TraceUnit> units;
    bool inPackets = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t tag = line.find("[trace_headers @ ");
        if (tag == std::string::npos)
            continue;
        const std::string text = line.substr(line.find("] ", tag) + 2);
        if (text.rfind("Packet:", 0) == 0)
        {
            inPackets = true;
            continue;
        }
        if (!inPackets)
            continue;
        // A field line starts with its bit offset, then the name, and ends in "= value"; a line
        // that starts otherwise is a title and opens a new unit. Fields go to the latest unit, so
        // those before the first title are dropped.
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        {
            std::istringstream fields(text);
            std::string offset, name;
            fields >> offset >> name;
            const size_t eq = text.rfind("= ");
            if (!units.empty() && eq != std::string::npos)
                units.back().f[name] = std::stoll(text.substr(eq + 2));
        }
        else if (text != "Extension Data") // the extension's own title follows
            units.push_back({text, {}});
    }
    // Slices keep their fields apart from the headers before them, then go.
    units.erase(
        std::remove_if(units.begin(), units.end(), [](const TraceUnit& u) { return u.title == "Slice Header"; }),
        units.end());
    return units;
}

// Maps the dump's unit names to the titles ffmpeg prints. The lookup uses at(), so a unit name not
// listed here throws and fails the test instead of passing unseen.
const std::map<std::string, std::string> kTitles = {
    {"sequence", "Sequence Header"},
    {"sequence_ext", "Sequence Extension"},
    {"display_ext", "Sequence Display Extension"},
    {"gop", "Group of Pictures Header"},
    {"picture", "Picture Header"},
    {"picture_ext", "Picture Coding Extension"},
};

// The frame durations (100 ns) of the frame_rate_codes in the set.
long long FrameDuration(long long frameRateCode)
{
    // 10,000,000 divided by the frame rate, rounded to the nearest unit: 24000/1001 fps gives
    // 417083.3, so 417083, and 30000/1001 fps gives 333666.7, so 333667. Another code fails the
    // test and gives 0, so a stream with a new rate needs a case here.
    switch (frameRateCode)
    {
    case 1:
        return 417083;
    case 3:
        return 400000;
    case 4:
        return 333667;
    default:
        ADD_FAILURE() << "frame_rate_code " << frameRateCode;
        return 0;
    }
}

// ISO/IEC 13818-2 6.3.8: time_code is drop_frame_flag, hours (5), minutes (6), marker_bit, seconds (6),
// pictures (6).
long long TimeCode(long long timeCode, long long frameDuration)
{
    // The shift goes from 6 to 13 for the minutes to pass over the marker bit at 12. Example: 4170
    // is 4096 (marker) + 64 + 10, so 1 second and 10 pictures; at 400000 per picture that is
    // 10000000 + 4000000 = 14000000. The drop-frame flag is not read.
    const long long pictures = timeCode & 0x3F, seconds = (timeCode >> 6) & 0x3F, minutes = (timeCode >> 13) & 0x3F,
                    hours = (timeCode >> 19) & 0x1F;
    return ((hours * 60 + minutes) * 60 + seconds) * 10000000 + pictures * frameDuration;
}

// Decode order is the order of the packets in the file: ffprobe's frames sorted by packet position.
TEST(DumpMpv, PicturesAreFfprobesFramesInDecodeOrder)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        std::vector<std::pair<long long, std::string>> frames;
        std::istringstream csv(
            RunCommand("ffprobe -v error -show_entries frame=pkt_pos,pict_type -of csv=p=0 '" + path + "'"));
        for (std::string line; std::getline(csv, line);)
        {
            const size_t comma = line.find(',');
            if (comma == std::string::npos || comma == 0)
                continue;
            frames.emplace_back(std::stoll(line.substr(0, comma)), line.substr(comma + 1, 1));
        }
        std::sort(frames.begin(), frames.end());
        std::vector<std::string> expected;
        for (const auto& f : frames)
            expected.push_back(f.second);

        std::vector<std::string> types;
        for (const Json& u : ParseLines(RunDump({"mpv", path})))
            if (u["unit"].str == "picture")
                types.push_back(u["type"].str);
        // Without this floor, two empty lists would compare equal and the test would pass on no
        // pictures.
        EXPECT_GE(types.size(), 50u);
        EXPECT_EQ(types, expected);
    }
}

TEST(DumpMpv, HeadersAreThoseTraceHeadersPrints)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        const std::vector<TraceUnit> trace = TraceHeaders(path);
        std::vector<Json> units;
        for (const Json& u : ParseLines(RunDump({"mpv", path})))
            if (u.Has("unit"))
                units.push_back(u);
        // Must stop here on a mismatch: the loop uses one index for both lists.
        ASSERT_EQ(units.size(), trace.size());
        // Carried from the latest sequence header to the GOPs after it, whose time codes count
        // pictures and need a duration.
        long long frameDuration = 0;
        int gops = 0, closed = 0;
        for (size_t i = 0; i < units.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Json& u = units[i];
            const std::string& unit = u["unit"].str;
            // Stops at the first pair out of step, before fields are looked up in the wrong
            // header. For the sequence extension and the display extension this is the whole
            // check.
            ASSERT_EQ(kTitles.at(unit), trace[i].title);
            const auto& t = trace[i].f;
            if (unit == "sequence")
            {
                EXPECT_EQ(u["width"].Int(), t.at("horizontal_size_value"));
                EXPECT_EQ(u["height"].Int(), t.at("vertical_size_value"));
                EXPECT_EQ(u["frame_rate_code"].Int(), t.at("frame_rate_code"));
                EXPECT_EQ(u["bit_rate"].Int(), t.at("bit_rate_value") * 400);
                frameDuration = FrameDuration(t.at("frame_rate_code"));
                EXPECT_EQ(u["frame_duration"].Int(), frameDuration);
            }
            else if (unit == "gop")
            {
                EXPECT_EQ(u["time"].Int(), TimeCode(t.at("time_code"), frameDuration));
                EXPECT_EQ(u["closed"].Int(), t.at("closed_gop"));
                EXPECT_EQ(u["broken"].Int(), t.at("broken_link"));
                ++gops;
                closed += static_cast<int>(t.at("closed_gop"));
            }
            else if (unit == "picture")
            {
                // Indexes a string whose place 0 is a blank, so 1 gives I, 2 P, 3 B and 4 D.
                EXPECT_EQ(u["type"].str, std::string(1, " IPBD"[t.at("picture_coding_type")]));
                EXPECT_EQ(u["temporal_reference"].Int(), t.at("temporal_reference"));
            }
            else if (unit == "picture_ext")
            {
                EXPECT_EQ(u["picture_structure"].Int(), t.at("picture_structure"));
                EXPECT_EQ(u["top_field_first"].Int(), t.at("top_field_first"));
                EXPECT_EQ(u["repeat_first_field"].Int(), t.at("repeat_first_field"));
                EXPECT_EQ(u["progressive_frame"].Int(), t.at("progressive_frame"));
            }
        }
        // With at least four GOPs, one closed GOP and all GOPs closed are different results, so
        // the two checks below tell the streams apart.
        EXPECT_GE(gops, 4);
        // The open-GOP stream's GOPs after the first refer to pictures of the GOP before.
        if (std::string(name) == "mpeg2_open_gop.m2v")
        {
            EXPECT_EQ(closed, 1);
        }
        if (std::string(name) == "mpeg2_closed_gop.m2v")
        {
            EXPECT_EQ(closed, gops);
        }
    }
}

// What detection finds over the first 2 MiB is the first sequence header (and extension) of the file.
TEST(DumpMpv, DetectionGivesTheFirstSequenceHeader)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        const std::vector<TraceUnit> trace = TraceHeaders(path);
        ASSERT_GE(trace.size(), 2u);
        ASSERT_EQ(trace[0].title, "Sequence Header");
        const auto& seq = trace[0].f;
        // In MPEG-2 a sequence extension follows the sequence header and MPEG-1 has none, so the
        // second title tells the standard; the file extension must agree.
        const bool mpeg2 = trace[1].title == "Sequence Extension";
        EXPECT_EQ(mpeg2, std::string(name).find(".m2v") != std::string::npos);

        const std::vector<Json> lines = ParseLines(RunDump({"mpv", path}));
        ASSERT_FALSE(lines.empty());
        const Json& d = lines[0]["detect"];
        ASSERT_TRUE(d["detected"].b);
        EXPECT_EQ(d["mpeg"].Int(), mpeg2 ? 2 : 1);
        EXPECT_EQ(d["width"].Int(), seq.at("horizontal_size_value"));
        EXPECT_EQ(d["height"].Int(), seq.at("vertical_size_value"));
        EXPECT_EQ(d["frame_duration"].Int(), FrameDuration(seq.at("frame_rate_code")));
        EXPECT_EQ(d["bit_rate"].Int(), seq.at("bit_rate_value") * 400);
        // Both stay 0 for MPEG-1, which has no profile or level, and the dump must then report 0
        // too.
        long long profile = 0, level = 0;
        if (mpeg2)
        {
            // ISO/IEC 13818-2 table 8-2 and 8-3 as the AM_MPEG2Profile and AM_MPEG2Level codes.
            const long long indication = trace[1].f.at("profile_and_level_indication");
            // The upper four bits are the profile and the lower four the level: 0x48 gives 4 and
            // 8, which map to 2 and 2. A value missing from a map yields 0 from operator[], which
            // the check below catches for the profile.
            profile = std::map<long long, long long>{{1, 5}, {2, 4}, {3, 3}, {4, 2}, {5, 1}}[indication >> 4];
            level = std::map<long long, long long>{{4, 4}, {6, 3}, {8, 2}, {10, 1}}[indication & 15];
            EXPECT_NE(profile, 0);
        }
        EXPECT_EQ(d["profile"].Int(), profile);
        EXPECT_EQ(d["level"].Int(), level);
        // The configuration is the sequence header, its matrices and its extension.
        const long long config =
            12 + 64 * (seq.at("load_intra_quantiser_matrix") + seq.at("load_non_intra_quantiser_matrix")) +
            (mpeg2 ? 10 : 0);
        // An MPEG-2 stream that loads no matrix gives 12 + 10 = 22 bytes, one that loads both 12 +
        // 128 + 10 = 150, and an MPEG-1 stream without matrices 12.
        EXPECT_EQ(d["config_size"].Int(), config);
    }
}
} // namespace
} // namespace kolbrin_test
