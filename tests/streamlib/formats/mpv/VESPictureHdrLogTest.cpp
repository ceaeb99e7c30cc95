/*
 * Logs one picture header that was read from bytes and one that was never read, then checks the
 * text of both lines in the captured log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VESUnits.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"
#include "support/TestLog.h"

namespace
{
using kolbrin_test::EndsWith;

// The trace line goes to the log file at TRACE level 6.
TEST(VESPictureHdr, LogWritesTheTraceLine)
{
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog("TRACE=6", [] {
        ves_test::Picture p;
        p.type = 2;
        p.temporalReference = 3;
        p.vbvDelay = 4660;
        const ves_test::Bytes bytes = p.Build();
        SPL_VES::VESPictureHdr h;
        // The callback's result arrives as iExitCode, so a header that fails to read shows up
        // there as 1.
        if (!h.Read(bytes.data(), static_cast<UINT32>(bytes.size())))
            return 1;
        h.Log();
        SPL_VES::VESPictureHdr none;
        none.Log();
        return 0;
    });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    const std::vector<std::string>& lines = capture.lines;
    // Other lines may come first, so the two of interest are counted from the end.
    ASSERT_GE(lines.size(), 2u);
    const std::string& picture = lines[lines.size() - 2];
    EXPECT_NE(picture.find("TRACE:6\t"), std::string::npos) << picture;
    EXPECT_TRUE(EndsWith(picture, "\tP (2), temporal_reference 3, vbv_delay 4660")) << picture;
    // A header that was never read has type 0, which is printed as U.
    EXPECT_TRUE(EndsWith(lines.back(), "\tU (0), temporal_reference 0, vbv_delay 0")) << lines.back();
}
} // namespace
