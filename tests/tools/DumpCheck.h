// What the dump tests share: the same lines whatever the chunking, and the generated streams a test walks over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
// The dump with args gives the reference lines under every chunking of Chunkings(), or under every one but the
// in-place ones for a format that refuses them; trace leads each failure's message.
inline void ExpectSameLinesUnderEveryChunking(const std::vector<std::string>& args,
                                              const std::vector<std::string>& reference, const std::string& trace = "",
                                              bool inPlace = true)
{
    for (const auto& chunking : Chunkings())
    {
        if (!inPlace && chunking.front() == "--inplace")
            continue;
        std::vector<std::string> all = args;
        all.insert(all.end(), chunking.begin(), chunking.end());
        EXPECT_EQ(RunDump(all), reference) << trace << chunking.back();
    }
}

// The path of a generated stream, or "" (a failure when every stream must be there).
inline std::string GeneratedStream(const std::string& name)
{
    const std::string path = StreamPath(name);
    if (path.empty() && RequireStreams())
        ADD_FAILURE() << "generated stream missing: " << name;
    return path;
}
// What the transport stream container decides for a stream of the codec ffprobe names (an E_ESType code), and
// whether the stream gets a carrier-bound parser. LATM and DVB subtitles get plain carriers; Blu-ray LPCM
// (stream_type 0x80) is absent: it gets no stream, since ffmpeg writes its HDMV registration in the
// program_info and not in the ES_info loop that the stream_type's support asks for.
struct TransportType
{
    std::string type;
    bool parsed;
};
inline const std::map<std::string, TransportType>& TransportTypes()
{
    static const std::map<std::string, TransportType> types = {
        {"mpeg2video", {"1", true}},     {"mp2", {"2", true}},   {"mp3", {"2", true}},   {"ac3", {"3", true}},
        {"eac3", {"3", true}},           {"dts", {"4", true}},   {"aac", {"6", true}},   {"aac_latm", {"7", false}},
        {"mpeg4", {"11", true}},         {"h264", {"12", true}}, {"hevc", {"14", true}}, {"s302m", {"16", true}},
        {"dvb_subtitle", {"23", false}},
    };
    return types;
}
} // namespace kolbrin_test
