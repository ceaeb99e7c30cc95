#include <gtest/gtest.h>

#include "AudioDumpCheck.h"

namespace kolbrin_test
{
namespace
{
TEST(DumpDts, FramesMatchFfprobeWhateverTheChunking)
{
    KOLBRIN_STREAM_OR_SKIP(path, "dts_51.dts");
    // The core header's AMODE 9 (3/2) counts five channels; the LFE channel that ffprobe adds is not counted.
    const std::vector<Json> frames = ExpectFramesOfProbe("dts", path, path, 5);
    for (const Json& f : frames)
    {
        EXPECT_EQ(f["FSIZE"].Int() + 1, f["frame_size"].Int());
        EXPECT_EQ(f["AMODE"].Int(), 9);
        EXPECT_EQ(f["SFREQ"].Int(), 13);
        EXPECT_EQ(f["duration"].Int(), 106666); // 16 blocks of 32 samples at 48 kHz
    }
}

TEST(DumpDts, DetectionRefusesOtherFormatsAndRandomBytes)
{
    for (const char* name : {"mp2_48k.mp2", "mp3_stereo.mp3", "ac3_51.ac3", "eac3_stereo.eac3", "aac_lc_44k_51.aac"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        EXPECT_EQ(DetectAnswers("dts", path), std::make_pair(false, false)) << name;
    }
    EXPECT_EQ(DetectAnswers("dts", RandomFile("dts_detect_random.bin")), std::make_pair(false, false));
}
} // namespace
} // namespace kolbrin_test
