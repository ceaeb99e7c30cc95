/*
 * Checks when AC3StreamDescriptor accepts data as AC-3 or E-AC-3, and what it holds after Detect
 * and Clone. A table of byte layouts covers the decision, each with two expected results. A second
 * test then reuses one descriptor across several Detect calls to follow its header, position,
 * detected flag and stream kind.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Ac3Frames.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"

namespace
{
using ac3_test::Ac3Fields;
using ac3_test::Append;
using ac3_test::AppendFrames;
using ac3_test::Eac3Fields;
using SPL_AC3::AC3StreamDescriptor;

Ac3Fields At(BYTE fscod, BYTE frmsizecod)
{
    Ac3Fields s;
    s.fscod = fscod;
    s.frmsizecod = frmsizecod;
    return s;
}

// Enough junk behind the frames that the end of the data does not decide.
const std::vector<BYTE> kTail(2000, 0x11);

// The layout of the changed frame size case returns in the next test, where Detect with false as
// its last argument accepts it, in line with the second flag given here. The builders capture base
// and badBsid by reference, so both have to stay in scope until Expect has run.
TEST(AC3StreamDescriptor, DecidesOnSevenConsistentFramesOrAShortEnd)
{
    const Ac3Fields base;
    Eac3Fields badBsid;
    badBsid.bsid = 20;
    format_test::DetectCases cases;
    cases.Add("7 frames", true, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 7);
                  Append(b, kTail);
              });
    cases.Add("6 frames", false, false,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 6);
                  Append(b, kTail);
              });
    cases.Add("2 frames at the end of the data", true, true, [&](std::vector<BYTE>& b) { AppendFrames(b, base, 2); });
    // The 700 bytes contain no sync, but they are fewer than the 768 a third frame needs, so the
    // end of the data decides. Behind six frames, the 2000 bytes of kTail are long enough to count
    // as a missing frame.
    cases.Add("2 frames and most of a third", true, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 2);
                  Append(b, std::vector<BYTE>(700, 0x11));
              });
    cases.Add("1 frame", false, false, [&](std::vector<BYTE>& b) { AppendFrames(b, base, 1); });
    cases.Add("junk, then 7 frames", true, true,
              [&](std::vector<BYTE>& b)
              {
                  Append(b, std::vector<BYTE>(33, 0x11));
                  AppendFrames(b, base, 7);
                  Append(b, kTail);
              });
    // Seven frames in total, but only three and four in a row.
    cases.Add("a gap between frames", false, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 3);
                  Append(b, std::vector<BYTE>(33, 0x11));
                  AppendFrames(b, base, 4);
                  Append(b, kTail);
              });
    cases.Add("a changed frame size", false, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 2);
                  AppendFrames(b, At(0, 0x1C), 7);
                  Append(b, kTail);
              });
    // Bsid 20 is above the highest accepted value of 16, so the sync is found but Read fails. This
    // refuses the data in both modes, even with seven good frames behind it, unlike a gap or a
    // changed size.
    cases.Add("a sync that does not read", false, false,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 3);
                  AppendFrames(b, badBsid, 1);
                  AppendFrames(b, base, 7);
                  Append(b, kTail);
              });
    // The codes alternate between 0x1C and 0x1D, giving 1670 and 1672 bytes at the same 384
    // kbit/s, so the run is not broken.
    cases.Add("44.1 kHz frames of both sizes", true, true,
              [&](std::vector<BYTE>& b)
              {
                  for (int i = 0; i < 7; ++i)
                      Append(b, ac3_test::Frame(At(1, static_cast<BYTE>(0x1C + (i & 1)))));
                  Append(b, kTail);
              });
    // Starting one code higher alternates 0x1D and 0x1E, that is 384 and 448 kbit/s. Each frame
    // differs from the one before it and no run builds up in either mode.
    cases.Add("44.1 kHz, alternating bit rates", false, false,
              [&](std::vector<BYTE>& b)
              {
                  for (int i = 0; i < 7; ++i)
                      Append(b, ac3_test::Frame(At(1, static_cast<BYTE>(0x1D + (i & 1)))));
                  Append(b, kTail);
              });
    cases.Add("E-AC-3", true, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, Eac3Fields(), 7);
                  Append(b, kTail);
              });
    cases.Add("byte-swapped", true, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, base, 7);
                  b = ac3_test::Swapped(b);
                  Append(b, kTail);
              });
    cases.Add("nothing", false, false, [](std::vector<BYTE>&) {});

    cases.Expect<AC3StreamDescriptor>();
}

TEST(AC3StreamDescriptor, KeepsTheLastFrameItAcceptedAndMarksTheDataEnd)
{
    std::vector<BYTE> bytes;
    AppendFrames(bytes, Ac3Fields(), 2);
    AppendFrames(bytes, At(0, 0x1C), 7);
    Append(bytes, kTail);
    AC3StreamDescriptor d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), false));
    EXPECT_EQ(d.GetHeader().GetFrameSize(), 1536u); // the changed size was taken over
    // The position points into the caller's buffer, 100 bytes before its end. With fewer bytes
    // than that, as in the 60 below, it is the start of the data.
    EXPECT_EQ(d.GetPosition(), bytes.data() + bytes.size() - 100);

    std::vector<BYTE> small(60, 0);
    EXPECT_FALSE(d.Detect(small.data(), static_cast<UINT32>(small.size()), true));
    EXPECT_EQ(d.GetPosition(), small.data());
    EXPECT_TRUE(d.IsDetected()); // stays set

    d.SetStreamKind(AC3StreamDescriptor::kKindTrueHD);
    // Detecting again gives the descriptor a position, so the null in the clone shows that it was
    // dropped, not that it was never set. The kind set before this call has to survive both Detect
    // and Clone.
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), false));
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<AC3StreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_EQ(copy->GetPosition(), nullptr);
    EXPECT_EQ(copy->GetStreamKind(), AC3StreamDescriptor::kKindTrueHD);
    EXPECT_EQ(copy->GetHeader().GetFrameSize(), 1536u);
}
} // namespace
