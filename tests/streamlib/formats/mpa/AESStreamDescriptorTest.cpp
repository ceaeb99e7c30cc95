#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "MpaFrames.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace
{
using mpa_test::Append;
using mpa_test::AppendFrames;
using mpa_test::Frame;
using mpa_test::FrameFields;
using SPL_AES::AESStreamDescriptor;

const std::vector<BYTE> kGap(37, 0x11);

FrameFields WithBitrate(BYTE index)
{
    FrameFields s;
    s.bitrateIndex = index;
    return s;
}

TEST(AESStreamDescriptor, DecidesOnNineConsistentFrames)
{
    FrameFields other;
    other.samplingFrequency = 1;
    FrameFields copyrighted;
    copyrighted.copyright = 1;
    FrameFields broken; // reads as no header
    broken.bitrateIndex = 15;

    format_test::DetectCases cases;
    cases.Add("9 frames", true, true, [](std::vector<BYTE>& b) { AppendFrames(b, FrameFields(), 9); });
    cases.Add("8 frames", false, false, [](std::vector<BYTE>& b) { AppendFrames(b, FrameFields(), 8); });
    cases.Add("9 frames behind junk", true, true,
              [](std::vector<BYTE>& b)
              {
                  Append(b, kGap);
                  AppendFrames(b, FrameFields(), 9);
              });
    cases.Add("variable bitrate", true, true,
              [](std::vector<BYTE>& b)
              {
                  for (int i = 0; i < 9; ++i)
                      Append(b, Frame(WithBitrate(static_cast<BYTE>(5 + i))));
              });
    cases.Add("a gap between frames", false, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 4);
                  Append(b, kGap);
                  AppendFrames(b, FrameFields(), 5);
              });
    cases.Add("a sync that does not read between frames", false, true,
              [&](std::vector<BYTE>& b)
              {
                  // The search goes on one frame size behind the failed sync, so the frame there is passed over.
                  AppendFrames(b, FrameFields(), 4);
                  Append(b, mpa_test::Header(broken));
                  b.resize(b.size() + 60, 0);
                  AppendFrames(b, FrameFields(), 6);
              });
    cases.Add("another stream after 4 frames, 9 of it", true, true,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 4);
                  AppendFrames(b, other, 9);
              });
    cases.Add("another stream after 4 frames, 8 of it", false, false,
              [&](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 4);
                  AppendFrames(b, copyrighted, 8);
              });
    cases.Add("nothing", false, false, [](std::vector<BYTE>&) {});
    cases.Add("two bytes", false, false, [](std::vector<BYTE>& b) { b = {0xFF, 0xFB}; });

    cases.Expect<AESStreamDescriptor>();
}

TEST(AESStreamDescriptor, KeepsTheFirstFrameOfTheRunThatDecided)
{
    FrameFields other;
    other.samplingFrequency = 1;
    std::vector<BYTE> bytes;
    Append(bytes, kGap);
    AppendFrames(bytes, FrameFields(), 3);
    const size_t changed = bytes.size();
    AppendFrames(bytes, other, 9);

    AESStreamDescriptor d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    EXPECT_EQ(d.GetFirstFrame(), bytes.data() + changed);
    EXPECT_EQ(d.GetHeader().GetSamplingRate(), 48000);

    // Out of data before a decision: the first-frame position is the start of the bytes the last run was
    // searched in, here the changed frame.
    bytes.resize(bytes.size() - 2 * Frame(other).size());
    ASSERT_FALSE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    EXPECT_EQ(d.GetFirstFrame(), bytes.data() + changed);

    std::vector<BYTE> short9;
    AppendFrames(short9, FrameFields(), 5);
    ASSERT_FALSE(d.Detect(short9.data(), static_cast<UINT32>(short9.size()), true));
    EXPECT_EQ(d.GetFirstFrame(), short9.data());
    EXPECT_EQ(d.GetHeader().GetSamplingRate(), 44100);
}

TEST(AESStreamDescriptor, DataBehindAnID3TagIsDetectedLeniently)
{
    std::vector<BYTE> bytes = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
    bytes.resize(30, 0xFF); // tag bytes that look like syncs
    AppendFrames(bytes, FrameFields(), 4);
    Append(bytes, kGap);
    AppendFrames(bytes, FrameFields(), 5);
    AESStreamDescriptor d;
    EXPECT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), true));

    std::vector<BYTE> untagged(bytes.begin() + 3, bytes.end());
    AESStreamDescriptor u;
    EXPECT_FALSE(u.Detect(untagged.data(), static_cast<UINT32>(untagged.size()), true));
}

// A crafted run of short frames, each unlike the one before, restarts detection at every frame: tens of
// thousands of times over a probe of 2 MiB. It must cost no stack, and end as the last restart would. Each
// restart searches the bytes the scanner has left behind the sync, two fewer than from the frame on, so the
// data reaches two bytes per restart beyond the frames that decide.
TEST(AESStreamDescriptor, RestartsAtEveryFrameOfALongRunWithoutRecursion)
{
    FrameFields a; // MPEG-2 Layer III, 8 kbit/s at 24 kHz: 24 bytes, the shortest frame
    a.version = 2;
    a.bitrateIndex = 1;
    a.samplingFrequency = 1;
    FrameFields b = a;
    b.copyright = 1;
    const std::vector<BYTE> fa = Frame(a), fb = Frame(b);
    ASSERT_EQ(fa.size(), 24u);

    std::vector<BYTE> run;
    while (run.size() < (2u << 20) - 100000)
    {
        Append(run, fa);
        Append(run, fb);
    }
    const size_t restarts = run.size() / fa.size();
    const size_t lastRestart = run.size();

    for (const int frames : {9, 5})
    {
        std::vector<BYTE> bytes = run;
        AppendFrames(bytes, a, frames);
        bytes.resize(bytes.size() + 2 * restarts + 64, 0);
        for (const bool strict : {true, false})
        {
            AESStreamDescriptor d;
            EXPECT_EQ(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), strict), frames == 9);
            // Decided, or out of data, at the last restart.
            EXPECT_EQ(d.GetFirstFrame(), bytes.data() + lastRestart) << frames;
            EXPECT_EQ(d.GetHeader().copyright, 0);
            EXPECT_EQ(d.IsDetected(), frames == 9);
        }
    }
}

TEST(AESStreamDescriptor, CopiesTakeTheHeaderButNoPosition)
{
    std::vector<BYTE> bytes;
    AppendFrames(bytes, FrameFields(), 9);
    AESStreamDescriptor d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<AESStreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_EQ(copy->GetFirstFrame(), nullptr);
    EXPECT_FALSE(copy->GetHeader().IsDifferent(d.GetHeader()));
    EXPECT_EQ(copy->GetHeader().GetFrameSize(), 417u);
}
} // namespace
