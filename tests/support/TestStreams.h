// Finding the generated test streams and what ffprobe said of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kolbrin_test
{
// Where make-streams.sh wrote the stream set: $KOLBRIN_STREAMS_DIR, else the build directory's streams/.
std::string StreamsDir();
// The path of a generated stream, or "" when it is not there.
std::string StreamPath(const std::string& name);
// The path of a generated stream, or "" (then a failure when every stream must be there), for loops over many
// streams that go on past a missing one.
std::string GeneratedStream(const std::string& name);
// The files a byte path is tried on: an odd-length pattern file written into the folder (no alignment or buffer
// size divides its length, so the last read is always short), then the generated transport stream, program stream
// and bare H.264 stream that are there.
std::vector<std::string> BytePathFiles(const std::string& dir);
// KOLBRIN_REQUIRE_STREAMS=1: a missing stream or tool fails the test instead of skipping it.
bool RequireStreams();
std::string SourceDir();
std::string BinaryDir();
// A directory of this test process's own for files it writes (tests run side by side, each in its own process),
// made on first use and removed when the process ends.
std::string ScratchDir();

// True when the command is on PATH.
bool HaveTool(const std::string& tool);
// Runs a shell command; answers its standard output (exit status in *status when given).
std::string RunCommand(const std::string& command, int* status = nullptr);
// ffmpeg -stream_loop LOOPS -i SOURCE -map 0 -c copy -f FORMAT TO: the stream LOOPS + 1 times over, its counters and
// times running on; false when ffmpeg fails.
bool WriteLoopedCopy(const std::string& source, int loops, const std::string& format, const std::string& to);

std::vector<std::uint8_t> ReadFile(const std::string& path);

// One line of X.packets.csv; absent values are INT64_MIN.
struct ProbePacket
{
    int stream_index = 0;
    std::int64_t pts = INT64_MIN;
    std::int64_t dts = INT64_MIN;
    std::int64_t pos = INT64_MIN;
    std::int64_t size = 0;
    std::string flags;
    bool IsKey() const { return flags.find('K') != std::string::npos; }
};

// One line of X.streams.csv.
struct ProbeStream
{
    int index = 0;
    std::string codec_name;
    std::string profile;
    std::string id;
    int sample_rate = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
    std::string r_frame_rate;
};

std::vector<ProbePacket> ReadProbePackets(const std::string& streamPath);
std::vector<ProbeStream> ReadProbeStreams(const std::string& streamPath);
std::vector<std::string> ReadManifest();
} // namespace kolbrin_test

// Declares `var` as the path of the generated stream `name`, or skips the test (fails it under
// KOLBRIN_REQUIRE_STREAMS=1) when the stream is not there.
#define KOLBRIN_STREAM_OR_SKIP(var, name)                                                                              \
    const std::string var = ::kolbrin_test::StreamPath(name);                                                          \
    if (var.empty())                                                                                                   \
    {                                                                                                                  \
        if (::kolbrin_test::RequireStreams())                                                                          \
            FAIL() << "generated stream missing: " << (name);                                                          \
        GTEST_SKIP() << "generated stream missing: " << (name);                                                        \
    }

// Skips (or fails under KOLBRIN_REQUIRE_STREAMS=1) when a command-line tool is not installed.
#define KOLBRIN_TOOL_OR_SKIP(tool)                                                                                     \
    if (!::kolbrin_test::HaveTool(tool))                                                                               \
    {                                                                                                                  \
        if (::kolbrin_test::RequireStreams())                                                                          \
            FAIL() << "tool missing: " << (tool);                                                                      \
        GTEST_SKIP() << "tool missing: " << (tool);                                                                    \
    }
