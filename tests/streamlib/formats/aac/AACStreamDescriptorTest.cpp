/*
 * Checks how AACStreamDescriptor recognises ADTS and LATM data and what it keeps afterwards. The
 * tests build synthetic frames in memory, pass them to Detect or DetectLATM, and compare the
 * results with known offsets in the same bytes. They follow three results: the values in m_Hdr,
 * the GetFirstFrame pointer into the caller's buffer, and the descriptor's own stored bytes behind
 * GetData. A successful strict Detect also sets the detected flag, which the lenient one leaves
 * clear even when it returns true.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AACTestFrames.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"

namespace
{
using namespace SPL_AAC;
using aac_test::Adts;
using aac_test::AdtsFrame;
using aac_test::AdtsFrames;
using aac_test::Append;
using aac_test::Loas;
using aac_test::LoasFrame;
using format_test::ExactCopy;
using format_test::Size;

TEST(AACStreamDescriptor, LenientDetectionNeedsOneHeaderAndASyncAFrameFurther)
{
    const Adts a{1, 3, 2, 64};
    std::vector<BYTE> data = AdtsFrame(a);
    data[20] = 0xFF; // a sync inside the frame does not count
    data[21] = 0xF1;
    // The gap puts the second frame at 64 + 5 = 69 instead of 64, so lenient detection has to
    // search on from the frame's end, not just test that one offset.
    std::vector<BYTE> gap(5, 0);
    Append(data, gap);
    Append(data, AdtsFrame(a));
    AACStreamDescriptor d;
    EXPECT_TRUE(d.Detect(data.data(), Size(data), false));
    EXPECT_FALSE(d.IsDetected());
    EXPECT_EQ(d.GetFirstFrame(), data.data());
    EXPECT_EQ(d.m_Hdr.m_dwSamplingRate, 48000u);

    // No sync behind the first frame.
    std::vector<BYTE> one = AdtsFrame(a);
    // Sixteen zero bytes give the search something to look at behind the 64-byte frame, so the
    // refusal comes from the absent sync and not from the end of the data.
    one.resize(one.size() + 16, 0);
    EXPECT_FALSE(d.Detect(one.data(), Size(one), false));
    // Data that ends inside the first frame.
    one.resize(40);
    EXPECT_FALSE(d.Detect(one.data(), Size(one), false));
    // Nothing that reads.
    std::vector<BYTE> junk(100, 0xFF);
    // Every offset shows the twelve set bits of a sync, but no header reads there. As d has been
    // used before, the null pointer below also shows that a failed search leaves no pointer from
    // an earlier call.
    EXPECT_FALSE(d.Detect(junk.data(), Size(junk), false));
    EXPECT_EQ(d.GetFirstFrame(), nullptr);
}

// The stored frame is the one on which detection decided. With 50-byte frames the seventh starts
// at 6 * 50 = 300, or at 304 behind four bytes of garbage. When the data ends early it is the
// second frame, at 50, even if a third one follows.
TEST(AACStreamDescriptor, StrictDetectionNeedsSevenFramesOrTwoAtTheEnd)
{
    const Adts a{1, 4, 2, 50};
    struct Case
    {
        const char* name;
        std::vector<BYTE> data;
        bool ok;
        size_t firstFrame; // offset of GetFirstFrame
        size_t configFrom; // offset of the stored frame
    };
    std::vector<BYTE> lead = {0x00, 0x11, 0xFF, 0x00};
    Append(lead, AdtsFrames(a, 9));
    // The fourth frame is due at 3 * 50 = 150 but a zero byte is there. The six frames from 151 on
    // do not save the result, and GetFirstFrame is left at 150.
    std::vector<BYTE> gapped = AdtsFrames(a, 3);
    gapped.push_back(0);
    Append(gapped, AdtsFrames(a, 6));
    std::vector<BYTE> changed = AdtsFrames(a, 3);
    Append(changed, AdtsFrame({1, 3, 2, 50}));
    Append(changed, AdtsFrames(a, 5));
    // Three frames of 50 bytes and three of 70 come before the seventh, which therefore starts at
    // 150 + 210 = 360. Its stored size has to be 70, taken from its own header and not from the
    // first frame's.
    std::vector<BYTE> profile = AdtsFrames(a, 3);
    Append(profile, AdtsFrames({0, 4, 2, 70}, 6)); // another profile and length: the same stream to detection
    const Case cases[] = {
        {"nine frames", AdtsFrames(a, 9), true, 0, 300},
        {"garbage first", lead, true, 4, 304},
        {"two frames that end the data", AdtsFrames(a, 2), true, 0, 50},
        {"three frames that end the data", AdtsFrames(a, 3), true, 0, 50},
        {"a byte between frames", gapped, false, 150, 0},
        {"the rate changes", changed, false, 0, 0},
        {"profile and length change", profile, true, 0, 150 + 3 * 70},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AACStreamDescriptor d;
        ASSERT_EQ(d.Detect(c.data.data(), Size(c.data), true), c.ok);
        EXPECT_EQ(d.IsDetected(), c.ok);
        // Checked for refused data too: the pointer is set even when Detect returns false, so a
        // non-null value is no proof of detection.
        EXPECT_EQ(d.GetFirstFrame(), c.data.data() + c.firstFrame);
        if (!c.ok)
            continue;
        // Parsing the stored bytes again shows that they begin at a header and cover exactly the
        // length which that header declares.
        AACHdr stored;
        ASSERT_TRUE(stored.Read(d.GetData(), d.GetDataSize()));
        EXPECT_EQ(d.GetDataSize(), stored.aac_frame_length);
        EXPECT_EQ(0, std::memcmp(d.GetData(), c.data.data() + c.configFrom, d.GetDataSize()));
        EXPECT_FALSE(d.IsLATM());
    }
}

TEST(AACStreamDescriptor, StrictDetectionKeepsOnlyTheBytesOfACutFrame)
{
    // The second frame says 64 bytes but the data ends 20 bytes into it: the stored frame is those 20 bytes.
    std::vector<BYTE> data = AdtsFrames({1, 3, 2, 64}, 2);
    data.resize(64 + 20);
    const auto exact = ExactCopy(data);
    AACStreamDescriptor d;
    ASSERT_TRUE(d.Detect(exact.get(), Size(data), true));
    EXPECT_TRUE(d.IsDetected());
    ASSERT_EQ(d.GetDataSize(), 20u);
    EXPECT_EQ(0, std::memcmp(d.GetData(), data.data() + 64, 20));
}

// Of the eight frames the seventh is stored, 64 bytes long. GetFirstFrame points into the caller's
// buffer, which a copy may outlive, so both Clone and assignment must reset it while the stored
// bytes are carried over.
TEST(AACStreamDescriptor, CopiesCarryHeaderFlagAndBytesButNoPosition)
{
    std::vector<BYTE> data = AdtsFrames({1, 3, 2, 64}, 8);
    AACStreamDescriptor d;
    ASSERT_TRUE(d.Detect(data.data(), Size(data), true));
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<AACStreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_EQ(copy->GetDataSize(), 64u);
    EXPECT_EQ(copy->m_Hdr.m_dwSamplingRate, 48000u);
    EXPECT_EQ(copy->GetFirstFrame(), nullptr);
    AACStreamDescriptor assigned;
    assigned = d;
    EXPECT_EQ(assigned.GetFirstFrame(), nullptr);
    EXPECT_EQ(assigned.GetDataSize(), 64u);

    const BYTE config[] = {0x11, 0x90};
    AACStreamDescriptor sl;
    // A configuration set directly counts as detected although no ADTS header was read. Rate and
    // channels are then filled in while IsValid stays false, so code must not use IsValid to
    // decide whether they can be read.
    EXPECT_TRUE(sl.SetConfig(48000, 2, config, 2, 0));
    EXPECT_TRUE(sl.IsDetected());
    EXPECT_FALSE(sl.m_Hdr.IsValid());
    EXPECT_EQ(sl.m_Hdr.m_dwSamplingRate, 48000u);
    EXPECT_EQ(sl.m_Hdr.m_bChannels, 2);
    ASSERT_EQ(sl.GetDataSize(), 2u);
    EXPECT_EQ(sl.GetData()[1], 0x90);
}

TEST(AACStreamDescriptor, LatmDetectionReadsTheConfigurationAtAnEvenOffsetOfAPayloadStart)
{
    Loas l;
    l.asc = aac_test::Asc(2, 48000, 2);
    const std::vector<BYTE> frame = LoasFrame(l);
    // 24 bits of LOAS header, useSameStreamMux, 44 bits of StreamMuxConfig, 8 of PayloadLengthInfo: 10 bytes
    // touched, and 5 more.
    const UINT32 configSize = 15;
    struct Case
    {
        const char* name;
        size_t offset;
        bool useSame;
        bool payloadStart;
        bool ok;
    };
    // A frame with its own configuration may start at offset 0 or 2, whereas one that refers to a
    // previous configuration is accepted at offset 0 but not at 2.
    const Case cases[] = {
        {"at the start", 0, false, true, true},
        {"at offset 2", 2, false, true, true},
        {"at an odd offset", 1, false, true, false},
        {"not a payload start", 0, false, false, false},
        {"previous configuration at the start", 0, true, true, true},
        {"previous configuration further on", 2, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loas lc = l;
        lc.useSameStreamMux = c.useSame;
        std::vector<BYTE> data(c.offset, 0);
        Append(data, LoasFrame(lc));
        AACStreamDescriptor d;
        ASSERT_EQ(d.DetectLATM(data.data(), Size(data), c.payloadStart), c.ok);
        EXPECT_EQ(d.IsDetected(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_TRUE(d.IsLATM());
        // A frame that keeps an earlier configuration is taken with the values of a new one.
        EXPECT_EQ(d.m_Hdr.m_dwSamplingRate, c.useSame ? 24000u : 48000u);
        EXPECT_EQ(d.m_Hdr.sampling_frequency_index, c.useSame ? 6 : 3);
        EXPECT_EQ(d.m_Hdr.m_bChannels, 2);
        EXPECT_EQ(d.m_Hdr.channel_configuration, 2);
        if (!c.useSame)
        {
            ASSERT_EQ(d.GetDataSize(), configSize);
            // The comparison is with the bare frame, so at offset 2 the two leading bytes must not
            // be part of the stored data.
            EXPECT_EQ(0, std::memcmp(d.GetData(), frame.data(), configSize));
        }
    }

    // Too short to look at, a version-1 configuration, a configuration without a rate.
    std::vector<BYTE> shortFrame = frame;
    // Seventeen bytes still hold the ten that the configuration and length byte touch, so this is
    // refused for its size and not for a cut configuration.
    shortFrame.resize(17);
    AACStreamDescriptor d;
    EXPECT_FALSE(d.DetectLATM(shortFrame.data(), Size(shortFrame), true));
    Loas v1 = l;
    v1.audioMuxVersion = 1;
    std::vector<BYTE> bytes = LoasFrame(v1);
    EXPECT_FALSE(d.DetectLATM(bytes.data(), Size(bytes), true));
    Loas zero = l;
    zero.asc = aac_test::Asc(2, 0, 2); // written as reserved index 14
    bytes = LoasFrame(zero);
    EXPECT_FALSE(d.DetectLATM(bytes.data(), Size(bytes), true));
    EXPECT_FALSE(d.IsDetected());
}

TEST(AACStreamDescriptor, LatmConfigurationCopyStaysWithinTheData)
{
    // PayloadLengthInfo bytes of 255 up to the end of the data: its loop reads past the end, the copy does not.
    Loas l;
    l.asc = aac_test::Asc(2, 48000, 2);
    l.frameSize = 30;
    // Header and configuration take 69 of the frame's 240 bits, which leaves room for 21 whole
    // length bytes. The run of 255 thus reaches the end with no smaller byte to stop it, and the
    // stored size has to be limited to the 30 bytes given.
    l.slot.assign(30, 255);
    const std::vector<BYTE> frame = LoasFrame(l);
    const auto exact = ExactCopy(frame);
    AACStreamDescriptor d;
    ASSERT_TRUE(d.DetectLATM(exact.get(), Size(frame), true));
    EXPECT_EQ(d.GetDataSize(), frame.size());
    EXPECT_EQ(0, std::memcmp(d.GetData(), frame.data(), frame.size()));
}
} // namespace
