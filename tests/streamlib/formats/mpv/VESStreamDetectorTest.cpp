#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VESUnits.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace
{
using namespace ves_test;
using namespace SPL_VES;

Picture Typed(UINT32 type)
{
    Picture p;
    p.type = type;
    return p;
}

TEST(VESStreamDetector, DetectsOnlyWhatLeadsToAnIOrPPicture)
{
    const Bytes seq = SeqHdr().Build(), ext = SeqExt().Build(), gop = Gop().Build(), pce = PictureExt().Build();
    const Bytes i = Typed(1).Build(), p = Typed(2).Build(), b = Typed(3).Build();
    SeqHdr aspect0;
    aspect0.aspect = 0;
    // Minutes end at 59, so this GOP does not read. That only drops the GOP; a sequence header
    // that does not read, such as noMarker below, ends the pass when it comes before the picture.
    Gop lateGop;
    lateGop.minutes = 61;
    SeqHdr noMarker;
    noMarker.marker = 0;
    const Bytes stuffing = {0, 0, 1, 0, 0, 1, 0xB2, 0x40, 0x40, 0x40, 0x40}; // 00 00 01 and another at once

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool detected;
        // 2 if a sequence extension must have been read, 1 if not. In rows that detect nothing,
        // this field and the two after it are not looked at.
        int mpeg;
        UINT32 configSize;
        bool pce;
    } cases[] = {
        {"MPEG-1: sequence, GOP, I", Join({seq, gop, i, Slice()}), true, 1, 12, false},
        {"MPEG-2 with user data between", Join({seq, ext, gop, UserData(), i, pce, Slice()}), true, 2, 22, true},
        {"a P picture is enough", Join({seq, p, Slice()}), true, 1, 12, false},
        {"a B picture ends the pass and the search starts over", Join({seq, gop, b, i, Slice()}), false, 0, 0, false},
        {"... and finds the next sequence header", Join({seq, gop, b, i, seq, ext, gop, i, Slice()}), true, 2, 22,
         false},
        {"aspect_ratio_information 0 never reads", Join({aspect0.Build(), gop, i, Slice()}), false, 0, 0, false},
        {"a GOP out of range is passed over", Join({seq, lateGop.Build(), i, Slice()}), true, 1, 12, false},
        {"a display extension and stuffing are passed over",
         Join({seq, ext, DisplayExt().Build(), stuffing, gop, i, pce, Slice()}), true, 2, 22, true},
        {"a further sequence header must read", Join({seq, gop, noMarker.Build(), i, Slice()}), false, 0, 0, false},
        {"no unit after the sequence header", Join({seq, Slice()}), false, 0, 0, false},
        {"only headers", Join({seq, ext, gop, UserData(), SequenceEnd()}), false, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An exact heap copy: detection must stay inside the bytes it is given.
        std::unique_ptr<BYTE[]> data(new BYTE[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        // A new detector for each row, since IsDetected stays true after a success and would spoil
        // the rows that expect false.
        VESStreamDetector d;
        ASSERT_EQ(d.Detect(data.get(), static_cast<UINT32>(c.bytes.size())), c.detected);
        EXPECT_EQ(d.IsDetected(), c.detected);
        if (!c.detected)
            continue;
        EXPECT_EQ(d.m_SeqExt.IsValid(), c.mpeg == 2);
        EXPECT_EQ(d.m_SeqHdr.m_wWidth, 320);
        EXPECT_EQ(d.m_SeqHdr.m_llFrameDuration, 400000);
        EXPECT_TRUE(d.m_PictureHdr.IsValid());
        EXPECT_EQ(d.m_PictureCodingExt.IsValid(), c.pce);
        // 12 bytes are the sequence header alone, 22 are the header and its 10-byte extension. A
        // display extension, GOP or user data behind them is not part of the configuration.
        ASSERT_EQ(d.GetDataSize(), c.configSize);
        // The configuration repeats the stream from the position on. Where a B picture ended the
        // first pass, this is the later sequence header, not the first one.
        EXPECT_TRUE(std::equal(d.GetData(), d.GetData() + c.configSize, d.GetPosition()));
        EXPECT_TRUE(VESSeqHdr::IsStartCode(d.GetPosition()));
    }
}

TEST(VESStreamDetector, PositionMarksTheSequenceHeaderOrTheLast100Bytes)
{
    // Bytes of 0x55 can form no 00 00 01, so the junk holds no start code.
    const Bytes junk(300, 0x55);
    const Bytes bytes = Join({junk, SeqHdr().Build(), Gop().Build(), Picture().Build(), Slice()});
    VESStreamDetector d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size())));
    EXPECT_EQ(d.GetPosition(), bytes.data() + 300);

    ASSERT_FALSE(d.Detect(junk.data(), static_cast<UINT32>(junk.size())));
    // 300 bytes without a sequence header leave the position at 300 - 100 = 200.
    EXPECT_EQ(d.GetPosition(), junk.data() + 200);
    EXPECT_TRUE(d.IsDetected()); // once detected, it stays so
    // With fewer than 100 bytes the position stops at the start of the data and does not go before
    // it.
    ASSERT_FALSE(d.Detect(junk.data(), 50));
    EXPECT_EQ(d.GetPosition(), junk.data());
}

// A sequence header followed by a long stretch before the next unit gives only its first 155 bytes.
TEST(VESStreamDetector, LongConfigurationIsCut)
{
    SeqHdr seq;
    seq.intraMatrix = seq.nonIntraMatrix = true;
    const Bytes filler(400, 0x77);
    const Bytes near = Join({seq.Build(), SeqExt().Build(), Gop().Build(), Picture().Build(), Slice()});
    const Bytes far = Join({seq.Build(), filler, SeqExt().Build(), Gop().Build(), Picture().Build(), Slice()});
    VESStreamDetector d;
    ASSERT_TRUE(d.Detect(near.data(), static_cast<UINT32>(near.size())));
    // The header with both matrices takes 12 + 64 + 64 = 140 bytes and the extension 10, which is
    // still under the limit of 155.
    EXPECT_EQ(d.GetDataSize(), 140u + 10u);
    // The same detector is used again, so the new result has to replace the 150 bytes kept from
    // the first.
    ASSERT_TRUE(d.Detect(far.data(), static_cast<UINT32>(far.size())));
    EXPECT_TRUE(d.m_SeqExt.IsValid()); // the filler belongs to the sequence header's unit
    // Of the 540 bytes before the extension, 155 are kept: the 140 of the header and 15 of filler.
    // The extension is thus known from its record but missing from the configuration bytes.
    EXPECT_EQ(d.GetDataSize(), 155u);
}

// Clone, assignment and the copy constructor are each checked. The position is dropped because it
// points into the caller's data, which a copy may outlive.
TEST(VESStreamDetector, CopiesKeepTheRecordsButNotThePosition)
{
    const Bytes bytes = Join({SeqHdr().Build(), SeqExt().Build(), Picture().Build(), PictureExt().Build(), Slice()});
    VESStreamDetector d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size())));
    // Clone hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<VESStreamDetector*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_EQ(copy->GetDataSize(), 22u);
    // Different addresses show that the copy has its own configuration bytes and does not share
    // those of the source.
    EXPECT_NE(copy->GetData(), d.GetData());
    EXPECT_TRUE(copy->m_SeqHdr.IsValid() && copy->m_SeqExt.IsValid() && copy->m_PictureHdr.IsValid() &&
                copy->m_PictureCodingExt.IsValid());
    EXPECT_EQ(copy->m_SeqHdr.m_llFrameDuration, 400000);
    EXPECT_EQ(copy->GetPosition(), nullptr);

    VESStreamDetector assigned;
    assigned = d;
    EXPECT_EQ(assigned.GetDataSize(), 22u);
    EXPECT_EQ(assigned.m_PictureHdr.picture_coding_type, 1u);
    EXPECT_EQ(assigned.GetPosition(), nullptr);

    // An undetected detector's copy has its records but no bytes.
    VESStreamDetector undetected;
    // The sequence header reads before the slice leaves the search without a picture. A valid
    // m_SeqHdr is therefore no proof of detection; IsDetected is.
    const Bytes onlySeq = Join({SeqHdr().Build(), Slice()});
    ASSERT_FALSE(undetected.Detect(onlySeq.data(), static_cast<UINT32>(onlySeq.size())));
    VESStreamDetector copied(undetected);
    EXPECT_FALSE(copied.IsDetected());
    EXPECT_EQ(copied.GetDataSize(), 0u);
    EXPECT_TRUE(copied.m_SeqHdr.IsValid());
}
} // namespace
