#include <set>

#include <gtest/gtest.h>

#include "AudioDumpCheck.h"

namespace kolbrin_test
{
namespace
{
struct MpaStream
{
    const char* name;
    long long layer; // the header's field: 2 Layer II, 1 Layer III
    bool constantBitrate;
};

const MpaStream kStreams[] = {
    {"mp2_48k.mp2", 2, true},  {"mp2_24k.mp2", 2, true},  {"mp3_stereo.mp3", 1, true},
    {"mp3_mono.mp3", 1, true}, {"mp3_vbr.mp3", 1, false},
};

TEST(DumpMpa, FramesMatchFfprobeWhateverTheChunking)
{
    for (const MpaStream& s : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, s.name);
        const std::vector<Json> frames = ExpectFramesOfProbe("mpa", path, path);
        std::set<long long> bitrates;
        for (const Json& f : frames)
        {
            EXPECT_EQ(f["layer"].Int(), s.layer) << s.name;
            // Every stream here has frames of 1152 samples.
            EXPECT_EQ(f["duration"].Int(), 1152 * 10000000LL / f["sample_rate"].Int()) << s.name;
            bitrates.insert(f["bitrate"].Int());
        }
        EXPECT_EQ(bitrates.size() == 1, s.constantBitrate) << s.name;
    }
}

TEST(DumpMpa, DetectionRefusesOtherFormatsAndRandomBytes)
{
    struct Other
    {
        const char* name;
        bool lenient;
    };
    // Lenient detection, for streams that their container already announces as MPEG audio, passes over gaps
    // and unreadable syncs: in DTS frames it finds nine loosely spaced false syncs that agree.
    const Other others[] = {{"ac3_stereo.ac3", false},
                            {"ac3_51.ac3", false},
                            {"eac3_stereo.eac3", false},
                            {"aac_lc_44k_51.aac", false},
                            {"dts_51.dts", true}};
    for (const Other& o : others)
    {
        KOLBRIN_STREAM_OR_SKIP(path, o.name);
        EXPECT_EQ(DetectAnswers("mpa", path), std::make_pair(false, o.lenient)) << o.name;
    }
    EXPECT_EQ(DetectAnswers("mpa", RandomFile("mpa_detect_random.bin")), std::make_pair(false, false));
}
} // namespace
} // namespace kolbrin_test
