// kolbrin-dump core detects what a file holds as the demultiplexer does on connection: the type code of every
// generated file, with and without the stream parser; the refusals of foreign containers by their signatures and
// of MXF by its partition-pack key; --type checked against what detection found; and, with detection, the same
// outputs and samples under every window, a bare stream delivered whole from its first unit to its last byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "containers/ts/TsTestData.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "support/CoreRun.h"
#include "support/ProbedStreams.h"
#include "support/StreamEdits.h"
#include "support/TestDump.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string kUnsupported = "kolbrin-dump core: refused: VFW_E_UNSUPPORTED_STREAM (0x80040265)\n";
const std::string kMXF = "kolbrin-dump core: refused: E_FAIL (0x80004005)\n";

// A run of the core with its diagnostic log: a copy of kolbrin-dump beside a settings file that switches the
// trace on, so that only these runs write a log.
class TracedDump
{
public:
    struct Result
    {
        int status = -1;
        std::string err;
        std::vector<std::string> out;
        std::vector<std::string> log; // the message of each log line
        long long type = -1;

        bool Logged(const std::string& message) const
        {
            return std::find(log.begin(), log.end(), message) != log.end();
        }
        size_t CountStartingWith(const std::string& start) const
        {
            return static_cast<size_t>(
                std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
        }
    };

    TracedDump() : m_Dir("traced-dump")
    {
        fs::copy_file(DumpPath(), m_Dir / "kolbrin-dump");
        fs::permissions(m_Dir / "kolbrin-dump", fs::perms::owner_all);
        // Level 6 also shows every read of the source.
        std::ofstream(m_Dir / "kolbrin-dump.ini")
            << "[Debug]\nTRACE=6\nEnableInRelease=1\nLogToFile=" << (m_Dir / "log.txt").string() << "\n";
    }

    Result Run(const std::string& path, const std::vector<std::string>& args) const
    {
        std::error_code ignored;
        fs::remove(m_Dir / "log.txt", ignored);
        std::string command = "'" + (m_Dir / "kolbrin-dump").string() + "' core '" + path + "' --summary";
        for (const std::string& a : args)
            command += " '" + a + "'";
        Result r;
        const std::string out = RunCommand(command + " 2>'" + (m_Dir / "err.txt").string() + "'", &r.status);
        r.err = ReadText(m_Dir / "err.txt");
        for (size_t at = 0; at < out.size();)
        {
            const size_t end = std::min(out.find('\n', at), out.size());
            r.out.push_back(out.substr(at, end - at));
            const Json j = Json::Parse(r.out.back());
            if (j.Has("type"))
                r.type = j["type"].Int();
            at = end + 1;
        }
        // A log line ends in a tab and the message.
        std::istringstream log(ReadText(m_Dir / "log.txt"));
        for (std::string line; std::getline(log, line);)
            if (const size_t tab = line.rfind('\t'); tab != std::string::npos)
                r.log.push_back(line.substr(tab + 1));
        return r;
    }

private:
    static std::string ReadText(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir m_Dir;
};

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What detection makes of a file of the set, by its name: the type code, for the demultiplexer and for the stream
// parser (0: refused), and what the refusal logs.
struct Verdict
{
    long long demux = 0;
    long long streamParser = 0;
    std::string demuxTrace;  // logged when the demultiplexer refuses ("" when it takes the file)
    std::string parserTrace; // logged when the stream parser refuses a file the demultiplexer takes
    bool mxf = false;
};

bool VerdictOf(const std::string& name, Verdict& v)
{
    const std::string blocked = "DataParser::CheckBlockedFormat ";
    const auto audio = [&](long long type, const char* kind)
    {
        v.streamParser = type;
        v.demuxTrace = std::string("DataParser::InitDetectType VFW_E_UNSUPPORTED_STREAM ") + kind + " only";
        return true;
    };
    const auto video = [&](long long type)
    {
        v.demux = type;
        return true;
    };
    if (name.rfind("ts_", 0) == 0 || EndsWith(name, ".m2ts"))
        return video(3);
    if (EndsWith(name, ".vob") || name == "svcd_pal.mpg")
        return video(2);
    if (name == "mpeg1_system.mpg" || name == "vcd_pal.mpg")
        return video(1);
    if (EndsWith(name, ".m2v"))
        return video(4);
    if (EndsWith(name, ".m1v"))
        return video(14);
    if (EndsWith(name, ".h264"))
        return video(8);
    if (EndsWith(name, ".hevc"))
        return video(23);
    if (EndsWith(name, ".m4v"))
        return video(9);
    if (EndsWith(name, ".h263"))
        return video(11);
    if (EndsWith(name, ".mp2") || EndsWith(name, ".mp3"))
        return audio(6, "AES");
    if (EndsWith(name, ".ac3") || EndsWith(name, ".eac3"))
        return audio(7, "AC3");
    if (EndsWith(name, ".aac"))
        return audio(13, "AAC");
    // No bare audio the core takes, no container, no video.
    if (EndsWith(name, ".latm") || EndsWith(name, ".dts"))
        return true;
    if (EndsWith(name, ".mxf"))
    {
        v.mxf = true;
        return true;
    }
    const std::map<std::string, std::string> signatures = {{".avi", "AVI"},     {".asf", "ASF"}, {".wtv", "WTV"},
                                                           {".gxf", "GXF"},     {".ogg", "OGM"}, {".mp4", "MP4"},
                                                           {".mkv", "MATROSKA"}};
    for (const auto& [extension, signature] : signatures)
        if (EndsWith(name, extension))
        {
            v.demuxTrace = blocked + signature;
            return true;
        }
    return false;
}

// One run against what it must give: the type code, or the refusal with its text and trace.
void ExpectRun(const TracedDump::Result& r, long long type, const std::string& trace, bool mxf, const std::string& what)
{
    if (mxf)
    {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, kMXF) << what;
        EXPECT_TRUE(r.out.empty()) << what;
        // The partition-pack key is all that is read.
        EXPECT_EQ(r.CountStartingWith("SyncRead "), 1u) << what;
        EXPECT_TRUE(r.Logged("SyncRead 0x0, 0xE")) << what;
        return;
    }
    if (type != 0)
    {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(r.type, type) << what;
        return;
    }
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_EQ(r.err, kUnsupported) << what;
    EXPECT_TRUE(r.out.empty()) << what;
    if (!trace.empty())
    {
        EXPECT_TRUE(r.Logged(trace)) << what << ": no trace " << trace;
    }
}

TEST(DumpCore, DetectsTheTypeOfEveryGeneratedFile)
{
    const std::vector<std::string> names = ReadManifest();
    if (names.empty())
    {
        if (RequireStreams())
            FAIL() << "no generated streams";
        GTEST_SKIP() << "no generated streams";
    }
    const TracedDump dump;
    std::map<long long, int> seen;
    for (const std::string& name : names)
    {
        Verdict v;
        ASSERT_TRUE(VerdictOf(name, v)) << name << " has no verdict here";
        const std::string path = StreamPath(name);
        const TracedDump::Result demux = dump.Run(path, {});
        ExpectRun(demux, v.demux, v.demuxTrace, v.mxf, name);
        const TracedDump::Result parser = dump.Run(path, {"--stream-parser"});
        // The stream parser takes bare audio only: the rest is refused once no bare audio was found.
        ExpectRun(parser, v.streamParser, "", v.mxf, name + " --stream-parser");
        ++seen[v.demux != 0 ? v.demux : v.streamParser];
    }
    // Every kind of the set was there.
    for (long long type : {1, 2, 3, 4, 6, 7, 8, 9, 11, 13, 14, 23})
        EXPECT_GT(seen[type], 0) << type;
}

// Files the set cannot hold directly: written from its streams, or made up.
TEST(DumpCore, DetectsTheTypeOfFilesWrittenFromTheSet)
{
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_h264_ac3_eac3_systemb.ts");
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(mp2, "mp2_48k.mp2");
    KOLBRIN_STREAM_OR_SKIP(hevc, "hevc_main.hevc");
    TempDir dir("core-detect");
    const TracedDump dump;
    const auto write = [&](const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir / name).string();
        AppendToFile(path, bytes);
        return path;
    };
    struct Case
    {
        std::string path;
        long long type;
        std::string trace;
        bool mxf = false;
    };
    std::vector<Case> cases;
    const Bytes tsBytes = ReadFile(ts);
    cases.push_back({write("dvb.ts", ts::With204BytePackets(tsBytes)), 3, ""});
    // A container probe wins over a signature.
    Bytes riff = {'R', 'I', 'F', 'F'};
    riff.insert(riff.end(), tsBytes.begin(), tsBytes.end());
    cases.push_back({write("riff.ts", riff), 3, ""});
    // The signature of an ISO 9660 volume in front of a stream bare-video detection would take.
    Bytes iso(0x8800, 0);
    const char cd001[] = "CD001";
    std::copy(cd001, cd001 + 5, iso.begin() + 32769);
    const Bytes video = ReadFile(m2v);
    iso.insert(iso.end(), video.begin(), video.end());
    cases.push_back({write("volume.iso", iso), 0, "DataParser::CheckBlockedFormat ISO"});
    // The MXF key, whatever the two bytes behind it; fewer than its 14 bytes are no MXF file.
    const Bytes key = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    for (const Bytes& status : {Bytes{0x04, 0x00}, Bytes{0x03, 0x04}, Bytes{0x7F, 0xFF}})
    {
        Bytes mxf = key;
        mxf.insert(mxf.end(), status.begin(), status.end());
        mxf.insert(mxf.end(), video.begin(), video.end());
        cases.push_back({write("key" + std::to_string(status[0]) + ".mxf", mxf), 0, "", true});
    }
    cases.push_back({write("short.mxf", Bytes(key.begin(), key.begin() + 13)), 0, ""});
    // PVA files written from the set's video and audio.
    for (const std::string& pva : WritePVAFiles(dir, m2v, mp2))
        cases.push_back({pva, 5, ""});
    // VC-1 elementary streams as the writer makes them.
    int n = 0;
    for (const vc1_test::Stream& s : {vc1_test::ProgressiveStream(), vc1_test::InterlacedStream()})
        cases.push_back({write("stream" + std::to_string(n++) + ".vc1", s.bytes), 10, ""});
    // HEVC whose parameter sets come only past the 2.25 MiB detection reads first: slices of the stream ahead of
    // it, with every VPS, SPS and PPS left out.
    const Bytes h = ReadFile(hevc);
    const Bytes slices = WithoutHevcParameterSets(h);
    ASSERT_FALSE(slices.empty());
    Bytes late;
    while (late.size() < 0x240000 + 0x10000)
        late.insert(late.end(), slices.begin(), slices.end());
    late.insert(late.end(), h.begin(), h.end());
    ASSERT_LT(late.size(), 0x240000u + 0x300000u);
    cases.push_back({write("late.hevc", late), 23, ""});

    for (const Case& c : cases)
        ExpectRun(dump.Run(c.path, {}), c.type, c.trace, c.mxf, c.path);
}

// What the core answers of a whole run: after the last window its bit rate, spread and frame duration (the first
// video's 10^7 / r_frame_rate, truncated; the MPEG-2 frame-rate table's 333667 for 29.97; 333333 without video),
// the spread 0 with no first timed positions set; after Stop its notification and no type; before Stop the type.
TEST(DumpCore, InfoAndStopLinesAfterARun)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> args;
        long long type;
        long long frameDuration; // 0: from ffprobe's r_frame_rate of the first video
    };
    const Case cases[] = {
        {"ts_mpeg2_mp2.ts", {}, 3, 0},
        {"ts_h264_aac.ts", {}, 3, 0},
        {"ts_hevc_ac3.ts", {}, 3, 0},
        {"dvd_mpeg2_ac3_lpcm_dvdsub.vob", {}, 2, 0},
        {"mpeg1_system.mpg", {}, 1, 0},
        {"mpeg2_23976.m2v", {}, 4, 0},
        {"mpeg2_2997_matrix.m2v", {}, 4, 333667},
        {"h264_1080p.h264", {}, 8, 0},
        {"hevc_hrd_layers.hevc", {}, 23, 0},
        {"mp2_48k.mp2", {"--stream-parser"}, 6, 333333},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = GeneratedStream(c.file);
        if (path.empty())
            continue;
        long long expected = c.frameDuration;
        if (expected == 0)
        {
            const std::vector<ProbeStream> probed = ReadProbeStreams(path);
            auto isVideo = [](const ProbeStream& p)
            { return p.width > 0 && p.r_frame_rate.find('/') != std::string::npos; };
            const auto video = std::find_if(probed.begin(), probed.end(), isVideo);
            ASSERT_NE(video, probed.end());
            const std::string& rate = video->r_frame_rate;
            const long long num = std::stoll(rate.substr(0, rate.find('/')));
            const long long den = std::stoll(rate.substr(rate.find('/') + 1));
            expected = 10000000LL * den / num;
        }
        std::vector<std::string> args = {"core", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int status = -1;
        const std::vector<std::string> lines = RunDump(args, &status);
        ASSERT_EQ(status, 0);
        ASSERT_GE(lines.size(), 4u);
        const std::size_t n = lines.size();
        EXPECT_EQ(lines[n - 1], "{\"type\": " + std::to_string(c.type) + "}");
        EXPECT_EQ(lines[n - 2], "{\"stop\": 0}");
        EXPECT_EQ(lines[n - 3], "{\"notify\": 2}");
        const Json info = Json::Parse(lines[n - 4]);
        ASSERT_TRUE(info.Has("info")) << lines[n - 4];
        EXPECT_EQ(info["info"]["frame_duration"].Int(), expected);
        EXPECT_EQ(info["info"]["spread"].Int(), 0);
        EXPECT_GT(info["info"]["bitrate"].Int(), 0);
        // Connecting notified once before, every output ended once before the info.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "{\"notify\": 2}"), 2);
        std::size_t outputs = 0, ends = 0;
        for (std::size_t i = 0; i + 4 < n; ++i)
        {
            outputs += lines[i].rfind("{\"output\"", 0) == 0 ? 1 : 0;
            ends += lines[i].rfind("{\"eos\"", 0) == 0 ? 1 : 0;
        }
        EXPECT_GT(outputs, 0u);
        EXPECT_EQ(ends, outputs);
    }
}

// --type names the type the input must be: MPEG-1 and MPEG-2 video both as 4 or 14; any other disagreement
// exits 1 and names both.
TEST(DumpCore, TypeMustAgreeWithDetection)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(m1v, "mpeg1.m1v");
    KOLBRIN_STREAM_OR_SKIP(vob, "vob_mpeg2_ac3x2.vob");
    KOLBRIN_STREAM_OR_SKIP(ac3, "ac3_stereo.ac3");
    struct Case
    {
        std::string path;
        std::vector<std::string> args;
        long long detected;
        long long asked;
    };
    const Case agree[] = {
        {m2v, {"--type", "4"}, 4, 4},
        {m2v, {"--type", "14"}, 4, 14},
        {m1v, {"--type", "4"}, 14, 4},
        {vob, {"--type", "2"}, 2, 2},
        {ac3, {"--type", "7", "--stream-parser"}, 7, 7},
    };
    for (const Case& c : agree)
    {
        std::vector<std::string> args = c.args;
        args.push_back("--summary");
        const CoreRun run = RunCore(c.path, args);
        EXPECT_EQ(run.status, 0) << c.path << " " << c.asked;
        EXPECT_EQ(run.type, c.detected) << c.path << " " << c.asked;
    }
    const Case disagree[] = {
        {m2v, {"--type", "8"}, 4, 8},
        {m1v, {"--type", "23"}, 14, 23},
        {vob, {"--type", "1"}, 2, 1},
        {vob, {"--type", "5"}, 2, 5},
        {ac3, {"--type", "6", "--stream-parser"}, 7, 6},
    };
    for (const Case& c : disagree)
    {
        std::string command = "'" + DumpPath() + "' core '" + c.path + "'";
        for (const std::string& a : c.args)
            command += " " + a;
        int status = -1;
        const std::string err = RunCommand(command + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 1) << command;
        EXPECT_EQ(err, "kolbrin-dump core: detected type " + std::to_string(c.detected) + ", not --type " +
                           std::to_string(c.asked) + "\n")
            << command;
        EXPECT_EQ(RunCommand(command + " 2>/dev/null"), "") << command;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// With detection, under windows of every kind

const std::vector<std::string> kWindows = {"65536", "189", "random:3"};

bool IsBare(long long type)
{
    return type != 1 && type != 2 && type != 3 && type != 5;
}

struct Timed
{
    std::string name;
    long long pos, time;
    bool operator==(const Timed&) const = default;
};

std::vector<Timed> TimedSamples(const CoreRun& run)
{
    std::vector<Timed> timed;
    for (const Json& s : run.samples)
        if (s.Has("time"))
            timed.push_back(Timed{s["sample"].str, s["pos"].Int(), s["time"].Int()});
    return timed;
}

// Every window gives the same outputs, the same bytes per output, the same timed samples and an end of stream per
// output; no sample lies outside its window (the tool exits 3 then). A bare stream delivers the file from its
// first unit to its last byte, also when its last window holds 188 bytes or fewer.
void CheckWindows(const std::string& path, const std::vector<std::string>& args, long long type)
{
    const Bytes file = ReadFile(path);
    std::vector<std::string> windows = kWindows;
    // Two windows, the second of 100 bytes; one of 188 bytes after a window that ends in a partial unit.
    for (size_t last : {size_t{100}, size_t{188}})
        if (file.size() > 2 * last)
            windows.push_back(std::to_string(file.size() - last));
    CoreRun reference;
    std::map<std::string, Bytes> joined;
    for (const std::string& w : windows)
    {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--window", w});
        const CoreRun run = RunCore(path, all);
        const std::string trace = path + " --window " + w;
        ASSERT_EQ(run.status, 0) << trace;
        EXPECT_EQ(run.type, type) << trace;
        ASSERT_FALSE(run.outputLines.empty()) << trace;
        EXPECT_EQ(run.eos.size(), run.outputLines.size()) << trace;
        if (IsBare(type))
        {
            ASSERT_EQ(run.outputLines.size(), 1u) << trace;
            ASSERT_FALSE(run.samples.empty()) << trace;
            const auto first = static_cast<long>(run.samples.front()["pos"].Int());
            EXPECT_TRUE(run.Joined(file) == Bytes(file.begin() + first, file.end()))
                << trace << ": from " << first << ", " << run.Joined(file).size() << " bytes";
        }
        if (reference.status == -1)
        {
            reference = run;
            for (const std::string& line : run.outputLines)
            {
                const std::string name = Json::Parse(line)["output"].str;
                joined[name] = run.Joined(file, name);
            }
            continue;
        }
        EXPECT_EQ(run.outputLines, reference.outputLines) << trace;
        for (const auto& [name, bytes] : joined)
            EXPECT_TRUE(run.Joined(file, name) == bytes) << trace << " " << name;
        EXPECT_TRUE(TimedSamples(run) == TimedSamples(reference)) << trace;
    }
}

// The files of the set the core takes, whose names start with one of the prefixes (or end with one of the
// endings), with the arguments that make the core take them.
void CheckWindowsOfSet(const std::function<bool(const std::string&)>& wanted)
{
    int checked = 0;
    for (const std::string& name : ReadManifest())
    {
        Verdict v;
        if (!wanted(name) || !VerdictOf(name, v) || (v.demux == 0 && v.streamParser == 0))
            continue;
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        if (v.demux != 0)
            CheckWindows(path, {}, v.demux);
        else
            CheckWindows(path, {"--stream-parser"}, v.streamParser);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no stream generated";
}

TEST(DumpCore, TransportStreamsAreTheSameUnderEveryWindow)
{
    CheckWindowsOfSet([](const std::string& n) { return n.rfind("ts_", 0) == 0 || EndsWith(n, ".m2ts"); });
}

TEST(DumpCore, ProgramAndSystemStreamsAreTheSameUnderEveryWindow)
{
    CheckWindowsOfSet([](const std::string& n) { return EndsWith(n, ".vob") || EndsWith(n, ".mpg"); });
}

TEST(DumpCore, BareStreamsAreDeliveredWholeUnderEveryWindow)
{
    CheckWindowsOfSet(
        [](const std::string& n)
        {
            Verdict v;
            return VerdictOf(n, v) && IsBare(v.demux != 0 ? v.demux : v.streamParser) &&
                   (v.demux != 0 || v.streamParser != 0);
        });
}

TEST(DumpCore, WrittenFilesAreTheSameUnderEveryWindow)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(mp2, "mp2_48k.mp2");
    TempDir dir("core-windows");
    for (const std::string& pva : WritePVAFiles(dir, m2v, mp2))
        CheckWindows(pva, {}, 5);
    const std::string vc1 = (dir / "progressive.vc1").string();
    AppendToFile(vc1, vc1_test::ProgressiveStream().bytes);
    CheckWindows(vc1, {}, 10);
}
} // namespace
} // namespace kolbrin_test
