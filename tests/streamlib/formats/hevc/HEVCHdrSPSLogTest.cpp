/*
 * Checks the trace lines that the HEVC SPS reader and the stream's PPS handler write at TRACE
 * level 1. Each test hands a lambda to CaptureLog and gets back the lambda's result as an exit
 * code, together with the captured lines. A test first skips if the logger was built too early,
 * then asserts exit code 0, and then compares lines counted from the end of the capture, so
 * whatever was logged before them does not matter.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HEVCTestUnits.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCStream.h"
#include "support/TestLog.h"

namespace
{
using kolbrin_test::EndsWith;

// The three checks that log, at TRACE level 1; the other limits fail the read without a line.
TEST(HEVCHdrSPS, LogsTheIdSizeAndShortTermSetChecks)
{
    const kolbrin_test::LogCapture capture =
        kolbrin_test::CaptureLog("TRACE=1",
                                 []
                                 {
                                     std::vector<hevc_test::SpsFields> fieldSets(5);
                                     fieldSets[0].sps_seq_parameter_set_id = 16;
                                     fieldSets[1].pic_width_in_luma_samples = 10001;
                                     fieldSets[2].pic_height_in_luma_samples = 16;
                                     fieldSets[3].rps.assign(65, hevc_test::RpsFields());
                                     // 4 + 13 = 17 is over the limit of 16 and fails the read
                                     // silently. As this set comes last, a line from it would
                                     // shift the four lines compared below.
                                     fieldSets[4].log2_max_pic_order_cnt_lsb_minus4 = 13;
                                     for (const hevc_test::SpsFields& fields : fieldSets)
                                     {
                                         const hevc_test::Bytes bytes = hevc_test::Sps(fields);
                                         SPL_HEVC::HEVCHdrSPS sps;
                                         // A set that parses ends the run with 1, so the lines are
                                         // compared only after all five reads have failed.
                                         if (SPL_HEVC::ParseSPS(sps, bytes.data(), static_cast<UINT32>(bytes.size())))
                                             return 1;
                                     }
                                     return 0;
                                 });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    std::vector<std::string> lines = capture.lines;
    // The header, then one line per logging check.
    ASSERT_GE(lines.size(), 4u);
    // The size check above keeps end() - 4 inside the vector.
    lines.erase(lines.begin(), lines.end() - 4);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("SPL_HEVC") != std::string::npos; }),
              4);
    const char* const expected[] = {
        "\tSPL_HEVC::ParseSPS BAD sps_id 16",
        "\tSPL_HEVC::ParseSPS BAD m_pic_width_in_luma_samples 10001",
        "\tSPL_HEVC::ParseSPS BAD m_pic_height_in_luma_samples 16",
        "\tSPL_HEVC::ParseSPS BAD m_num_short_term_ref_pic_sets 65",
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(lines[i].find("TRACE:1"), std::string::npos) << lines[i];
        // Matching the end of the line leaves the logger's own prefix out of the comparison.
        EXPECT_TRUE(EndsWith(lines[i], expected[i])) << lines[i];
    }
}

// The stream logs around its PPS handler, at TRACE level 1.
TEST(HEVCStream, LogsAroundThePpsHandler)
{
    const kolbrin_test::LogCapture capture =
        kolbrin_test::CaptureLog("TRACE=1",
                                 []
                                 {
                                     const hevc_test::Bytes bytes = hevc_test::Pps({});
                                     SPL_HEVC::HEVCHdrPPS pps;
                                     if (!SPL_HEVC::ParsePPS(pps, bytes.data(), static_cast<UINT32>(bytes.size())))
                                         return 1;
                                     SPL_HEVC::HEVCEventPPS event(&pps);
                                     SPL_HEVC::HEVCStream stream;
                                     SPL::SkipInfo info;
                                     // Exit code 0 needs both a handled event and a skip of 4.
                                     return stream.OnEvent(&event, &info) && info.skip == 4 ? 0 : 1;
                                 });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    const std::vector<std::string>& lines = capture.lines;
    ASSERT_GE(lines.size(), 2u);
    // The two lines have to be the last ones and adjacent: a line logged between "in" and "out"
    // would fail the test.
    EXPECT_NE(lines[lines.size() - 2].find("TRACE:1"), std::string::npos);
    EXPECT_TRUE(EndsWith(lines[lines.size() - 2], "\tHEVCStream::OnHEVCHdrPPS in")) << lines[lines.size() - 2];
    EXPECT_TRUE(EndsWith(lines.back(), "\tHEVCStream::OnHEVCHdrPPS out")) << lines.back();
}
} // namespace
