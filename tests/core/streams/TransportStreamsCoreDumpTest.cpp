// Transport streams through the core as the filter drives it (kolbrin-dump core): one output per stream ffprobe
// lists, named after its PID and program; per output the samples joined are what ffmpeg copies out of the file
// (audio from the first frame the deliverer passes), the timed samples those of the PES packets ffprobe gives a
// PTS, with that PTS as media time; the same under other windows. And the stream-type overrides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "containers/ts/TSToolFacts.h"
#include "containers/ts/TsTestData.h"
#include "support/CoreRun.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

struct Timed
{
    long long pos, mediaTime;
    bool operator==(const Timed&) const = default;
};

std::vector<Timed> TimedOf(const CoreRun& run, const std::string& name)
{
    std::vector<Timed> timed;
    for (const Json& s : run.samples)
        if (s["sample"].str == name && s.Has("time"))
            timed.push_back(Timed{s["pos"].Int(), s.Has("media_time") ? s["media_time"].Int() : -1});
    return timed;
}

// The output's bytes as ffmpeg copies DVB subtitles: each PES payload (from one unit start to the next) without
// its data_identifier and subtitle_stream_id (EN 300 743 7.1) and its end_of_PES_data_field_marker.
Bytes AsFFmpegCopiesSubtitles(const CoreRun& run, const Bytes& file, const std::string& name)
{
    Bytes copied, unit;
    auto flush = [&]()
    {
        if (unit.size() >= 3)
            copied.insert(copied.end(), unit.begin() + 2, unit.end() - 1);
        unit.clear();
    };
    for (const Json& s : run.samples)
    {
        if (s["sample"].str != name)
            continue;
        if (s.Has("unit_start"))
            flush();
        const auto pos = static_cast<long>(s["pos"].Int());
        unit.insert(unit.end(), file.begin() + pos, file.begin() + pos + static_cast<long>(s["size"].Int()));
    }
    flush();
    return copied;
}

std::string OutputOf(const CoreRun& run, unsigned pid, unsigned program)
{
    const std::string tail = "(PID " + std::to_string(pid) + " @ Prog# " + std::to_string(program) + ")";
    for (const std::string& line : run.outputLines)
    {
        const std::string name = Json::Parse(line)["output"].str;
        if (name.find(tail) != std::string::npos)
            return name;
    }
    return "";
}

void CheckTransportStream(const std::string& path, const Bytes& file)
{
    const ts::ToolFacts& facts = ts::FactsOf(path);
    const std::vector<std::string> base = {"--set", "Select info passesd by media time=1"};
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--window", "65536"});
    const CoreRun reference = RunCore(path, args);
    ASSERT_EQ(reference.status, 0) << path;
    EXPECT_EQ(reference.type, 3);
    size_t expectedOutputs = 0;
    for (const ts::ToolStream& s : facts.streams)
    {
        const std::string trace = path + " " + s.codec + " PID " + std::to_string(s.pid);
        const std::string name = OutputOf(reference, s.pid, s.program);
        // The Blu-ray LPCM of a 192-byte stream is not taken.
        if (s.codec == "pcm_bluray")
        {
            EXPECT_EQ(name, "") << trace;
            continue;
        }
        ++expectedOutputs;
        ASSERT_NE(name, "") << trace;
        EXPECT_EQ(reference.FirstSubtype(name), FirstSubtypeFor(s.codec)) << trace;
        const Bytes joined = reference.Joined(file, name);
        if (s.codec != "dvb_subtitle")
        {
            const size_t lead = s.data.size() - std::min(s.data.size(), joined.size());
            EXPECT_TRUE(std::equal(joined.begin(), joined.end(), s.data.begin() + static_cast<long>(lead)))
                << trace << ": " << joined.size() << " bytes, ffmpeg " << s.data.size();
            EXPECT_LE(lead, 8192u) << trace;
        }
        else
        {
            EXPECT_TRUE(AsFFmpegCopiesSubtitles(reference, file, name) == s.data) << trace;
        }
        std::vector<long long> pts;
        for (const ts::ProbedPES& p : s.pes)
            if (p.hasPTS)
                pts.push_back(p.pts);
        const std::vector<Timed> timed = TimedOf(reference, name);
        // Audio packets before the first frame the deliverer passes leave with their PTS.
        ASSERT_LE(timed.size(), pts.size()) << trace;
        EXPECT_LE(pts.size() - timed.size(), 2u) << trace;
        const size_t skipped = pts.size() - timed.size();
        for (size_t i = 0; i < timed.size(); ++i)
            EXPECT_EQ(timed[i].mediaTime, ts::Mod33(pts[i + skipped])) << trace << " timed " << i;
    }
    EXPECT_EQ(reference.outputLines.size(), expectedOutputs) << path;
    EXPECT_EQ(reference.eos.size(), expectedOutputs) << path;
    EXPECT_EQ(reference.Copied(), 0u) << path;
    for (const std::string w : {"189", "random:1", "random:2", "random:7"})
    {
        std::vector<std::string> windowed = base;
        windowed.insert(windowed.end(), {"--window", w});
        const CoreRun run = RunCore(path, windowed);
        ASSERT_EQ(run.status, 0) << path << " " << w;
        EXPECT_EQ(run.outputLines, reference.outputLines) << path << " " << w;
        EXPECT_EQ(run.eos.size(), expectedOutputs) << path << " " << w;
        EXPECT_EQ(run.Copied(), 0u) << path << " " << w;
        for (const std::string& line : reference.outputLines)
        {
            const std::string name = Json::Parse(line)["output"].str;
            EXPECT_TRUE(run.Joined(file, name) == reference.Joined(file, name)) << path << " " << w << " " << name;
            EXPECT_TRUE(TimedOf(run, name) == TimedOf(reference, name)) << path << " " << w << " " << name;
        }
    }
}

TEST(TransportStreamsCoreDump, GeneratedTransportStreamsAsFFprobeListsThem)
{
    if (!HaveTool("ffprobe") && !RequireStreams())
        GTEST_SKIP() << "ffprobe is not installed";
    for (const std::string& name : ts::GeneratedTransportStreams())
    {
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        CheckTransportStream(path, ReadFile(path));
    }
}

// A time reset half way: every stream resumes at its next unit start, its timed samples from there those of the
// PES packets ffprobe finds from that byte (audio from its first frame on; a first delivery split into a re-sent
// header and the rest counts once), and no sample lies before the byte.
TEST(TransportStreamsCoreDump, ResetHalfWayResumesEachStreamAtItsNextUnitStart)
{
    if (!HaveTool("ffprobe") && !RequireStreams())
        GTEST_SKIP() << "ffprobe is not installed";
    for (const char* name : {"ts_mpeg2_mp2.ts", "ts_h264_aac.ts", "ts_hevc_ac3.ts", "ts_h264_ac3_eac3_systemb.ts"})
    {
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const Bytes file = ReadFile(path);
        const ts::ToolFacts& facts = ts::FactsOf(path);
        const long long reset = static_cast<long long>(file.size() / 2 / 188 * 188);
        for (const std::string w : {"65536", "189"})
        {
            const std::string trace = std::string(name) + " --window " + w;
            const CoreRun run = RunCore(path, {"--set", "Select info passesd by media time=1", "--window", w,
                                               "--reset-at", std::to_string(reset)});
            ASSERT_EQ(run.status, 0) << trace;
            bool after = false;
            for (const std::string& line : run.lines)
            {
                after = after || line == "{\"reset\": " + std::to_string(reset) + "}";
                const Json j = Json::Parse(line);
                if (after && j.Has("sample"))
                {
                    EXPECT_GE(j["pos"].Int(), reset) << trace << ": " << line;
                }
            }
            ASSERT_TRUE(after) << trace;
            for (const ts::ToolStream& s : facts.streams)
            {
                const std::string output = OutputOf(run, s.pid, s.program);
                ASSERT_NE(output, "") << trace << " PID " << s.pid;
                std::vector<long long> pts;
                for (const ts::ProbedPES& p : s.pes)
                    if (p.hasPTS && p.pos >= reset)
                        pts.push_back(p.pts);
                std::vector<long long> timed;
                long long last = -1;
                for (const Timed& t : TimedOf(run, output))
                    if (t.pos >= reset && t.pos != last)
                    {
                        timed.push_back(t.mediaTime);
                        last = t.pos;
                    }
                const bool video = s.codec == "mpeg2video" || s.codec == "h264" || s.codec == "hevc";
                ASSERT_LE(timed.size(), pts.size()) << trace << " " << output;
                const size_t skipped = pts.size() - timed.size();
                EXPECT_LE(skipped, video ? 0u : 2u) << trace << " " << output;
                for (size_t i = 0; i < timed.size(); ++i)
                    EXPECT_EQ(timed[i], ts::Mod33(pts[i + skipped])) << trace << " " << output << " timed " << i;
            }
        }
    }
}

// ts_h264_aac.ts with its PMT listing AAC as stream_type 0x95 (CRC made anew): no AAC output, unless the
// override makes 0x95 count as 0x0F again; then the AAC output is the original's.
TEST(TransportStreamsCoreDump, OverrideGivesBackAStreamOfAnUnknownStreamType)
{
    const std::string path = GeneratedStream("ts_h264_aac.ts");
    if (path.empty())
        GTEST_SKIP() << "ts_h264_aac.ts missing";
    Bytes file = ReadFile(path);
    size_t rewritten = 0;
    for (size_t at = 0; at + 188 <= file.size(); at += 188)
    {
        BYTE* p = file.data() + at;
        const unsigned pid = ((p[1] & 0x1F) << 8) | p[2];
        if (pid != 0x1000 || (p[1] & 0x40) == 0)
            continue;
        BYTE* section = p + 4 + 1 + p[4];
        const size_t length = ((section[1] & 0x0F) << 8) | section[2];
        const size_t infoLength = ((section[10] & 0x0F) << 8) | section[11];
        for (size_t e = 12 + infoLength; e + 5 <= 3 + length - 4;)
        {
            if (section[e] == 0x0F)
            {
                section[e] = 0x95;
                ++rewritten;
            }
            e += 5 + (((section[e + 3] & 0x0F) << 8) | section[e + 4]);
        }
        const UINT32 crc = ts::Crc32(section, 3 + length - 4);
        for (int i = 0; i < 4; ++i)
            section[3 + length - 4 + static_cast<size_t>(i)] = static_cast<BYTE>(crc >> (24 - 8 * i));
    }
    ASSERT_GT(rewritten, 0u);
    const std::string copy = ScratchDir() + "/ts_h264_aac_95.ts";
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const CoreRun original = RunCore(path, {});
    const CoreRun without = RunCore(copy, {});
    ASSERT_EQ(without.status, 0);
    EXPECT_EQ(without.outputLines.size(), 1u);
    EXPECT_EQ(OutputOf(without, 257, 1), "");
    const CoreRun with = RunCore(copy, {"--override", "0x95=0x0F"});
    ASSERT_EQ(with.status, 0);
    EXPECT_EQ(with.outputLines, original.outputLines);
    const std::string aac = OutputOf(original, 257, 1);
    ASSERT_NE(aac, "");
    EXPECT_EQ(with.Joined(file, aac), original.Joined(ReadFile(path), aac));
    EXPECT_EQ(TimedOf(with, aac), TimedOf(original, aac));
    for (const char* bad : {"0x10000=1", "x=1", "15"})
        EXPECT_EQ(RunCore(copy, {"--override", bad}).status, 2) << bad;
}
} // namespace
} // namespace kolbrin_test
