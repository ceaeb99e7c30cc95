/*
 * Runs a consumer inside a log capture, feeds it one PPS and two slices that cannot be resolved,
 * then checks the captured text. The lambda reports wrong return values through its exit code,
 * which is checked before the lines are read. The two failed slices must come last and in that
 * order, because the log is matched from its end.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264Recorder.h"
#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "support/TestLog.h"

using namespace h264_test;

namespace
{
// A slice whose PPS, or whose PPS's SPS, was never met is logged at TRACE level 1 with the missing id.
TEST(H264ParserConsumer, LogsTheMissingParameterSetOfASlice)
{
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog(
        "TRACE=1",
        []
        {
            const SpsFields sps;
            PpsFields pps;
            pps.pic_parameter_set_id = 2;
            pps.seq_parameter_set_id = 9;
            SliceFields slice;
            slice.pic_parameter_set_id = 7;
            SPL_H264::H264ParserConsumer consumer;
            const Bytes ppsUnit = Pps(pps);
            const Bytes toPps7 = Slice(slice, sps, pps);
            slice.pic_parameter_set_id = 2;
            const Bytes toPps2 = Slice(slice, sps, pps);
            // The slice behind the PPS supplies the start code that ends it, so the PPS is read
            // whole and stored. This call gives the PPS event; the slice is handed over separately
            // next.
            const Bytes sets = Join({ppsUnit, toPps7});
            if (consumer.OnSyntaxUnit(0, sets.data(), static_cast<UINT32>(sets.size())) == nullptr ||
                consumer.OnSyntaxUnit(0, toPps7.data(), static_cast<UINT32>(toPps7.size())) != nullptr ||
                consumer.OnSyntaxUnit(0, toPps2.data(), static_cast<UINT32>(toPps2.size())) != nullptr)
                return 1;
            return 0;
        });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    const std::vector<std::string>& lines = capture.lines;
    ASSERT_GE(lines.size(), 2u);
    // Counted from the end, so earlier trace output does not disturb the match.
    const std::string& pps7 = lines[lines.size() - 2];
    EXPECT_NE(pps7.find("TRACE:1\t"), std::string::npos) << pps7;
    EXPECT_NE(pps7.find("H264ParserConsumer.cpp:"), std::string::npos) << pps7;
    EXPECT_TRUE(kolbrin_test::EndsWith(pps7, "\tH264ParserConsumer::OnSyntaxUnit not found PPS 7")) << pps7;
    EXPECT_TRUE(kolbrin_test::EndsWith(lines.back(), "\tH264ParserConsumer::OnSyntaxUnit not found SPS 9"))
        << lines.back();
}
} // namespace
