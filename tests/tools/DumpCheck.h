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

// The detect object that the first line of format over the bare video stream at path holds, after checking it
// against ffprobe: detected, the profile (ffprobe's name mapped to its number by profiles), the level, the
// picture size and the frame duration of ffprobe's r_frame_rate. A Null value when there is no such line.
inline Json ExpectVideoDetectAsFfprobe(const std::string& format, const std::string& path,
                                       const std::map<std::string, long long>& profiles)
{
    const std::vector<Json> lines = ParseLines(RunDump({format, path}));
    const std::vector<ProbeStream> streams = ReadProbeStreams(path);
    if (lines.empty() || streams.size() != 1)
    {
        ADD_FAILURE() << "no detect line or not one ffprobe stream: " << lines.size() << " " << streams.size();
        return Json();
    }
    const Json d = lines[0]["detect"];
    const ProbeStream& s = streams[0];
    EXPECT_TRUE(d["detected"].b);
    EXPECT_EQ(d["profile"].Int(), profiles.at(s.profile));
    const std::string level =
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=level -of csv=p=0 '" + path + "'");
    EXPECT_EQ(d["level"].Int(), std::stoll(level));
    EXPECT_EQ(d["width"].Int(), s.width);
    EXPECT_EQ(d["height"].Int(), s.height);
    const long long num = std::stoll(s.r_frame_rate);
    const long long den = std::stoll(s.r_frame_rate.substr(s.r_frame_rate.find('/') + 1));
    EXPECT_EQ(d["frame_duration"].Int(), 10000000 * den / num);
    return d;
}

// What the transport stream container decides for a stream of the codec ffprobe names (an E_ESType code), and
// whether the stream's units come out of the scan tree seeded with it. LATM and DVB subtitles get plain carriers,
// and so does DTS in the scan tree; Blu-ray LPCM (stream_type 0x80) is absent: it gets no stream, since ffmpeg
// writes its HDMV registration in the program_info and not in the ES_info loop that the stream_type's support
// asks for.
struct TransportType
{
    std::string type;
    bool parsed;
};
inline const std::map<std::string, TransportType>& TransportTypes()
{
    static const std::map<std::string, TransportType> types = {
        {"mpeg2video", {"1", true}},     {"mp2", {"2", true}},   {"mp3", {"2", true}},   {"ac3", {"3", true}},
        {"eac3", {"3", true}},           {"dts", {"4", false}},  {"aac", {"6", true}},   {"aac_latm", {"7", false}},
        {"mpeg4", {"11", true}},         {"h264", {"12", true}}, {"hevc", {"14", true}}, {"s302m", {"16", true}},
        {"dvb_subtitle", {"23", false}},
    };
    return types;
}
} // namespace kolbrin_test
