// kolbrin demux over real streams: the committed sample gives an H.264 pin and an AAC pin holding ffmpeg's bytes
// of each stream, with their sidecars and a summary that adds them up; the source's alignment, sinks that hold
// samples back, --null and a file read while it is still being written change none of it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestDump.h"
#include "support/TestStreams.h"
#include "tools/KolbrinRun.h"

namespace
{
namespace fs = std::filesystem;
using kolbrin_test::Json;
using kolbrin_test::KolbrinRun;

std::string SamplePath()
{
    return kolbrin_test::SourceDir() + "/tests/data/sample.ts";
}

std::string FfmpegCopy(const std::string& path, int index)
{
    return kolbrin_test::RunCommand("ffmpeg -v quiet -nostdin -i " + kolbrin_test::ShellQuote(path) +
                                    " -map 0:" + std::to_string(index) + " -c copy -f data -");
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Json> SidecarLines(const fs::path& path)
{
    std::vector<Json> lines;
    std::istringstream in(FileText(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(Json::Parse(line));
    return lines;
}

// A fresh directory under the scratch directory.
fs::path NewDir(const std::string& name)
{
    const fs::path dir = fs::path(kolbrin_test::ScratchDir()) / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return dir;
}

// Every file of the directory by name, with its bytes.
std::vector<std::pair<std::string, std::string>> Files(const fs::path& dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
        files.emplace_back(entry.path().filename().string(), FileText(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

TEST(KolbrinDemux, SampleGivesAnH264PinAnAacPinAndASummary)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const fs::path out = NewDir("sample-out");
    const KolbrinRun run = kolbrin_test::RunKolbrin({"demux", SamplePath(), out.string(), "--timeout", "120"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.pins.size(), 2u);

    struct Expected
    {
        const char* file;
        const char* major;
        const char* subtype;
        long long pid;
    };
    const Expected expected[] = {{"0.h264", "MEDIATYPE_Video", "MEDIASUBTYPE_H264_2", 0x100},
                                 {"1.aac", "MEDIATYPE_Audio", "MEDIASUBTYPE_MPEG_HEAAC", 0x101}};
    long long samples = 0;
    long long bytes = 0;
    for (int n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        const Json& pin = run.Pin(n);
        EXPECT_EQ(pin["major"].str, expected[n].major);
        EXPECT_EQ(pin["subtype"].str, expected[n].subtype);
        EXPECT_EQ(pin["pid"].Int(), expected[n].pid);
        EXPECT_EQ(pin["program"].Int(), 1);
        EXPECT_TRUE(pin["connected"].b);

        const std::string data = FileText(out / expected[n].file);
        EXPECT_EQ(data, FfmpegCopy(SamplePath(), n));
        EXPECT_EQ(pin["bytes"].Int(), static_cast<long long>(data.size()));

        // The sidecar: the segment first, the end of stream last, a line per sample between them that adds up to
        // the pin's counts and times.
        const std::vector<Json> lines = SidecarLines(out / (std::to_string(n) + ".samples.jsonl"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front()["segment"].str, pin["pin"].str);
        EXPECT_EQ(lines.back()["eos"].str, pin["pin"].str);
        long long sum = 0;
        std::vector<long long> starts;
        for (size_t i = 1; i + 1 < lines.size(); ++i)
        {
            EXPECT_EQ(lines[i]["sample"].str, pin["pin"].str);
            EXPECT_FALSE(lines[i].Has("copy"));
            sum += lines[i]["size"].Int();
            if (lines[i].Has("start"))
                starts.push_back(lines[i]["start"].Int());
        }
        EXPECT_TRUE(lines[1]["discontinuity"].b);
        EXPECT_TRUE(lines[1]["sync_point"].b);
        EXPECT_EQ(pin["samples"].Int(), static_cast<long long>(lines.size() - 2));
        EXPECT_EQ(pin["bytes"].Int(), sum);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(pin["first_time"].Int(), starts.front());
        EXPECT_EQ(pin["last_time"].Int(), starts.back());
        samples += pin["samples"].Int();
        bytes += pin["bytes"].Int();
    }
    EXPECT_EQ(Files(out).size(), 4u);
    EXPECT_EQ(run.summary["source"].str, SamplePath());
    EXPECT_EQ(run.summary["stream_type"].str, "TRANSPORT");
    EXPECT_EQ(run.summary["pins"].Int(), 2);
    EXPECT_EQ(run.summary["samples"].Int(), samples);
    EXPECT_EQ(run.summary["bytes"].Int(), bytes);
    EXPECT_EQ(run.summary["copied"].Int(), 0);
    EXPECT_TRUE(run.summary.Has("seconds"));
}

TEST(KolbrinDemux, BareStreamGivesOnePinHoldingTheFile)
{
    struct Case
    {
        const char* name;
        const char* file;
        bool bStreamParser;
    };
    const Case cases[] = {
        {"mp2_48k.mp2", "0.mpa", true},
        {"ac3_stereo.ac3", "0.ac3", true},
        {"eac3_stereo.eac3", "0.ac3", true},
        {"aac_lc_48k_stereo.aac", "0.aac", true},
        {"h264_high_bframes.h264", "0.h264", false},
        {"mpeg1.m1v", "0.m2v", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        const fs::path out = NewDir("bare");
        std::vector<std::string> args = {"demux", path, out.string(), "--timeout", "120"};
        if (c.bStreamParser)
            args.push_back("--stream-parser");
        const KolbrinRun run = kolbrin_test::RunKolbrin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.pins.size(), 1u);
        EXPECT_TRUE(run.pins[0]["connected"].b);
        EXPECT_TRUE(FileText(out / c.file) == FileText(path));
        EXPECT_EQ(run.summary["copied"].Int(), 0);
    }
}

// The pin lines without the run's time, for runs that must agree.
std::vector<std::string> PinCounts(const KolbrinRun& run)
{
    std::vector<std::string> counts;
    for (const Json& pin : run.pins)
        counts.push_back(pin["pin"].str + " " + std::to_string(pin["samples"].Int()) + " " +
                         std::to_string(pin["bytes"].Int()) + " " + std::to_string(pin["first_time"].Int()) + " " +
                         std::to_string(pin["last_time"].Int()));
    return counts;
}

TEST(KolbrinDemux, AlignmentAndHeldSamplesGiveTheSameFiles)
{
    struct Stream
    {
        const char* name;
        std::vector<std::string> options;
    };
    const Stream streams[] = {
        {"ts_mpeg2_mp2_dvbsub.ts", {}},
        {"vob_mpeg2_ac3_lpcm_dvdsub.vob", {"--set", "Subpicture support=1"}},
        {"mpeg1_system.mpg", {}},
    };
    const std::vector<std::vector<std::string>> variants = {
        {"--align", "512"}, {"--align", "65536"}, {"--hold", "1"}, {"--hold", "1", "--align", "512"}, {"--hold", "8"}};
    for (const Stream& s : streams)
    {
        SCOPED_TRACE(s.name);
        const std::string path = kolbrin_test::GeneratedStream(s.name);
        if (path.empty())
            continue;
        const fs::path reference = NewDir("reference");
        std::vector<std::string> args = {"demux", path, reference.string(), "--timeout", "120"};
        args.insert(args.end(), s.options.begin(), s.options.end());
        const KolbrinRun fixed = kolbrin_test::RunKolbrin(args);
        ASSERT_EQ(fixed.status, 0) << fixed.err;
        ASSERT_FALSE(fixed.pins.empty());
        const auto files = Files(reference);
        for (const std::vector<std::string>& variant : variants)
        {
            SCOPED_TRACE(variant[0] + " " + variant[1]);
            const fs::path out = NewDir("variant");
            std::vector<std::string> more = {"demux", path, out.string(), "--timeout", "120"};
            more.insert(more.end(), s.options.begin(), s.options.end());
            more.insert(more.end(), variant.begin(), variant.end());
            const KolbrinRun run = kolbrin_test::RunKolbrin(more);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(PinCounts(run), PinCounts(fixed));
            EXPECT_TRUE(Files(out) == files);
        }
        // --null writes nothing, not even in the working directory, and counts the same.
        const fs::path cwd = NewDir("null-cwd");
        fs::create_directories(cwd);
        std::vector<std::string> null = {"demux", path, "--null", "--timeout", "120"};
        null.insert(null.end(), s.options.begin(), s.options.end());
        const KolbrinRun run = kolbrin_test::RunKolbrin(null, cwd.string());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PinCounts(run), PinCounts(fixed));
        EXPECT_TRUE(Files(cwd).empty());
    }
}

// A program stream in which no stream is found: the demultiplexer takes the source and makes no pin, so nothing
// runs and the run ends at once with its summary, writing files or not.
TEST(KolbrinDemux, ASourceWithoutStreamsEndsAtOnceWithNoPins)
{
    const std::string path =
        kolbrin_test::SourceDir() + "/fuzz/corpus/core_streams/22b00f3e8b067771d507210de6d20445ede420e0";
    const fs::path out = NewDir("no-stream-out");
    const std::vector<std::vector<std::string>> runs = {{"--null"}, {out.string()}};
    for (const std::vector<std::string>& more : runs)
    {
        SCOPED_TRACE(more[0]);
        std::vector<std::string> args = {"demux", path, "--timeout", "30"};
        args.insert(args.end(), more.begin(), more.end());
        const KolbrinRun run = kolbrin_test::RunKolbrin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.pins.empty());
        EXPECT_EQ(run.summary["pins"].Int(), 0);
        EXPECT_EQ(run.summary["samples"].Int(), 0);
        EXPECT_EQ(run.summary["bytes"].Int(), 0);
        EXPECT_LT(run.summary["seconds"].number, 1.0);
    }
    EXPECT_TRUE(Files(out).empty());
}

TEST(KolbrinDemux, GrowingFileGivesTheFixedFilesRunsFiles)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2_dvbsub.ts");
    const std::vector<std::uint8_t> bytes = kolbrin_test::ReadFile(path);
    const fs::path reference = NewDir("growing-reference");
    // The connection reads "Init data length" bytes before the run starts: kept small, the run starts while the
    // file is still short.
    const std::vector<std::string> init = {"--set", "Init data length=65536"};
    const KolbrinRun fixed =
        kolbrin_test::RunKolbrin({"demux", path, reference.string(), init[0], init[1], "--timeout", "120"});
    ASSERT_EQ(fixed.status, 0) << fixed.err;

    const fs::path growing = fs::path(kolbrin_test::ScratchDir()) / "growing.ts";
    std::ofstream file(growing, std::ios::binary | std::ios::trunc);
    // Enough for the connection to find the streams; the rest comes while it runs.
    size_t written = std::min<size_t>(bytes.size(), 100000);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(written));
    file.flush();

    const fs::path out = NewDir("growing-out");
    KolbrinRun run;
    std::thread reader(
        [&]
        {
            run = kolbrin_test::RunKolbrin(
                {"demux", growing.string(), out.string(), init[0], init[1], "--growing=5000", "--timeout", "60"});
        });
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> piece(1, 20000);
    bool bWaited = false;
    while (written < bytes.size())
    {
        if (!bWaited && written >= bytes.size() / 2)
        {
            // Half way the samples of what was written already are on their way out: the run follows the file
            // rather than waiting for its end.
            bWaited = true;
            // The wait stays below the quiet period that would end the file.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            auto anyData = [&]
            {
                for (const auto& [name, data] : Files(out))
                    if (name.find(".samples.") == std::string::npos && !data.empty())
                        return true;
                return false;
            };
            // No ASSERT here: the reader thread must be joined whatever happens.
            while (!anyData() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(anyData()) << "nothing came out of the first half of the file";
        }
        const size_t n = std::min(piece(random), bytes.size() - written);
        file.write(reinterpret_cast<const char*>(bytes.data() + written), static_cast<std::streamsize>(n));
        file.flush();
        written += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    file.close();
    reader.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PinCounts(run), PinCounts(fixed));
    EXPECT_TRUE(Files(out) == Files(reference));
    EXPECT_EQ(run.summary["source"].str, growing.string());
}
} // namespace
