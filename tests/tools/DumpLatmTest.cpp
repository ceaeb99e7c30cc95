/*
 * Runs the dump tool's latm format and holds its output against ffprobe: a detection line first,
 * then one line per LOAS frame in packet order. Both tests go through the same helper. Bare files
 * are checked at the packet positions ffprobe reports, while audio copied out of a transport
 * stream by ffmpeg is checked at offsets added up from the packet sizes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"

namespace kolbrin_test
{
namespace
{
// Every frame at ffprobe's position and size, with the StreamMuxConfig's rate and channels.
void ExpectFramesAsFfprobeSays(const std::string& file, const std::vector<ProbePacket>& packets, int streamIndex,
                               const ProbeStream& stream, bool positions)
{
    const std::vector<Json> lines = ParseLines(RunDump({"latm", file}));
    ASSERT_FALSE(lines.empty());
    const Json& detect = lines[0]["detect"];
    EXPECT_TRUE(detect["detected"].b);
    EXPECT_EQ(detect["sample_rate"].Int(), stream.sample_rate);
    EXPECT_EQ(detect["channels"].Int(), stream.channels);
    EXPECT_GE(detect["config"].str.size(), 20u);
    size_t line = 1;
    long long pos = 0;
    int configs = 0;
    for (const ProbePacket& p : packets)
    {
        if (p.stream_index != streamIndex)
            continue;
        ASSERT_LT(line, lines.size());
        const Json& u = lines[line++];
        // For extracted audio the probed positions lie in the transport stream, so a frame is
        // expected at the sum of the sizes before it: after frames of 300 and 310 bytes the third
        // starts at 610.
        ASSERT_EQ(u["pos"].Int(), positions ? p.pos : pos);
        ASSERT_EQ(u["size"].Int(), p.size);
        pos += p.size;
        // Counts the frames that bring their own StreamMuxConfig; a stream without one could not
        // be decoded.
        configs += u["use_same_mux"].Int() == 0;
        EXPECT_EQ(u["sample_rate"].Int(), stream.sample_rate);
        EXPECT_EQ(u["channels"].Int(), stream.channels);
        EXPECT_EQ(u["object_type"].Int(), 2); // ffprobe: LC
        EXPECT_EQ(u["num_program"].Int(), 0);
        EXPECT_EQ(u["num_layer"].Int(), 0);
        EXPECT_EQ(u["num_sub_frames"].Int(), 0);
        EXPECT_FALSE(u.Has("duration"));
    }
    EXPECT_EQ(line, lines.size());
    EXPECT_GE(configs, 1);
}

TEST(DumpLatm, LoasFilesFramesAndConfigurationAsFfprobeSays)
{
    int checked = 0;
    for (const char* name : {"aac_lc.latm", "aac_lc_44k_51.latm"})
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const std::vector<ProbeStream> streams = ReadProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_EQ(streams[0].codec_name, "aac_latm");
        ExpectFramesAsFfprobeSays(path, ReadProbePackets(path), 0, streams[0], true);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no LATM stream generated";
}

TEST(DumpLatm, TransportStreamFramesAndConfigurationAsFfprobeSays)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac_latm.ts");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    // The LOAS frames of the transport stream, back to back.
    const std::string out = ScratchDir() + "/ts_h264_aac_latm.latm";
    int status = -1;
    RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + path +
                   "' -map 0:a -c copy -f data '" + out + "'",
               &status);
    ASSERT_EQ(status, 0);
    ProbeStream audio;
    // The index of the stream kept here later picks its packets out of those of the whole
    // transport stream.
    for (const ProbeStream& s : ReadProbeStreams(path))
        if (s.codec_name == "aac_latm")
            audio = s;
    ASSERT_EQ(audio.codec_name, "aac_latm");
    ExpectFramesAsFfprobeSays(out, ReadProbePackets(path), audio.index, audio, false);
}
} // namespace
} // namespace kolbrin_test
