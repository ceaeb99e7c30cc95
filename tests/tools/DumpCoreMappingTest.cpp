// kolbrin-dump core's mappings, unmappings and time resets on generated streams: each mapping answered by its
// line, a mapped output carrying ffmpeg's -c copy bytes (or the PID's whole packets) while the output it displaces
// is idle, refused mappings leaving no sink, unmapping giving the stream back, and a reset reading on from its byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// The value of "key": N (a number) in a line, or -1.
long long Number(const std::string& line, const std::string& key)
{
    const std::string tag = "\"" + key + "\": ";
    const std::size_t at = line.find(tag);
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + tag.size()));
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// The bytes of the samples of one output, and the positions of its first and last sample.
struct Delivered
{
    long long bytes = 0;
    long long first = -1;
    long long last = -1;
};
Delivered Of(const std::vector<std::string>& lines, const std::string& output, long long from = 0)
{
    Delivered d;
    for (const std::string& l : lines)
        if (l.rfind("{\"sample\": \"" + output + "\"", 0) == 0 && Number(l, "pos") >= from)
        {
            d.bytes += Number(l, "size");
            if (d.first < 0)
                d.first = Number(l, "pos");
            d.last = Number(l, "pos");
        }
    return d;
}

TEST(DumpCoreMapping, MappingsAreAnsweredAndCarryTheCopiedStream)
{
    const std::string ts = GeneratedStream("ts_mpeg2_mp2.ts");
    const std::string vob = GeneratedStream("dvd_mpeg2_ac3_lpcm_dvdsub.vob");
    const std::string mpg = GeneratedStream("mpeg1_system.mpg");
    const std::string m2v = GeneratedStream("mpeg2_open_gop.m2v");
    if (ts.empty() || vob.empty() || mpg.empty() || m2v.empty())
        GTEST_SKIP();
    constexpr int kNoSink = -2;
    constexpr int kPackets = -3; // whole transport packets of the PID
    struct Case
    {
        std::string file;
        std::string option;
        std::string value;
        std::string hr;
        int ffmpegStream; // the stream whose -c copy bytes the output carries, or kNoSink, kPackets
        std::string displaced;
        long long type;
    };
    const Case cases[] = {
        {ts, "--map-pid", "0x100:1", "0x00000000", 0, "Video (PID 256 @ Prog# 1)", 3},
        {ts, "--map-pid", "0x100:0", "0x00000000", kPackets, "", 3},
        {ts, "--map-pid", "0x2000:0", "0x80070057", kNoSink, "", 3},
        {ts, "--map-pid", "0x100:4", "0x80070057", kNoSink, "", 3},
        {vob, "--map-pid", "0x100:1", "0x80004005", kNoSink, "", 2},
        {vob, "--map-stream-id", "0xE0:8", "0x00000000", 1, "Video (ID 224 @ Prog# 0)", 2},
        {vob, "--map-stream-id", "0xBD:5:0x80:4", "0x00000000", 2, "AC3 (ID 189/128 @ Prog# 0)", 2},
        {mpg, "--map-stream-id", "0xE0:10", "0x00000000", 0, "Video (ID 224 @ Prog# 0)", 1},
        {m2v, "--map-stream-id", "0xE0:12", "0x00000000", 0, "VES", 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option + " " + c.value);
        int status = -1;
        const std::vector<std::string> lines = RunDump({"core", c.file, c.option, c.value}, &status);
        EXPECT_EQ(status, 0);
        const std::string name = c.option.substr(2) + " " + c.value;
        EXPECT_TRUE(Has(lines, "{\"map\": \"" + name + "\", \"hr\": \"" + c.hr + "\"}"));
        EXPECT_EQ(Has(lines, "{\"eos\": \"" + name + "\"}"), c.ffmpegStream != kNoSink);
        if (c.ffmpegStream >= 0)
        {
            const std::string copied =
                RunCommand("ffmpeg -v error -i '" + c.file + "' -map 0:" + std::to_string(c.ffmpegStream) +
                           " -c copy -f data - | wc -c");
            EXPECT_EQ(Of(lines, name).bytes, std::stoll(copied));
        }
        if (c.ffmpegStream == kPackets)
        {
            // One sample per packet of the PID, each the whole packet, the first timed at 0.
            const std::vector<std::uint8_t> file = ReadFile(c.file);
            long long packets = 0;
            for (std::size_t at = 0; at + 188 <= file.size(); at += 188)
                packets += (((file[at + 1] & 0x1F) << 8) | file[at + 2]) == 0x100 ? 1 : 0;
            long long samples = 0;
            bool first = true;
            for (const std::string& l : lines)
                if (l.rfind("{\"sample\": \"" + name + "\"", 0) == 0)
                {
                    ++samples;
                    EXPECT_EQ(Number(l, "size"), 188) << l;
                    EXPECT_EQ(file[static_cast<std::size_t>(Number(l, "pos"))], 0x47) << l;
                    if (first)
                    {
                        EXPECT_EQ(Number(l, "time"), 0) << l;
                    }
                    first = false;
                }
            EXPECT_EQ(samples, packets);
        }
        if (!c.displaced.empty())
        {
            EXPECT_GT(Of(lines, name).bytes, 0);
            EXPECT_EQ(Of(lines, c.displaced).bytes, 0);
            EXPECT_TRUE(Has(lines, "{\"eos\": \"" + c.displaced + "\"}"));
        }
        EXPECT_EQ(lines.back(), "{\"type\": " + std::to_string(c.type) + "}");
    }
}

TEST(DumpCoreMapping, UnmappingGivesTheStreamBackAndResetReadsOnFromItsByte)
{
    const std::string ts = GeneratedStream("ts_mpeg2_mp2.ts");
    const std::string vob = GeneratedStream("dvd_mpeg2_ac3_lpcm_dvdsub.vob");
    if (ts.empty() || vob.empty())
        GTEST_SKIP();
    struct Case
    {
        std::string file;
        std::string option;
        std::string value;
        std::string displaced;
        long long unit; // the largest unit the unmapping may wait for
    };
    const Case cases[] = {
        {vob, "--map-stream-id", "0xE0:8", "Video (ID 224 @ Prog# 0)", 2048},
        {ts, "--map-pid", "0x100:1", "Video (PID 256 @ Prog# 1)", 188},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option + " " + c.value);
        const std::string name = c.option.substr(2) + " " + c.value;
        const std::vector<std::string> lines =
            RunDump({"core", c.file, "--window", "189", c.option, c.value, "--unmap-at", "100000"});
        long long at = -1;
        for (const std::string& l : lines)
            if (l.rfind("{\"unmap\": \"" + name + "\"", 0) == 0 &&
                l.find("\"hr\": \"0x00000000\"") != std::string::npos)
                at = Number(l, "pos");
        ASSERT_GE(at, 100000);
        EXPECT_LT(at, 100000 + 189 + c.unit);
        // The mapped output gets nothing from there; the detected one, idle while mapped, resumes after it.
        EXPECT_GT(Of(lines, name).bytes, 0);
        EXPECT_LT(Of(lines, name).last, at);
        EXPECT_GT(Of(lines, c.displaced, at).bytes, 0);
        EXPECT_EQ(Of(lines, c.displaced).first, Of(lines, c.displaced, at).first);
        EXPECT_TRUE(Has(lines, "{\"eos\": \"" + c.displaced + "\"}"));
    }
    {
        const std::vector<std::string> lines = RunDump({"core", ts, "--reset-at", "150000"});
        EXPECT_TRUE(Has(lines, "{\"reset\": 150000}"));
        std::size_t reset = 0;
        while (reset < lines.size() && lines[reset] != "{\"reset\": 150000}")
            ++reset;
        for (std::size_t i = reset; i < lines.size(); ++i)
        {
            if (lines[i].rfind("{\"sample\"", 0) == 0)
            {
                EXPECT_GE(Number(lines[i], "pos"), 150000) << lines[i];
            }
        }
    }
}
} // namespace
} // namespace kolbrin_test
