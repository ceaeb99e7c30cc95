// What the dump tests of the audio formats share: the frames of a stream against ffprobe's packets, whatever the
// chunking, and detection's answer on other files.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"

namespace kolbrin_test
{
// The frames of the dump of `path` (the detect line dropped), checked against what ffprobe said of `probed`
// (the file itself, or the original of a converted copy): one frame per packet at its position and of its size,
// each reaching to the next, with ffprobe's sample rate and `channels` (ffprobe's count when negative). Every
// chunking gives the same lines, and detection accepts the stream strictly and leniently.
inline std::vector<Json> ExpectFramesOfProbe(const std::string& format, const std::string& path,
                                             const std::string& probed, int channels = -1)
{
    int status = -1;
    const std::vector<std::string> reference = RunDump({format, path, "--chunk", "0"}, &status);
    EXPECT_EQ(status, 0);
    ExpectSameLinesUnderEveryChunking({format, path}, reference, path + " ");
    std::vector<Json> lines = ParseLines(reference);
    if (lines.empty())
    {
        ADD_FAILURE() << "no output for " << path;
        return lines;
    }
    const Json detect = lines.front()["detect"];
    EXPECT_TRUE(detect["strict"].b) << path;
    EXPECT_TRUE(detect["lenient"].b) << path;
    lines.erase(lines.begin());

    const std::vector<ProbePacket> packets = ReadProbePackets(probed);
    const std::vector<ProbeStream> streams = ReadProbeStreams(probed);
    EXPECT_EQ(streams.size(), 1u) << probed;
    if (streams.empty())
        return lines;
    if (channels < 0)
        channels = streams[0].channels;
    EXPECT_EQ(detect["sample_rate"].Int(), streams[0].sample_rate) << path;
    EXPECT_EQ(detect["channels"].Int(), channels) << path;
    EXPECT_EQ(lines.size(), packets.size()) << path;
    for (size_t i = 0; i < lines.size() && i < packets.size(); ++i)
    {
        const Json& f = lines[i];
        EXPECT_EQ(f["pos"].Int(), packets[i].pos) << path << " frame " << i;
        EXPECT_EQ(f["frame_size"].Int(), packets[i].size) << path << " frame " << i;
        EXPECT_EQ(f["size"].Int(), f["frame_size"].Int()) << path << " frame " << i;
        EXPECT_EQ(f["sample_rate"].Int(), streams[0].sample_rate) << path << " frame " << i;
        EXPECT_EQ(f["channels"].Int(), channels) << path << " frame " << i;
    }
    return lines;
}

// Detection's answers (strict, lenient) in the dump of a file of another format.
inline std::pair<bool, bool> DetectAnswers(const std::string& format, const std::string& path)
{
    const std::vector<std::string> lines = RunDump({format, path});
    if (lines.empty())
        return {true, true};
    const Json first = Json::Parse(lines.front());
    return {first["detect"]["strict"].b, first["detect"]["lenient"].b};
}

// 256 KiB of random bytes in the build folder, under a name of the caller's.
inline std::string RandomFile(const std::string& name)
{
    const std::string path = BinaryDir() + "/" + name;
    std::mt19937 rng(0x5eed);
    std::string bytes(256 * 1024, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
} // namespace kolbrin_test
