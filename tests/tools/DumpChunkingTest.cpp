// Every format prints the same lines whatever the chunking: the whole file at once, fixed and random chunks, and
// the in-place processor where the format takes one, over the streams of each format.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// One row of the table and one test instance: which format reads which file, and which checks
// apply to it.
struct ChunkingCase
{
    const char* format;
    const char* file;     // a generated stream; null: the committed MPEG video sample
    // Keeps a dump that prints next to nothing from passing just because it prints the same
    // nothing under every chunking.
    size_t minLines;      // the reference has more lines than this
    bool inPlace;         // the format takes the in-place processor (containers refuse it)
    // Text, not a number, because it goes straight into the arguments after --chunk.
    const char* oneChunk; // a chunk size that cuts every unit somewhere, or null
};

// Only the ps rows refuse the in-place processor. A format and file pair may appear once, since
// the test name is built from the two and GoogleTest rejects duplicate names.
const ChunkingCase kCases[] = {
    {"startcode", nullptr, 100, true, "1"},
    {"adts", "aac_lc_44k_51.aac", 100, true, "3"},
    {"latm", "aac_lc.latm", 100, true, "5"},
    {"mpv", "mpeg1.m1v", 80, true, nullptr},
    {"mpv", "mpeg2_closed_gop.m2v", 80, true, nullptr},
    {"mpv", "mpeg2_open_gop.m2v", 80, true, nullptr},
    {"mpv", "mpeg2_interlaced.m2v", 80, true, nullptr},
    {"mpv", "mpeg2_23976.m2v", 80, true, nullptr},
    {"mpv", "mpeg2_16x9.m2v", 80, true, nullptr},
    {"mpv", "mpeg2_2997_matrix.m2v", 80, true, nullptr},
    {"h264", "h264_baseline.h264", 25, true, nullptr},
    {"h264", "h264_main_bframes.h264", 25, true, nullptr},
    {"h264", "h264_main_hrd.h264", 25, true, nullptr},
    {"h264", "h264_high_bframes.h264", 25, true, nullptr},
    {"h264", "h264_high_no_bframes.h264", 25, true, nullptr},
    {"h264", "h264_bpyramid.h264", 25, true, nullptr},
    {"h264", "h264_mbaff.h264", 25, true, nullptr},
    {"h264", "h264_1080p.h264", 25, true, nullptr},
    {"h264", "h264_open_gop.h264", 25, true, nullptr},
    {"hevc", "hevc_main.hevc", 25, true, nullptr},
    {"hevc", "hevc_main10.hevc", 25, true, nullptr},
    {"hevc", "hevc_hrd_layers.hevc", 25, true, nullptr},
    {"hevc", "hevc_rext444.hevc", 25, true, nullptr},
    {"h263", "h263_qcif.h263", 70, true, nullptr},
    {"h263", "h263_cif.h263", 70, true, nullptr},
    {"h263", "h263p_320x240.h263", 70, true, nullptr},
    {"mpeg4v", "mpeg4_simple.m4v", 80, true, nullptr},
    {"mpeg4v", "mpeg4_asp_bframes.m4v", 80, true, nullptr},
    {"mpeg4v", "mpeg4_asp_qpel.m4v", 80, true, nullptr},
    {"mpeg4v", "mpeg4_xvid_gmc.m4v", 80, true, nullptr},
    {"ps", "vob_mpeg2_ac3_lpcm_dvdsub.vob", 100, false, nullptr},
    {"ps", "dvd_mpeg2_ac3_lpcm_dvdsub.vob", 100, false, nullptr},
    {"ps", "vob_mpeg2_dts.vob", 100, false, nullptr},
    {"ps", "vob_mpeg2_lpcm24_96k.vob", 100, false, nullptr},
    {"ps", "vob_mpeg2_lpcm_6ch.vob", 100, false, nullptr},
    {"ps", "vob_h264_ac3.vob", 100, false, "1"},
    {"ps", "mpeg1_system.mpg", 100, false, nullptr},
    {"ps", "vcd_pal.mpg", 100, false, nullptr},
    {"ps", "svcd_pal.mpg", 100, false, nullptr},
    {"ts", "ts_h264_aac.ts", 900, true, nullptr},
    {"ts", "ts_h264_aac_latm.ts", 900, true, nullptr},
    {"ts", "ts_h264_ac3_eac3_systemb.ts", 900, true, nullptr},
    {"ts", "ts_h264_dts.ts", 900, true, nullptr},
    {"ts", "ts_h264_eac3.ts", 900, true, nullptr},
    {"ts", "ts_hevc_ac3.ts", 900, true, nullptr},
    {"ts", "ts_mpeg2_mp2.ts", 900, true, nullptr},
    {"ts", "ts_mpeg2_mp2_dvbsub.ts", 900, true, nullptr},
    {"ts", "ts_mpeg2_mp2_nit.ts", 900, true, nullptr},
    {"ts", "ts_mpeg2_mp2_pmt1fc8.ts", 900, true, nullptr},
    {"ts", "ts_mpeg2_s302m.ts", 900, true, nullptr},
    {"ts", "ts_mpeg4_mp3.ts", 900, true, nullptr},
    {"ts", "ts_pts_wrap.ts", 900, true, nullptr},
    {"ts", "ts_time_jump.ts", 900, true, nullptr},
    {"ts", "ts_two_programs.ts", 900, true, nullptr},
    {"ts", "m2ts_h264_lpcm.m2ts", 900, true, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChunkingCase; without it a failure would show the raw bytes of the struct. A null file needs its
// own text, as a null char pointer must not be streamed.
void PrintTo(const ChunkingCase& c, std::ostream* os)
{
    *os << c.format << " " << (c.file != nullptr ? c.file : "sample.m2v");
}

// Carries only the parameter type; TEST_P needs a class to hang on.
class DumpChunking : public ::testing::TestWithParam<ChunkingCase>
{
};

// Takes the lines of the whole file as reference, then repeats the dump under the shared
// chunkings, the row's own chunk size and, for a format that refuses it, the in-place processor.
TEST_P(DumpChunking, SameLinesWhateverTheChunking)
{
    const ChunkingCase& c = GetParam();
    std::string path = SourceDir() + "/tests/data/sample.m2v";
    if (c.file != nullptr)
    {
        // The macro declares generated inside this block, so the path is copied out to outlive it.
        KOLBRIN_STREAM_OR_SKIP(generated, c.file);
        path = generated;
    }
    int status = -1;
    const std::vector<std::string> reference = RunDump({c.format, path, "--chunk", "0"}, &status);
    // A failed reference run would make every later comparison worthless, so the test stops here.
    ASSERT_EQ(status, 0);
    ASSERT_GT(reference.size(), c.minLines);
    ExpectSameLinesUnderEveryChunking({c.format, path}, reference, "", c.inPlace);
    // Small chunks reach the carry-over between calls: with 3, the seven bytes of an ADTS header
    // arrive in at least three pieces; with 1, no start code ever comes whole.
    if (c.oneChunk != nullptr)
    {
        EXPECT_EQ(RunDump({c.format, path, "--chunk", c.oneChunk}), reference);
    }
    if (!c.inPlace)
    {
        // The refusal must be exit status 2. The status still holds 0 from the reference run, and
        // the lines of this run do not matter.
        RunDump({c.format, path, "--inplace"}, &status);
        EXPECT_EQ(status, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DumpChunking, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChunkingCase>& param)
                         {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // adts with aac_lc_44k_51.aac becomes adts_aac_lc_44k_51_aac, and the
                             // row without a file startcode_sample. Names that differ only in
                             // punctuation would collide.
                             std::string name = std::string(param.param.format) + "_" +
                                                (param.param.file != nullptr ? param.param.file : "sample");
                             // The cast below is needed because isalnum is undefined for negative
                             // char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
} // namespace
} // namespace kolbrin_test
