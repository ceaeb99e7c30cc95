// Bare elementary streams through the core as the filter drives it (kolbrin-dump core): one output per stream,
// named and typed as its format says; the first delivery after the start at the first unit, timed 0 and marked
// as a discontinuity; every later input window delivered whole and untimed; the bytes delivered are those ffmpeg
// copies out of the same file, under every window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "streamlib/formats/vc1/VC1Writer.h"
#include "support/CoreRun.h"
#include "support/TestDump.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

std::string Quoted(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i != 0 ? ", \"" : "\"") + names[i] + "\"";
    return text + "]";
}

// The output line of a bare stream: the default key, no payload offset.
std::string OutputLine(const std::string& name, const std::vector<std::string>& types)
{
    return "{\"output\": \"" + name +
           "\", \"key\": \"Prog 2147483647, SID 0\", \"payload_offset\": 0, \"types\": " + Quoted(types) + "}";
}

Bytes FfmpegCopy(const std::string& path)
{
    const std::string out = RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -map 0:0 -c copy -f data -");
    return Bytes(out.begin(), out.end());
}

const std::vector<std::string> kWindows = {"0", "65536", "4096", "189", "random:1", "random:2", "random:7"};

// The run delivered the input from its first unit at start on: the first sample there, timed 0 and a
// discontinuity; every later one untimed and where the one before ended; each ends at the end of an input
// buffer of window bytes (0: the whole file) or of the file; one end of stream for the one output.
void ExpectPassThrough(const CoreRun& run, size_t fileSize, long long start, const std::string& window,
                       const std::string& trace)
{
    ASSERT_EQ(run.status, 0) << trace;
    ASSERT_FALSE(run.samples.empty()) << trace;
    const Json& first = run.samples.front();
    EXPECT_EQ(first["pos"].Int(), start) << trace;
    EXPECT_TRUE(first.Has("time") && first["time"].Int() == 0) << trace;
    EXPECT_TRUE(first["discontinuity"].b) << trace;
    const long long fixed = window.rfind("random", 0) == 0 ? -1 : std::stoll(window);
    long long next = start;
    for (size_t i = 0; i < run.samples.size(); ++i)
    {
        const Json& s = run.samples[i];
        EXPECT_EQ(s["pos"].Int(), next) << trace << " sample " << i;
        next = s["pos"].Int() + s["size"].Int();
        EXPECT_FALSE(s.Has("copy")) << trace;
        EXPECT_FALSE(s.Has("unit_start")) << trace;
        if (i != 0)
        {
            EXPECT_FALSE(s.Has("time")) << trace << " sample " << i;
            EXPECT_FALSE(s.Has("discontinuity")) << trace << " sample " << i;
        }
        if (fixed > 0 && static_cast<size_t>(next) != fileSize)
        {
            EXPECT_EQ(next % fixed, 0) << trace << " sample " << i << " does not end a window";
        }
    }
    EXPECT_EQ(static_cast<size_t>(next), fileSize) << trace;
    EXPECT_EQ(run.eos.size(), 1u) << trace;
}

struct VideoCase
{
    const char* file;
    const char* type;
    long long lastType;
    const char* name;
    std::vector<std::string> types;
};

const std::vector<std::string> kMpeg2 = {"MEDIASUBTYPE_MPEG2_VIDEO"};
const std::vector<std::string> kH264 = {"MEDIASUBTYPE_H264_2", "MEDIASUBTYPE_H264"};

const VideoCase kVideo[] = {
    {"mpeg1.m1v", "4", 14, "VES", {"MEDIASUBTYPE_MPEG1Payload"}},
    {"mpeg2_closed_gop.m2v", "4", 4, "VES", kMpeg2},
    {"mpeg2_open_gop.m2v", "14", 4, "VES", kMpeg2},
    {"mpeg2_interlaced.m2v", "4", 4, "VES", kMpeg2},
    {"mpeg2_23976.m2v", "4", 4, "VES", kMpeg2},
    {"h264_high_bframes.h264", "8", 8, "AVC", kH264},
    {"h264_baseline.h264", "8", 8, "AVC", kH264},
    {"h264_mbaff.h264", "8", 8, "AVC", kH264},
    {"h264_open_gop.h264", "8", 8, "AVC", kH264},
    {"hevc_main.hevc", "23", 23, "HEVC", {"MEDIASUBTYPE_HEVC", "MEDIASUBTYPE_HEVC_2"}},
    {"hevc_main10.hevc", "23", 23, "HEVC", {"MEDIASUBTYPE_HEVC", "MEDIASUBTYPE_HEVC_2"}},
    {"mpeg4_simple.m4v", "9", 9, "MPEG4", {"MEDIASUBTYPE_divx"}},
    {"mpeg4_asp_bframes.m4v", "9", 9, "MPEG4", {"MEDIASUBTYPE_divx"}},
    {"h263_qcif.h263", "11", 11, "H263", {"MEDIASUBTYPE_h263"}},
    {"h263p_320x240.h263", "11", 11, "H263", {"MEDIASUBTYPE_h263"}},
};

// The stream, then the same behind 1000 bytes that hold no unit: the delivery starts at the first unit.
void CheckVideo(const std::string& path, const Bytes& expected, const VideoCase& c)
{
    const Bytes file = ReadFile(path);
    const std::string expectedOutput = OutputLine(c.name, c.types);
    for (const std::string& window : kWindows)
    {
        const std::string trace = std::string(c.file) + " --window " + window;
        const CoreRun run = RunCore(path, {"--type", c.type, "--window", window});
        ASSERT_EQ(run.outputLines, std::vector<std::string>{expectedOutput}) << trace;
        ExpectPassThrough(run, file.size(), 0, window, trace);
        EXPECT_TRUE(run.Joined(file) == expected) << trace;
        EXPECT_EQ(run.type, c.lastType) << trace;
    }

    TempDir dir("core-bare");
    const std::string padded = (dir / "padded").string();
    Bytes bytes(1000, 0xFF);
    bytes.insert(bytes.end(), file.begin(), file.end());
    AppendToFile(padded, bytes);
    for (const std::string window : {"65536", "189"})
    {
        const std::string trace = std::string(c.file) + " behind 0xFF --window " + window;
        const CoreRun run = RunCore(padded, {"--type", c.type, "--window", window});
        ASSERT_EQ(run.outputLines, std::vector<std::string>{expectedOutput}) << trace;
        ExpectPassThrough(run, bytes.size(), 1000, window, trace);
        EXPECT_TRUE(run.Joined(bytes) == expected) << trace;
    }
}

TEST(BareStreamsCoreDump, DeliverGeneratedVideoStreamsWholeFromTheirFirstUnit)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const VideoCase& c : kVideo)
    {
        const std::string path = GeneratedStream(c.file);
        if (path.empty())
            continue;
        const Bytes copied = FfmpegCopy(path);
        ASSERT_FALSE(copied.empty()) << c.file;
        CheckVideo(path, copied, c);
    }
}

TEST(BareStreamsCoreDump, DeliverWrittenVC1StreamsWholeFromTheirFirstUnit)
{
    TempDir dir("core-vc1");
    const VideoCase c = {"vc1", "10", 10, "VC1", {"MEDIASUBTYPE_WVC1"}};
    int n = 0;
    for (const vc1_test::Stream& s : {vc1_test::ProgressiveStream(), vc1_test::InterlacedStream()})
    {
        const std::string path = (dir / ("stream" + std::to_string(n++) + ".vc1")).string();
        AppendToFile(path, s.bytes);
        CheckVideo(path, s.bytes, c);
    }
}

struct AudioCase
{
    const char* file;
    const char* type;
    const char* name;
    std::vector<std::string> types;
};

const AudioCase kAudio[] = {
    {"mp2_48k.mp2", "6", "AES", {"MEDIASUBTYPE_MPEG1AudioPayload"}},
    {"mp2_24k.mp2", "6", "AES", {"MEDIASUBTYPE_MPEG2_AUDIO"}},
    {"mp3_stereo.mp3", "6", "AES", {"MEDIASUBTYPE_MP3"}},
    {"ac3_stereo.ac3", "7", "AC3", {"MEDIASUBTYPE_DOLBY_AC3"}},
    {"eac3_stereo.eac3", "7", "AC3", {"MEDIASUBTYPE_DOLBY_AC3"}},
    {"aac_lc_48k_stereo.aac",
     "13",
     "AAC",
     {"MEDIASUBTYPE_MPEG_HEAAC", "MEDIASUBTYPE_MPEG_ADTS_AAC", "MEDIASUBTYPE_RAW_AAC1"}},
};

TEST(BareStreamsCoreDump, StreamParserDeliversBareAudioFromItsFirstFrame)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const AudioCase& c : kAudio)
    {
        const std::string path = GeneratedStream(c.file);
        if (path.empty())
            continue;
        const Bytes file = ReadFile(path);
        const Bytes copied = FfmpegCopy(path);
        ASSERT_TRUE(copied == file) << c.file;

        TempDir dir("core-audio");
        const std::string padded = (dir / "padded").string();
        Bytes bytes(1000, 0x00);
        bytes.insert(bytes.end(), file.begin(), file.end());
        AppendToFile(padded, bytes);

        for (const auto& [input, start] : {std::pair<std::string, long long>{path, 0}, {padded, 1000}})
            for (const std::string& window : kWindows)
            {
                const Bytes& content = start == 0 ? file : bytes;
                const std::string trace =
                    std::string(c.file) + (start != 0 ? " behind zeros" : "") + " --window " + window;
                const CoreRun run = RunCore(input, {"--type", c.type, "--stream-parser", "--window", window});
                ASSERT_EQ(run.outputLines, std::vector<std::string>{OutputLine(c.name, c.types)}) << trace;
                ExpectPassThrough(run, content.size(), start, window, trace);
                EXPECT_TRUE(run.Joined(content) == copied) << trace;
                EXPECT_EQ(run.type, std::stoll(c.type)) << trace;
            }

        // The demultiplexer refuses bare audio: nothing is made of it.
        int status = -1;
        const std::vector<std::string> refused = RunDump({"core", path, "--type", c.type}, &status);
        EXPECT_EQ(status, 1) << c.file;
        EXPECT_TRUE(refused.empty()) << c.file;
    }
}

TEST(BareStreamsCoreDump, RefusesWhatTheCoreRefuses)
{
    const std::string kRefused = "kolbrin-dump core: refused: VFW_E_UNSUPPORTED_STREAM (0x80040265)\n";
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_open_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(ac3, "ac3_stereo.ac3");
    struct Case
    {
        std::string file;
        std::vector<std::string> args;
        std::string err;
    };
    // The demultiplexer takes no bare audio, the stream parser nothing else; a stream detected as another type
    // than the one asked for is not taken either.
    const Case cases[] = {
        {m2v, {"--type", "8"}, "kolbrin-dump core: detected type 4, not --type 8\n"},
        {m2v, {"--type", "23"}, "kolbrin-dump core: detected type 4, not --type 23\n"},
        {ac3, {"--type", "4"}, kRefused},
        {m2v, {"--type", "4", "--stream-parser"}, kRefused},
        {ac3, {"--type", "6", "--stream-parser"}, "kolbrin-dump core: detected type 7, not --type 6\n"},
    };
    for (const Case& c : cases)
    {
        std::string command = "'" + DumpPath() + "' core '" + c.file + "'";
        for (const std::string& a : c.args)
            command += " " + a;
        int status = -1;
        const std::string err = RunCommand(command + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 1) << command;
        EXPECT_EQ(err, c.err) << command;
        EXPECT_TRUE(RunDump(
                        [&]
                        {
                            std::vector<std::string> all = {"core", c.file};
                            all.insert(all.end(), c.args.begin(), c.args.end());
                            return all;
                        }())
                        .empty())
            << command;
    }
}

TEST(BareStreamsCoreDump, BadArgumentsExitWithTwo)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_open_gop.m2v");
    const std::vector<std::vector<std::string>> cases = {
        {"--type", "12"},
        {"--type", "x"},
        {"--type", "4", "--window", "-1"},
        {"--type", "4", "--window", "random:"},
        {"--type", "4", "--set", "Unknown setting=1"},
        {"--type", "4", "--set", "Subpicture support=maybe"},
        {"--type", "4", "--set", "PTS jump threshold"},
        {"--type", "4", "--set", "Init data length=-1"},
        {"--type", "4", "--chunk", "100"},
        {"--type", "4", "--inplace"},
        {"--type", "4", "--units"},
    };
    for (const auto& args : cases)
    {
        std::vector<std::string> all = {"core", m2v};
        all.insert(all.end(), args.begin(), args.end());
        int status = -1;
        const std::vector<std::string> lines = RunDump(all, &status);
        std::string text;
        for (const std::string& a : args)
            text += a + " ";
        EXPECT_EQ(status, 2) << text;
        EXPECT_TRUE(lines.empty()) << text;
    }
}

// A setting goes through its parameter, which answers a refusal with its code.
TEST(BareStreamsCoreDump, SettingsTheParametersRefuseExitWithTheirCode)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_open_gop.m2v");
    const struct
    {
        const char* setting;
        const char* code;
    } cases[] = {
        {"Indexing mode=4", "0x80070057"}, // E_INVALIDARG: outside its values
        {"Stream type=3", "0x80070005"},   // E_ACCESSDENIED: only the filter writes it
        {"Base time=0", "0x80070005"},
    };
    for (const auto& c : cases)
    {
        int status = -1;
        const std::string err = RunCommand(
            "'" + DumpPath() + "' core '" + m2v + "' --type 4 --set '" + c.setting + "' 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 2) << c.setting;
        EXPECT_EQ(err, std::string("kolbrin-dump core: bad setting ") + c.setting + " (" + c.code + ")\n");
    }
    int status = -1;
    EXPECT_FALSE(RunDump({"core", m2v, "--type", "4", "--set", "Indexing mode=3", "--summary"}, &status).empty());
    EXPECT_EQ(status, 0);
}

TEST(BareStreamsCoreDump, SettingsAndNotificationsReachTheCore)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_open_gop.m2v");
    const std::string rest = std::to_string(ReadFile(m2v).size() - 100000);
    // The media time is the raw PTS, which a bare stream has none of; the timed sample's notification shows, after
    // the stream type's at the connection.
    const std::vector<std::string> lines = RunDump({"core", m2v, "--type", "4", "--window", "100000", "--set",
                                                    "Select info passesd by media time=1", "--notify-all"});
    // After the end of the input the core's figures (10^7 / ffprobe's r_frame_rate of 25), then Stop: its
    // notification and the stream type it answers after; the type read before it is the last line.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "{\"notify\": 2}");
    EXPECT_EQ(lines[2], "{\"notify\": 4}");
    EXPECT_EQ(lines[3], "{\"sample\": \"VES\", \"pos\": 0, \"size\": 100000, \"time\": 0, \"discontinuity\": true}");
    EXPECT_EQ(lines[4], "{\"sample\": \"VES\", \"pos\": 100000, \"size\": " + rest + "}");
    EXPECT_EQ(lines[5], "{\"eos\": \"VES\"}");
    EXPECT_EQ(lines[6].rfind("{\"info\": {\"bitrate\": ", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find(", \"spread\": 0, \"frame_duration\": 400000, \"backward\": 0}}"), std::string::npos)
        << lines[6];
    EXPECT_EQ(lines[7], "{\"notify\": 2}");
    EXPECT_EQ(lines[8], "{\"stop\": 0}");
    EXPECT_EQ(lines[9], "{\"type\": 4}");

    const std::vector<std::string> summary = RunDump({"core", m2v, "--type", "4", "--window", "100000", "--summary"});
    ASSERT_EQ(summary.size(), 8u);
    EXPECT_EQ(summary[1], "{\"notify\": 2}");
    EXPECT_EQ(summary[2], "{\"eos\": \"VES\"}");
    EXPECT_EQ(summary[4], "{\"summary\": \"VES\", \"samples\": 2, \"timed\": 1, \"bytes\": " +
                              std::to_string(ReadFile(m2v).size()) + ", \"first_time\": 0, \"last_time\": 0}");
    EXPECT_EQ(summary[7], "{\"type\": 4}");
}
} // namespace
} // namespace kolbrin_test
