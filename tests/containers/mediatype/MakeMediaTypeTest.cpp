// SPL::MakeMediaType over every descriptor class, the sub-picture one among them, and the sub-picture builder:
// its block, its undetected form, its log line and its answer when the block cannot be allocated.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/mediatype/MakeMediaType.h"
#include "containers/mediatype/SUBPMediaType.h"
#include "containers/templates/SUBPStreamDescriptor.h"
#include "platform/ComBase.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/mediatype/MediaTypeTestSupport.h"
#include "support/RecordingMediaTypeHandler.h"
#include "support/TestLog.h"

namespace
{
using namespace mediatype_test;
using kolbrin_test::RecordingMediaTypeHandler;

std::vector<CMediaType> AllOffers(const SPL::BaseStreamDescriptor* descriptor)
{
    RecordingMediaTypeHandler handler;
    SPL::MakeMediaType(&handler, descriptor);
    return handler.m_MediaTypes;
}

// A unit header as the accumulator reads it: the sub-stream id, SPU_Size and the control sequence offset.
SPL_SUBP::SUBPStreamDescriptor SubPicture(bool detected)
{
    const BYTE unit[8] = {0x20, 0x04, 0x00, 0x03, 0x80, 0x11, 0x22, 0x33};
    SPL_SUBP::SUBPStreamDescriptor d;
    EXPECT_TRUE(d.Detect(unit, sizeof(unit), true));
    d.SetDetected(detected);
    return d;
}

TEST(MakeMediaType, EveryKnownClassGetsItsTypesAndOthersNone)
{
    const SPL_SUBP::SUBPStreamDescriptor subp = SubPicture(false);
    EXPECT_EQ(Subtypes(AllOffers(&subp)), std::vector<GUID>{MEDIASUBTYPE_DVD_SUBPICTURE});
    const SPL_VES::VESStreamDetector video;
    EXPECT_EQ(Subtypes(AllOffers(&video)), std::vector<GUID>{MEDIASUBTYPE_MPEG2_VIDEO});
    const SPL_AC3::AC3StreamDescriptor ac3;
    EXPECT_EQ(Subtypes(AllOffers(&ac3)), std::vector<GUID>{MEDIASUBTYPE_DOLBY_AC3});
    const SPL::StreamDescriptorSimple pgs(5);
    const std::vector<CMediaType> pgsOffers = AllOffers(&pgs);
    ASSERT_EQ(Subtypes(pgsOffers), std::vector<GUID>{MEDIASUBTYPE_PresentationGraphics});
    EXPECT_EQ(*pgsOffers[0].Type(), MEDIATYPE_PresentationGraphics);
    const SPL::BaseStreamDescriptor other;
    EXPECT_TRUE(AllOffers(&other).empty());
    EXPECT_TRUE(AllOffers(nullptr).empty());
    SPL::MakeMediaType(nullptr, &subp);
}

TEST(SUBPMediaType, DetectedGetsTheDvdPictureUndetectedTheTypeAlone)
{
    const SPL_SUBP::SUBPStreamDescriptor detected = SubPicture(true);
    const std::vector<CMediaType> offers = AllOffers(&detected);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(*offers[0].Type(), MEDIATYPE_Video);
    EXPECT_EQ(*offers[0].FormatType(), FORMAT_MPEG2Video);
    // Own value: the picture is 720x480 whatever the stream, and the target rectangle is empty.
    LE le;
    le.Rect(0, 0, 720, 480).Rect(0, 0, 0, 0).U32(2000000).U32(0).U64(333333);
    le.Zeros(24); // interlace, copy protection, aspect, control, reserved
    le.U32(40).U32(720).U32(480).Zeros(28);
    le.Zeros(24); // time code, sequence header size, profile, level, flags, the first sequence header word
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));

    const SPL_SUBP::SUBPStreamDescriptor undetected = SubPicture(false);
    const std::vector<CMediaType> bare = AllOffers(&undetected);
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(*bare[0].FormatType(), GUID_NULL);
    EXPECT_EQ(bare[0].FormatLength(), 0u);
}

TEST(SUBPMediaType, AnAllocationFailureOffersNothing)
{
    const SPL_SUBP::SUBPStreamDescriptor d = SubPicture(true);
    RecordingMediaTypeHandler handler;
    kolbrin::SetCoTaskMemFailAfter(0);
    const HRESULT hr = SPL_SUBP::MakeType(&handler, &d);
    kolbrin::SetCoTaskMemFailAfter(-1);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_TRUE(handler.m_MediaTypes.empty());
    EXPECT_EQ(SPL_SUBP::MakeType(&handler, &d), S_OK);
    EXPECT_EQ(handler.m_MediaTypes.size(), 1u);
}

TEST(SUBPMediaType, LogsItsName)
{
    const kolbrin_test::LogCapture capture =
        kolbrin_test::CaptureLog("TRACE=1",
                                 []
                                 {
                                     const SPL_SUBP::SUBPStreamDescriptor d = SubPicture(true);
                                     RecordingMediaTypeHandler handler;
                                     return SPL_SUBP::MakeType(&handler, &d) == S_OK ? 0 : 1;
                                 });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(capture.lines, "\tSPL_SUBP::MakeType").size(), 1u);
}
} // namespace
