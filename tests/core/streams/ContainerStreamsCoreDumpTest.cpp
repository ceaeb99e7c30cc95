// Program streams, MPEG-1 system streams and PVA files through the core as the filter drives it (kolbrin-dump
// core): the container is detected, its streams found by the initial parse and offered under their display
// names with their payload offsets, one output per stream ffprobe lists; per output the samples joined are what
// ffmpeg copies out of the file, the timed samples those of the packets ffprobe gives a PTS, with the raw PTS as
// media time and stream times that follow the PTS; all of it the same under every window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAGenerator.h"
#include "platform/MulDiv.h"
#include "streamlib/formats/dts/DTSHdr.h"
#include "support/CoreRun.h"
#include "support/ProbedStreams.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

const std::vector<std::string> kWindows = {"0", "65536", "4096", "189", "random:1", "random:2", "random:7"};
const std::string kMediaTimeIsPTS = "Select info passesd by media time=1";
const std::string kSubpictures = "Subpicture support=1";

struct Output
{
    std::string name;
    std::string key;
    long long offset = 0;
    bool operator<(const Output& o) const { return name < o.name; }
};

std::vector<Output> Outputs(const CoreRun& run)
{
    std::vector<Output> outputs;
    for (const std::string& line : run.outputLines)
    {
        const Json j = Json::Parse(line);
        outputs.push_back(Output{j["output"].str, j["key"].str, j["payload_offset"].Int()});
    }
    return outputs;
}

std::string KeyText(const SPL::StreamKey& key)
{
    char text[SPL::STREAM_KEY_TEXT_SIZE];
    return key.ToString(text);
}

// A timed sample as it must come under every window.
struct Timed
{
    long long pos, time, mediaTime;
    bool discontinuity;
    bool operator==(const Timed&) const = default;
};

std::vector<Timed> TimedSamples(const CoreRun& run, const std::string& name)
{
    std::vector<Timed> timed;
    for (const Json& s : run.samples)
        if (s["sample"].str == name && s.Has("time"))
            timed.push_back(Timed{s["pos"].Int(), s["time"].Int(), s.Has("media_time") ? s["media_time"].Int() : -1,
                                  s["discontinuity"].b});
    return timed;
}

// A stream that ffmpeg lists: what the core must make of it.
struct Expected
{
    ProbedStream probed;
    std::string name;
};

// The names of the outputs the file must give, by key text: the display names of each stream's kind.
void CheckFile(const std::string& path, Container c, const std::vector<std::string>& args, long long type,
               const std::vector<Output>& expected, bool timeSynchronised = true)
{
    const Bytes file = ReadFile(path);
    std::vector<std::string> base = args;
    base.insert(base.end(), {"--set", kMediaTimeIsPTS});
    std::vector<std::string> whole = base;
    whole.insert(whole.end(), {"--window", "0"});
    const CoreRun reference = RunCore(path, whole);
    ASSERT_EQ(reference.status, 0) << path;
    EXPECT_EQ(reference.type, type) << path;

    std::vector<Output> outputs = Outputs(reference);
    std::vector<Output> sorted = outputs, wanted = expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(wanted.begin(), wanted.end());
    ASSERT_EQ(sorted.size(), wanted.size()) << path;
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        EXPECT_EQ(sorted[i].name, wanted[i].name) << path;
        EXPECT_EQ(sorted[i].offset, wanted[i].offset) << path << " " << wanted[i].name;
    }

    // Every stream ffmpeg lists has its output under its key, with what ffmpeg copies and ffprobe times.
    const std::vector<ProbedStream> probed = Probe(path, c);
    size_t matched = 0;
    LONGLONG delta = TIME_NOT_SET;
    for (const ProbedStream& p : probed)
    {
        const std::string trace = path + " " + p.codec + " #" + std::to_string(p.index);
        const auto output = std::find_if(outputs.begin(), outputs.end(),
                                         [&](const Output& o) { return o.key == KeyText(p.key); });
        if (output == outputs.end())
        {
            // Sub-pictures only with their setting.
            EXPECT_EQ(p.codec, "dvd_subtitle") << trace << ": no output";
            continue;
        }
        ++matched;
        EXPECT_EQ(output->offset, p.offset) << trace;
        EXPECT_EQ(reference.FirstSubtype(output->name), FirstSubtypeFor(p.codec)) << trace;
        const Bytes joined = reference.Joined(file, output->name);
        const bool audio = p.codec != "mpeg2video" && p.codec != "mpeg1video" && p.codec != "h264" &&
                           p.codec != "hevc" && p.codec != "mpeg4" && p.codec != "dvd_subtitle";
        // Audio from its first frame on, which the first-sample deliverer waits for.
        const size_t lead = p.expected.size() - std::min(p.expected.size(), joined.size());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), p.expected.begin() + static_cast<long>(lead)))
            << trace << ": " << joined.size() << " bytes, ffmpeg " << p.expected.size();
        EXPECT_LE(lead, audio ? 8192u : 0u) << trace;

        const std::vector<Timed> timed = TimedSamples(reference, output->name);
        // The audio samples before the first frame are not delivered; their PTS goes with them.
        const size_t skippedPTS = p.pts.size() - std::min(p.pts.size(), timed.size());
        EXPECT_EQ(skippedPTS, lead == 0 ? 0u : skippedPTS) << trace;
        EXPECT_LE(skippedPTS, audio ? 2u : 0u) << trace;
        for (size_t i = 0; i < timed.size(); ++i)
        {
            const LONGLONG pts = p.pts[i + skippedPTS];
            EXPECT_EQ(timed[i].mediaTime, c == Container::PVA ? -1 : pts) << trace << " timed " << i;
            // Once every stream runs on the common time line, each time is its PTS less one value per file.
            const bool noSync = output->name[0] == '~';
            if (!timeSynchronised || noSync || SPL::PTSToReferenceTime(pts - p.pts.front()) < 10000000)
                continue;
            const LONGLONG d = SPL::PTSToReferenceTime(pts) - timed[i].time;
            if (delta == TIME_NOT_SET)
                delta = d;
            EXPECT_EQ(d, delta) << trace << " timed " << i;
        }
        // Untimed samples carry no media time.
        for (const Json& s : reference.samples)
        {
            if (s["sample"].str == output->name && !s.Has("time"))
            {
                EXPECT_FALSE(s.Has("media_time")) << trace;
            }
        }
    }
    EXPECT_EQ(matched, outputs.size()) << path;

    // The windows change nothing: the same outputs, bytes and timed samples.
    for (const std::string& w : kWindows)
    {
        std::vector<std::string> windowed = base;
        windowed.insert(windowed.end(), {"--window", w});
        const CoreRun run = RunCore(path, windowed);
        const std::string trace = path + " --window " + w;
        ASSERT_EQ(run.status, 0) << trace;
        EXPECT_EQ(run.outputLines, reference.outputLines) << trace;
        EXPECT_EQ(run.eos.size(), outputs.size()) << trace;
        EXPECT_EQ(run.Copied(), 0u) << trace;
        for (const Output& o : outputs)
        {
            EXPECT_TRUE(run.Joined(file, o.name) == reference.Joined(file, o.name)) << trace << " " << o.name;
            EXPECT_TRUE(TimedSamples(run, o.name) == TimedSamples(reference, o.name)) << trace << " " << o.name;
        }
    }
}

const std::vector<Output> kDvdStreams = {{"Video (ID 224 @ Prog# 0)", "", 0},
                                         {"AC3 (ID 189/128 @ Prog# 0)", "", 4},
                                         {"LPCM (ID 189/160 @ Prog# 0)", "", 7}};

TEST(ContainerStreamsCoreDump, DVDProgramStreamsWithAndWithoutSubpictures)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : {"vob_mpeg2_ac3_lpcm_dvdsub.vob", "dvd_mpeg2_ac3_lpcm_dvdsub.vob"})
    {
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        CheckFile(path, Container::Program, {}, 2, kDvdStreams);
        std::vector<Output> all = kDvdStreams;
        all.push_back({"~Subpicture (ID 189/32 @ Prog# 0)", "", 1});
        CheckFile(path, Container::Program, {"--set", kSubpictures}, 2, all);

        // Without sub-pictures the other streams deliver what they deliver with them.
        const Bytes file = ReadFile(path);
        const CoreRun without = RunCore(path, {});
        const CoreRun with = RunCore(path, {"--set", kSubpictures});
        for (const Output& o : kDvdStreams)
        {
            EXPECT_TRUE(without.Joined(file, o.name) == with.Joined(file, o.name)) << path << " " << o.name;
            EXPECT_TRUE(TimedSamples(without, o.name) == TimedSamples(with, o.name)) << path << " " << o.name;
        }
    }
}

TEST(ContainerStreamsCoreDump, ProgramAndSystemStreams)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const Output video{"Video (ID 224 @ Prog# 0)", "", 0};
    const Output audio{"Audio (ID 192 @ Prog# 0)", "", 0};
    struct Case
    {
        const char* file;
        Container container;
        long long type;
        std::vector<Output> outputs;
    };
    const Case cases[] = {
        {"vob_mpeg2_dts.vob", Container::Program, 2, {video, {"DTS (ID 189/136 @ Prog# 0)", "", 4}}},
        {"vob_h264_ac3.vob", Container::Program, 2, {{"H264 (ID 226 @ Prog# 0)", "", 0}, {"AC3 (ID 189/128 @ Prog# 0)", "", 4}}},
        {"vob_hevc_mp2.vob", Container::Program, 2, {{"HEVC (ID 224 @ Prog# 0)", "", 0}, audio}},
        {"vob_mpeg4_ac3.vob", Container::Program, 2, {{"MPEG4 (ID 224 @ Prog# 0)", "", 0}, {"AC3 (ID 189/128 @ Prog# 0)", "", 4}}},
        {"vob_mpeg2_ac3x2.vob",
         Container::Program,
         2,
         {video, {"AC3 (ID 189/128 @ Prog# 0)", "", 4}, {"AC3 (ID 189/129 @ Prog# 0)", "", 4}}},
        {"svcd_pal.mpg", Container::Program, 2, {video, audio}},
        {"mpeg1_system.mpg", Container::System, 1, {video, audio}},
        {"vcd_pal.mpg", Container::System, 1, {video, audio}},
    };
    for (const Case& c : cases)
        if (const std::string path = GeneratedStream(c.file); !path.empty())
            CheckFile(path, c.container, {}, c.type, c.outputs);
}

// PVA files written from the set's MPEG-2 video and MP2 streams, with video pieces of the largest size and of
// 1000 bytes. A PVA file's packets carry no raw PTS for the media time.
TEST(ContainerStreamsCoreDump, PVAFiles)
{
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    TempDir dir("core-dump-pva");
    const std::vector<std::string> paths = WritePVAFiles(dir, video, audio);
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths)
        CheckFile(path, Container::PVA, {}, 5, {{"Video (ID 1 @ Prog# 0)", "", 0}, {"Audio (ID 2 @ Prog# 0)", "", 0}});
}

// DTS frames that begin each private_stream_1 payload, with no sub-stream header before them: the stream is
// named by the key of its packets, whose sub-stream id is the first byte of the sync word, and nothing of its
// payload is left out.
TEST(ContainerStreamsCoreDump, DTSFramesWithoutSubStreamHeaders)
{
    KOLBRIN_STREAM_OR_SKIP(dtsPath, "dts_51.dts");
    const Bytes dts = ReadFile(dtsPath);
    Bytes file;
    size_t frames = 0;
    for (size_t at = 0; at < dts.size();)
    {
        SPL_DTS::DTSHdr header;
        ASSERT_TRUE(header.Read(dts.data() + at, static_cast<UINT32>(dts.size() - at))) << "frame at " << at;
        const size_t size = std::min<size_t>(header.GetFrameSize(), dts.size() - at);
        pes_test::Pes pes;
        pes.streamId = 0xBD;
        pes.ptsDtsFlags = 2;
        pes.pts = 90000 + frames * 960; // 512 samples at 48 kHz
        pes.payload.assign(dts.begin() + static_cast<long>(at), dts.begin() + static_cast<long>(at + size));
        const Bytes packet = pes_test::Join({pes_test::PackHeader(pes.pts, 0, 20000), pes.Build()});
        file.insert(file.end(), packet.begin(), packet.end());
        at += size;
        ++frames;
    }
    TempDir dir("core-dump-dts");
    const std::string path = (dir / "dts_frames.mpg").string();
    AppendToFile(path, file);
    for (const std::string& w : kWindows)
    {
        const CoreRun run = RunCore(path, {"--window", w});
        ASSERT_EQ(run.status, 0) << w;
        ASSERT_EQ(run.outputLines.size(), 1u) << w;
        EXPECT_EQ(run.outputLines[0], "{\"output\": \"DTS (ID 189/127 @ Prog# 0)\", \"key\": \"" +
                                          KeyText(SPL::StreamKey(0, 0xBD, 0x7F, 0, 0)) +
                                          "\", \"payload_offset\": 0, \"types\": [\"MEDIASUBTYPE_DTS\"]}")
            << w;
        EXPECT_TRUE(run.Joined(file) == dts) << w;
        EXPECT_EQ(TimedSamples(run, "DTS (ID 189/127 @ Prog# 0)").size(), frames) << w;
    }
}

TEST(ContainerStreamsCoreDump, ContainersAreDetectedOrForcedAndOtherInputsRefused)
{
    KOLBRIN_STREAM_OR_SKIP(vob, "vob_mpeg2_ac3x2.vob");
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_mpeg2_mp2.ts");
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_closed_gop.m2v");
    EXPECT_EQ(RunCore(vob, {"--type", "2"}).type, 2);
    // A transport stream is the probe's choice; a bare stream is detected when no container is found.
    EXPECT_EQ(RunCore(ts, {}).type, 3);
    EXPECT_EQ(RunCore(m2v, {"--summary"}).type, 4);
    struct Case
    {
        std::string path;
        std::vector<std::string> args;
    };
    const Case refused[] = {
        {ts, {"--stream-parser"}},          // nor a transport stream
        {m2v, {"--type", "2"}},             // detected as another type
        {vob, {"--stream-parser"}},         // the stream parser takes no container
        {vob, {"--type", "2", "--stream-parser"}},
        {vob, {"--type", "5"}},
    };
    for (const Case& c : refused)
    {
        int status = -1;
        std::vector<std::string> all = {"core", c.path};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const std::vector<std::string> lines = RunDump(all, &status);
        EXPECT_EQ(status, 1) << c.path << " " << (c.args.empty() ? "" : c.args[0]);
        EXPECT_TRUE(lines.empty()) << c.path;
    }
}
} // namespace
} // namespace kolbrin_test
