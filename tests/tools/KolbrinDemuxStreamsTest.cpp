// `kolbrin demux` over every generated stream, PVA files and ten-fold loops, at source alignments 1, 512 and
// 65536: one pin per stream ffprobe lists (but Blu-ray LPCM in a 192-byte stream, DVD navigation packets and,
// without their setting, DVD subpictures), matched by PID or stream id; each pin's file what ffmpeg copies out of
// the stream (a bare stream: the file); each sidecar the core's samples from the first timed one, as kolbrin-dump
// core delivers them with the same settings, and as many timed ones as ffprobe finds PES packets with a PTS (a bare
// stream: one). Bare LATM and DTS, and foreign containers, are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KolbrinDemuxCheck.h"
#include "containers/pva/PVAGenerator.h"

namespace kolbrin_test::demux
{
namespace
{
namespace fs = std::filesystem;

enum class Kind
{
    Transport,
    Program, // program streams and MPEG-1 system streams
    PVA,
    BareVideo,
    BareAudio, // through the stream parser
    Loop,      // ten-fold loops of a transport stream, a VOB and an MPEG-1 system stream
    Refused,
};

// The kind of a generated stream by its name; false for a name no kind is known for.
bool KindOf(const std::string& name, Kind* kind)
{
    const std::string ext = fs::path(name).extension().string();
    struct Rule
    {
        const char* ext;
        Kind kind;
    };
    static const Rule kRules[] = {
        {".ts", Kind::Transport},  {".m2ts", Kind::Transport}, {".vob", Kind::Program},    {".mpg", Kind::Program},
        {".m1v", Kind::BareVideo}, {".m2v", Kind::BareVideo},  {".h264", Kind::BareVideo}, {".hevc", Kind::BareVideo},
        {".m4v", Kind::BareVideo}, {".h263", Kind::BareVideo}, {".mp2", Kind::BareAudio},  {".mp3", Kind::BareAudio},
        {".ac3", Kind::BareAudio}, {".eac3", Kind::BareAudio}, {".aac", Kind::BareAudio},  {".latm", Kind::Refused},
        {".dts", Kind::Refused},
    };
    // Files of foreign containers.
    if (name.rfind("probe_", 0) == 0 || name.rfind("refuse_", 0) == 0)
    {
        *kind = Kind::Refused;
        return true;
    }
    for (const Rule& r : kRules)
        if (ext == r.ext)
        {
            *kind = r.kind;
            return true;
        }
    return false;
}

std::string DataDir()
{
    const fs::path dir = fs::path(BinaryDir()) / "kolbrin-demux";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

// The file at path, made by make (writing the path it is given) unless it is there and newer than source; test
// processes side by side each write their own and rename it into place.
std::string MadeOnce(const std::string& path, const std::string& source, const std::function<bool(const std::string&)>& make)
{
    std::error_code ec;
    if (fs::exists(path, ec) && fs::last_write_time(path, ec) >= fs::last_write_time(source, ec))
        return path;
    const std::string part = path + "." + std::to_string(::getpid());
    if (!make(part))
    {
        fs::remove(part, ec);
        return "";
    }
    fs::rename(part, path, ec);
    return ec ? "" : path;
}

std::vector<std::string> PVAFiles()
{
    const std::string video = GeneratedStream("mpeg2_closed_gop.m2v");
    const std::string audio = GeneratedStream("mp2_48k.mp2");
    if (video.empty() || audio.empty())
        return {};
    std::vector<std::string> paths;
    for (std::size_t piece : {PVAGenerator::MAX_LENGTH - 4, std::size_t{1000}})
    {
        const std::string path = DataDir() + "/pieces" + std::to_string(piece) + ".pva";
        paths.push_back(MadeOnce(path, video,
                                 [&](const std::string& to)
                                 {
                                     PVAGenerator::Options options;
                                     options.videoPiece = piece;
                                     return PVAGenerator(ReadFile(video), ReadFile(audio), options).Write(to);
                                 }));
    }
    return paths;
}

// ffmpeg -stream_loop 9 -i F -map 0 -c copy, in F's own format.
std::vector<std::string> LoopFiles()
{
    std::vector<std::string> paths;
    for (const auto& [name, format] : {std::pair<const char*, const char*>{"ts_h264_aac.ts", "mpegts"},
                                       {"vob_mpeg2_ac3_lpcm_dvdsub.vob", "vob"},
                                       {"mpeg1_system.mpg", "mpeg"}})
    {
        const std::string source = GeneratedStream(name);
        if (source.empty())
            continue;
        paths.push_back(MadeOnce(DataDir() + "/loop10_" + name, source,
                                 [&](const std::string& to) { return WriteLoopedCopy(source, 9, format, to); }));
    }
    return paths;
}

// A stream key as kolbrin-dump core writes it: "Prog P, PID N", "Prog P, SID S" or "Prog P, SID S, SubSID U".
struct Key
{
    long long program = -1, pid = 0, streamId = 0, subStreamId = 0;
};
Key ParseKey(const std::string& text)
{
    Key k;
    if (std::sscanf(text.c_str(), "Prog %lld, PID %lld", &k.program, &k.pid) == 2)
        return k;
    std::sscanf(text.c_str(), "Prog %lld, SID %lld, SubSID %lld", &k.program, &k.streamId, &k.subStreamId);
    return k;
}

// Where two line lists part, for a failure message.
std::string FirstDifference(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    return "line " + std::to_string(i) + " of " + std::to_string(got.size()) + " (expected " +
           std::to_string(want.size()) + "): \"" + (i < got.size() ? got[i] : "") + "\", expected \"" +
           (i < want.size() ? want[i] : "") + "\"";
}

std::string FirstDifference(const Bytes& got, const Bytes& want)
{
    const auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    return std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size()) + ", first difference at " +
           std::to_string(a - got.begin());
}

// The ffprobe stream a pin carries: by PID in a transport stream, by stream id (or private_stream_1 sub-stream
// id) in a program stream, by kind in a PVA file.
const ToolStream* StreamOf(const std::vector<ToolStream>& streams, Kind kind, const Key& key)
{
    for (const ToolStream& s : streams)
    {
        if (kind == Kind::PVA ? (s.codec == "mpeg2video") == (key.streamId == 1)
            : key.pid != 0    ? s.id == static_cast<unsigned>(key.pid)
            : key.streamId == 0xBD
                ? s.id == static_cast<unsigned>(key.subStreamId)
                : s.id == 0x100u + static_cast<unsigned>(key.streamId))
            return &s;
    }
    return nullptr;
}

// The major type of a pin of the codec ffprobe names; "" for one not checked here (subtitles, subpictures).
std::string MajorOf(const std::string& codec)
{
    static const char* const kVideo[] = {"mpeg1video", "mpeg2video", "h264", "hevc", "mpeg4", "h263"};
    static const char* const kAudio[] = {"mp2", "mp3", "ac3", "eac3", "aac", "aac_latm", "dts", "s302m", "pcm_dvd"};
    for (const char* v : kVideo)
        if (codec == v)
            return "MEDIATYPE_Video";
    for (const char* a : kAudio)
        if (codec == a)
            return "MEDIATYPE_Audio";
    return "";
}

bool HasSetting(const std::vector<std::string>& sets, const std::string& set)
{
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

void CheckStream(const std::string& path, Kind kind, long alignment, const std::vector<std::string>& sets)
{
    std::string trace = fs::path(path).filename().string() + " --align " + std::to_string(alignment);
    std::vector<std::string> dumpArgs, args = {"--align", std::to_string(alignment)};
    if (kind == Kind::BareAudio)
    {
        dumpArgs.push_back("--stream-parser");
        args.push_back("--stream-parser");
    }
    for (const std::string& set : sets)
    {
        trace += " --set \"" + set + "\"";
        dumpArgs.insert(dumpArgs.end(), {"--set", set});
        args.insert(args.end(), {"--set", set});
    }
    SCOPED_TRACE(trace);
    const CoreRun core = RunCore(path, dumpArgs);
    ASSERT_EQ(core.status, 0);
    const bool bare = kind == Kind::BareVideo || kind == Kind::BareAudio;
    const std::vector<ToolStream> streams = bare ? std::vector<ToolStream>() : ToolStreams(path, kind == Kind::PVA ? "-f pva" : "");

    const std::string dir = ScratchDir() + "/" + fs::path(path).filename().string();
    std::error_code ec;
    fs::remove_all(dir, ec);
    std::vector<std::string> command = {"demux", path, dir};
    command.insert(command.end(), args.begin(), args.end());
    const KolbrinRun run = RunKolbrin(command);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.pins.size(), core.outputLines.size()) << run.err;

    const Bytes file = bare ? ReadFile(path) : Bytes();
    std::vector<const ToolStream*> carried;
    long long samples = 0, bytes = 0, copied = 0;
    for (size_t n = 0; n < run.pins.size(); ++n)
    {
        const Json& pin = run.pins[n];
        const std::string name = pin["pin"].str;
        SCOPED_TRACE("pin " + std::to_string(n) + " \"" + name + "\"");
        EXPECT_EQ(pin["n"].Int(), static_cast<long long>(n));
        EXPECT_TRUE(pin["connected"].b);
        const auto output = std::find_if(core.outputLines.begin(), core.outputLines.end(),
                                         [&](const std::string& l) { return Json::Parse(l)["output"].str == name; });
        ASSERT_NE(output, core.outputLines.end()) << "no core output of that name";
        const Key key = ParseKey(Json::Parse(*output)["key"].str);
        EXPECT_EQ(pin["program"].Int(), key.program);
        EXPECT_EQ(pin["pid"].Int(), key.pid);
        EXPECT_EQ(pin["stream_id"].Int(), key.streamId);
        EXPECT_EQ(pin["substream_id"].Int(), key.subStreamId);
        const std::string subtype = pin["subtype"].str;
        EXPECT_EQ(subtype, core.FirstSubtype(name));
        if (kind == Kind::BareVideo || kind == Kind::BareAudio)
        {
            EXPECT_EQ(pin["major"].str, kind == Kind::BareVideo ? "MEDIATYPE_Video" : "MEDIATYPE_Audio");
        }

        Bytes expected = file;
        size_t timed = 1;
        if (!bare)
        {
            const ToolStream* s = StreamOf(streams, kind, key);
            ASSERT_NE(s, nullptr) << "no stream of ffprobe's";
            carried.push_back(s);
            if (kind == Kind::Transport || kind == Kind::Loop)
            {
                EXPECT_EQ(pin["program"].Int(), static_cast<long long>(s->program));
            }
            expected = PinBytes(*s);
            timed = s->timed;
            if (const std::string major = MajorOf(s->codec); !major.empty())
            {
                EXPECT_EQ(pin["major"].str, major) << s->codec;
            }
        }
        const std::string stem = dir + "/" + std::to_string(n);
        const Bytes data = ReadFile(stem + "." + Extension(subtype));
        EXPECT_TRUE(data == expected) << FirstDifference(data, expected);

        const std::vector<std::string> sidecar = ReadSidecar(stem + ".samples.jsonl");
        const bool audioOrVideo = pin["major"].str == "MEDIATYPE_Video" || pin["major"].str == "MEDIATYPE_Audio";
        const std::vector<std::string> want = ExpectedSidecar(core, name, !audioOrVideo);
        EXPECT_TRUE(sidecar == want) << FirstDifference(sidecar, want);
        long long pinSamples = 0, pinTimed = 0, pinCopied = 0, first = 0, last = 0;
        for (const std::string& line : sidecar)
        {
            if (line.rfind("sample", 0) != 0)
                continue;
            ++pinSamples;
            pinCopied += line.find(" copy") != std::string::npos ? 1 : 0;
            if (const size_t start = line.find(" start="); start != std::string::npos)
            {
                last = std::atoll(line.c_str() + start + 7);
                first = pinTimed++ == 0 ? last : first;
            }
        }
        EXPECT_EQ(static_cast<size_t>(pinTimed), timed) << "timed samples, ffprobe's PES packets with a PTS";
        EXPECT_EQ(pin["samples"].Int(), pinSamples);
        EXPECT_EQ(pin["bytes"].Int(), static_cast<long long>(data.size()));
        EXPECT_EQ(pin.Has("first_time"), pinTimed != 0);
        if (pinTimed != 0)
        {
            EXPECT_EQ(pin["first_time"].Int(), first);
            EXPECT_EQ(pin["last_time"].Int(), last);
        }
        samples += pinSamples;
        bytes += static_cast<long long>(data.size());
        copied += pinCopied;
    }
    // Every stream ffprobe lists has its pin but those the demultiplexer takes no stream of.
    for (const ToolStream& s : streams)
        if (std::find(carried.begin(), carried.end(), &s) == carried.end())
        {
            EXPECT_TRUE(s.codec == "pcm_bluray" || s.codec == "dvd_nav_packet" ||
                        (s.codec == "dvd_subtitle" && !HasSetting(sets, "Subpicture support=1")))
                << s.codec << " #" << s.index << " has no pin";
        }
    EXPECT_EQ(run.summary["source"].str, path);
    EXPECT_EQ(run.summary["pins"].Int(), static_cast<long long>(run.pins.size()));
    EXPECT_EQ(run.summary["samples"].Int(), samples);
    EXPECT_EQ(run.summary["bytes"].Int(), bytes);
    EXPECT_EQ(run.summary["copied"].Int(), copied);
    fs::remove_all(dir, ec);
}

#define KOLBRIN_PROGRAM_OR_SKIP()                                                                                      \
    if (!fs::exists(ProgramPath()))                                                                                    \
        GTEST_SKIP() << "the kolbrin program is not built: " << ProgramPath();

class KolbrinDemuxStreams : public ::testing::TestWithParam<std::tuple<Kind, long>>
{
};

TEST_P(KolbrinDemuxStreams, PinsFilesAndSidecarsAsFfmpegAndTheCoreGiveThem)
{
    KOLBRIN_PROGRAM_OR_SKIP();
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const auto [kind, alignment] = GetParam();
    std::vector<std::string> paths;
    if (kind == Kind::PVA)
        paths = PVAFiles();
    else if (kind == Kind::Loop)
        paths = LoopFiles();
    else
        for (const std::string& name : ReadManifest())
            if (Kind k; KindOf(name, &k) && k == kind)
                paths.push_back(GeneratedStream(name));
    ASSERT_FALSE(paths.empty()) << "no stream of this kind";
    for (const std::string& path : paths)
    {
        ASSERT_FALSE(path.empty());
        std::vector<std::string> sets;
        // A ten-fold loop runs with the least buffer budget, so that the receive window wraps round its region
        // many times.
        if (kind == Kind::Loop)
            sets.push_back("Init data length=65536");
        CheckStream(path, kind, alignment, sets);
        if (path.find("dvdsub") != std::string::npos)
        {
            sets.push_back("Subpicture support=1");
            CheckStream(path, kind, alignment, sets);
        }
    }
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<Kind, long>>& info)
{
    static const char* const kNames[] = {"Transport", "Program", "PVA", "BareVideo", "BareAudio", "Loop", "Refused"};
    return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) + "_Align" +
           std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kinds, KolbrinDemuxStreams,
                         ::testing::Combine(::testing::Values(Kind::Transport, Kind::Program, Kind::PVA,
                                                              Kind::BareVideo, Kind::BareAudio, Kind::Loop),
                                            ::testing::Values(1L, 512L, 65536L)),
                         ParamName);

TEST(KolbrinDemuxMatrix, EveryGeneratedStreamHasItsKind)
{
    const std::vector<std::string> names = ReadManifest();
    if (names.empty() && !RequireStreams())
        GTEST_SKIP() << "no generated streams";
    for (const std::string& name : names)
    {
        Kind kind;
        EXPECT_TRUE(KindOf(name, &kind)) << name << ": no kind; add its rule";
    }
}

// Bare LATM and DTS through the stream parser, and the files of foreign containers: refused, with the reason on
// stderr, and no pin.
TEST(KolbrinDemuxMatrix, RefusesBareLatmAndDtsAndForeignContainers)
{
    KOLBRIN_PROGRAM_OR_SKIP();
    size_t refused = 0;
    for (const std::string& name : ReadManifest())
    {
        Kind kind;
        if (!KindOf(name, &kind) || kind != Kind::Refused)
            continue;
        const std::string path = GeneratedStream(name);
        const bool foreign = name.rfind("probe_", 0) == 0 || name.rfind("refuse_", 0) == 0;
        std::vector<std::string> command = {"demux", path, ScratchDir() + "/" + name};
        if (!foreign)
            command.push_back("--stream-parser");
        const KolbrinRun run = RunKolbrin(command);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_TRUE(run.pins.empty()) << name;
        EXPECT_FALSE(run.err.empty()) << name;
        ++refused;
    }
    if (refused == 0 && RequireStreams())
        ADD_FAILURE() << "no stream to refuse";
}
} // namespace
} // namespace kolbrin_test::demux
