/*
 * Holds the dump of generated ADTS AAC streams against what ffprobe and ffmpeg make of the same
 * files. Both tests walk kStreams, pass over entries whose stream has no path, and count the
 * finished ones, so that a run without streams reports a skip instead of an empty pass. The first
 * pairs each dump line after the detect line with the ffprobe packet of the same index. The second
 * compares the asc of the detect line with the extradata of an MP4 copy made in ScratchDir().
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"

namespace kolbrin_test
{
namespace
{
struct AdtsStream
{
    const char* name;
    long long rate;     // as read
    long long channels; // as read
    // Differs from rate only in the 7350 Hz entry, as probeChannels differs from channels only in
    // the 7.1 one.
    long long probeRate;
    long long probeChannels;
};

// Index 12 (7350 Hz) reads as 96000 Hz and channel configuration 7 (7.1) as 2 channels: the ADTS header record
// maps those two values so, where ffprobe says 7350 Hz and 8 channels.
const AdtsStream kStreams[] = {
    {"aac_lc_8k_mono.aac", 8000, 1, 8000, 1},      {"aac_lc_22k_stereo.aac", 22050, 2, 22050, 2},
    {"aac_lc_44k_51.aac", 44100, 6, 44100, 6},     {"aac_main_44k_51.aac", 44100, 6, 44100, 6},
    {"aac_lc_48k_stereo.aac", 48000, 2, 48000, 2}, {"aac_lc_96k_mono.aac", 96000, 1, 96000, 1},
    {"aac_lc_48k_71.aac", 48000, 2, 48000, 8},     {"aac_lc_7350_mono.aac", 96000, 1, 7350, 1},
};

long long ObjectType(const std::string& profile)
{
    // Any other profile gives -1, so the object type comparison fails instead of passing
    // unnoticed.
    return profile == "Main" ? 1 : profile == "LC" ? 2 : -1;
}

TEST(DumpAdts, FramesRatesAndChannelsAsFfprobeSays)
{
    int checked = 0;
    for (const AdtsStream& s : kStreams)
    {
        SCOPED_TRACE(s.name);
        const std::string path = GeneratedStream(s.name);
        if (path.empty())
            continue;
        const std::vector<ProbePacket> packets = ReadProbePackets(path);
        const std::vector<ProbeStream> streams = ReadProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const std::vector<Json> lines = ParseLines(RunDump({"adts", path}));
        // One detect line, then one line per packet: this equality keeps lines[i + 1] in range
        // below.
        ASSERT_EQ(lines.size(), packets.size() + 1);
        const Json& detect = lines[0]["detect"];
        EXPECT_TRUE(detect["detected"].b);
        EXPECT_EQ(detect["first_frame"].Int(), 0);
        EXPECT_EQ(detect["sample_rate"].Int(), s.rate);
        EXPECT_EQ(detect["channels"].Int(), s.channels);
        // 1024 samples per frame, one raw data block each.
        const long long duration = 10240000000LL / s.rate;
        for (size_t i = 0; i < packets.size(); ++i)
        {
            const Json& u = lines[i + 1];
            // Position and size are asserted, since after one shifted frame the later comparisons
            // would mean nothing.
            ASSERT_EQ(u["pos"].Int(), packets[i].pos) << i;
            ASSERT_EQ(u["size"].Int(), packets[i].size) << i;
            EXPECT_EQ(u["sample_rate"].Int(), s.rate);
            EXPECT_EQ(u["channels"].Int(), s.channels);
            EXPECT_EQ(u["object_type"].Int(), ObjectType(streams[0].profile));
            // In units of 100 ns, truncated: 232199 at 44100 Hz, and 106666 for the 7350 Hz
            // stream, which counts as 96000 Hz.
            EXPECT_EQ(u["duration"].Int(), duration);
        }
        EXPECT_EQ(streams[0].sample_rate, s.probeRate);
        EXPECT_EQ(streams[0].channels, s.probeChannels);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no ADTS stream generated";
}

// The AudioSpecificConfig ffmpeg stores when it copies the stream into an MP4, as ffprobe shows it.
std::string Mp4Extradata(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string mp4 = ScratchDir() + "/" + name + ".mp4";
    int status = -1;
    RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + path + "' -c copy '" +
                   mp4 + "'",
               &status);
    if (status != 0)
        return "";
    const std::string out = RunCommand("ffprobe -v error -show_streams -show_data '" + mp4 + "'");
    // extradata=
    // 00000000: 1190                                     ..
    std::string hex;
    size_t at = out.find("extradata=\n");
    if (at == std::string::npos)
        return "";
    // Steps over "extradata=" and its newline, 11 characters, to the first dump line.
    at += 11;
    // A dump line has eight offset digits, then ": ", then the hex from column 10; the first line
    // of another shape ends the loop.
    while (at + 10 < out.size() && out.compare(at + 8, 2, ": ") == 0)
    {
        const size_t end = out.find('\n', at);
        // Forty characters span eight groups of four digits with their spaces. The text column
        // behind them must stay out, as its letters a to f would count as digits.
        const std::string dump = out.substr(at + 10, 40);
        for (char c : dump)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at = end + 1;
    }
    return hex;
}

TEST(DumpAdts, AudioSpecificConfigIsTheOneFfmpegStoresInAnMp4)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    int checked = 0;
    for (const AdtsStream& s : kStreams)
    {
        SCOPED_TRACE(s.name);
        const std::string path = GeneratedStream(s.name);
        if (path.empty())
            continue;
        const std::vector<Json> lines = ParseLines(RunDump({"adts", path}));
        ASSERT_FALSE(lines.empty());
        const std::string asc = lines[0]["detect"]["asc"].str;
        const std::string stored = Mp4Extradata(path);
        // Empty means that the copy failed or that ffprobe showed no extradata.
        ASSERT_FALSE(stored.empty());
        if (std::string(s.name) == "aac_lc_7350_mono.aac")
        {
            // Read as 96000 Hz, the rate is written as index 0; ffmpeg keeps index 12.
            EXPECT_EQ(stored, "1608");
            // The first 5 bits are the object type, the next 4 the rate index, the next 4 the
            // channels: 0x1608 reads 2, 12, 1 and 0x1008 reads 2, 0, 1.
            EXPECT_EQ(asc, "1008");
            continue;
        }
        EXPECT_EQ(asc, stored);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no ADTS stream generated";
}
} // namespace
} // namespace kolbrin_test
