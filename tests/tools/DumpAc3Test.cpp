#include <gtest/gtest.h>

#include "AudioDumpCheck.h"

namespace kolbrin_test
{
namespace
{
void ExpectAc3Fields(const std::vector<Json>& frames, const std::string& name)
{
    for (const Json& f : frames)
    {
        const long long rate = f["sample_rate"].Int();
        if (f.Has("strmtyp"))
        {
            EXPECT_EQ(f["bsid"].Int(), 16) << name;
            EXPECT_EQ(f["strmtyp"].Int(), 0) << name;
            EXPECT_EQ(f["duration"].Int(), f["blocks"].Int() * 256 * 10000000LL / rate) << name;
        }
        else
        {
            EXPECT_EQ(f["bsid"].Int(), 8) << name;
            EXPECT_EQ(f["fscod"].Int(), rate == 44100 ? 1 : 0) << name;
            EXPECT_EQ(f["duration"].Int(), 1536 * 10000000LL / rate) << name;
        }
    }
}

TEST(DumpAc3, FramesMatchFfprobeWhateverTheChunking)
{
    for (const char* name : {"ac3_stereo.ac3", "ac3_51.ac3", "ac3_44k.ac3", "eac3_stereo.eac3"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::vector<Json> frames = ExpectFramesOfProbe("ac3", path, path);
        ExpectAc3Fields(frames, name);
        EXPECT_EQ(frames.front().Has("strmtyp"), std::string(name) == "eac3_stereo.eac3");
    }
}

// The frames of 44.1 kHz AC-3 alternate between the two sizes of their bit rate; strict detection (the one a
// bare stream gets) takes them as one stream.
TEST(DumpAc3, FramesOf44kAlternateInSizeAndAreDetectedStrictly)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ac3_44k.ac3");
    const std::vector<Json> frames = ExpectFramesOfProbe("ac3", path, path);
    ASSERT_GT(frames.size(), 2u);
    EXPECT_NE(frames[0]["frame_size"].Int(), frames[1]["frame_size"].Int());
    EXPECT_EQ(frames[0]["frmsizecod"].Int() ^ frames[1]["frmsizecod"].Int(), 1);
}

// A copy with every byte pair exchanged (dd conv=swab) has the frames of the original at the same places.
// ffprobe misreads its channels, so the copy is held against ffprobe's view of the original.
TEST(DumpAc3, ByteSwappedCopiesMatchTheOriginal)
{
    KOLBRIN_TOOL_OR_SKIP("dd");
    for (const char* name : {"ac3_stereo.ac3", "ac3_51.ac3", "ac3_44k.ac3"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::string swapped = BinaryDir() + "/swab_" + name;
        int status = -1;
        RunCommand("dd if='" + path + "' of='" + swapped + "' conv=swab status=none", &status);
        ASSERT_EQ(status, 0);
        ExpectAc3Fields(ExpectFramesOfProbe("ac3", swapped, path), name);
    }
}

TEST(DumpAc3, DetectionRefusesOtherFormatsAndRandomBytes)
{
    for (const char* name : {"mp2_48k.mp2", "mp3_stereo.mp3", "dts_51.dts", "aac_lc_44k_51.aac"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        EXPECT_EQ(DetectAnswers("ac3", path), std::make_pair(false, false)) << name;
    }
    EXPECT_EQ(DetectAnswers("ac3", RandomFile("ac3_detect_random.bin")), std::make_pair(false, false));
}
} // namespace
} // namespace kolbrin_test
