/*
 * Checks the dump tool's "pes-payload" command, which writes the payload of one stream_id to a
 * file. The first test compares that file byte for byte with what ffmpeg copies out of the same
 * container, under different ways of chunking the input. The others check that the sub-stream
 * filter divides a private stream without loss in size, and which exit status a refused call
 * gives. The first two tests write to one shared directory and overwrite their outputs from run to
 * run.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// index and streamId name the same elementary stream, the first for ffmpeg and the second for the
// dump, so they must be changed together.
struct Case
{
    const char* stream;
    int index; // ffmpeg's stream index
    const char* streamId;
    const char* rawFormat;
};

// The elementary streams that ffmpeg copies out byte for byte as their carriers hand them over.
const Case kCases[] = {
    {"vob_mpeg2_ac3_lpcm_dvdsub.vob", 0, "0xE0", "mpeg2video"},
    {"dvd_mpeg2_ac3_lpcm_dvdsub.vob", 1, "0xE0", "mpeg2video"},
    {"vob_mpeg2_dts.vob", 0, "0xE0", "mpeg2video"},
    {"vob_mpeg2_lpcm24_96k.vob", 0, "0xE0", "mpeg2video"},
    {"vob_h264_ac3.vob", 0, "0xE2", "h264"},
    {"mpeg1_system.mpg", 0, "0xE0", "mpeg1video"},
    {"mpeg1_system.mpg", 1, "0xC0", "mp2"},
    {"vcd_pal.mpg", 0, "0xE0", "mpeg1video"},
    {"vcd_pal.mpg", 1, "0xC0", "mp2"},
    {"svcd_pal.mpg", 0, "0xE0", "mpeg2video"},
    {"svcd_pal.mpg", 1, "0xC0", "mp2"},
};

TEST(DumpPesPayload, SameBytesAsFfmpegCopiesWhateverTheChunking)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const std::string dir = BinaryDir() + "/pes-payload-test";
    RunCommand("mkdir -p '" + dir + "'");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.stream) + " " + c.streamId);
        KOLBRIN_STREAM_OR_SKIP(path, c.stream);
        const std::string reference = dir + "/reference.bin";
        const std::string out = dir + "/payload.bin";
        int status = -1;
        RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:" + std::to_string(c.index) + " -c copy -f " +
                       c.rawFormat + " '" + reference + "'",
                   &status);
        ASSERT_EQ(status, 0);
        const std::vector<std::uint8_t> expected = ReadFile(reference);
        // An empty or tiny reference would make the comparison below prove little.
        ASSERT_GT(expected.size(), 1000u);
        for (const auto& chunking : Chunkings())
        {
            if (chunking.front() == "--inplace")
                continue;
            std::vector<std::string> args = {"pes-payload", path, "--stream-id", c.streamId, "--out", out};
            args.insert(args.end(), chunking.begin(), chunking.end());
            // Removes the output of the run before, so that a run which writes nothing cannot pass
            // with the old bytes.
            std::remove(out.c_str());
            RunDump(args, &status);
            ASSERT_EQ(status, 0);
            EXPECT_TRUE(ReadFile(out) == expected) << chunking.back();
        }
    }
}

TEST(DumpPesPayload, SubStreamIdChoosesOnePrivateStream)
{
    KOLBRIN_STREAM_OR_SKIP(path, "vob_mpeg2_ac3_lpcm_dvdsub.vob");
    const std::string dir = BinaryDir() + "/pes-payload-test";
    RunCommand("mkdir -p '" + dir + "'");
    auto size = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"pes-payload", path, "--stream-id", "0xBD", "--out", dir + "/sub.bin"};
        args.insert(args.end(), extra.begin(), extra.end());
        int status = -1;
        RunDump(args, &status);
        EXPECT_EQ(status, 0);
        return ReadFile(dir + "/sub.bin").size();
    };
    const size_t ac3 = size({"--sub-id", "0x80"});
    const size_t lpcm = size({"--sub-id", "0xA0"});
    const size_t subpicture = size({"--sub-id", "0x20"});
    EXPECT_GT(ac3, 0u);
    EXPECT_GT(lpcm, ac3);
    EXPECT_GT(subpicture, 0u);
    // Without --sub-id the payload is that of the whole stream_id, so the three parts must add up
    // to it. An id that does not occur gives no bytes and still status 0.
    EXPECT_EQ(size({}), ac3 + lpcm + subpicture);
    EXPECT_EQ(size({"--sub-id", "0x81"}), 0u);
}

TEST(DumpPesPayload, RefusesMissingOptions)
{
    KOLBRIN_STREAM_OR_SKIP(path, "mpeg1_system.mpg");
    int status = 0;
    RunDump({"pes-payload", path, "--stream-id", "0xE0"}, &status);
    // Status 2 is for a missing option; an output path in a directory that does not exist gives 1.
    EXPECT_EQ(status, 2);
    RunDump({"pes-payload", path, "--out", BinaryDir() + "/pes-payload-unused.bin"}, &status);
    EXPECT_EQ(status, 2);
    RunDump({"pes-payload", path, "--stream-id", "0xE0", "--out", "/no/such/dir/x.bin"}, &status);
    EXPECT_EQ(status, 1);
}
} // namespace
} // namespace kolbrin_test
