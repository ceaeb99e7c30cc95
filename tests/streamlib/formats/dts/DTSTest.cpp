/*
 * Checks the DTS core header, the sync word scan, the stream's events and the descriptor that
 * decides whether bytes are DTS. Frames come from Frame(), which writes the chosen fields and pads
 * with zeros, so each case changes just the fields it is about. The descriptor tests rest on one
 * rule: the first frame of a run is the reference, each matching frame behind it adds one to the
 * count, and a count of 6 decides. The strict flag settles whether bytes between frames clear that
 * count.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DtsFrames.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/dts/DTSHdr.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSParserConsumer.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"

namespace
{
using dts_test::Append;
using dts_test::AppendFrames;
using dts_test::Frame;
using dts_test::FrameFields;
using SPL_DTS::DTSHdr;
using SPL_DTS::DTSStreamDescriptor;

// Fields left out here keep the FrameFields defaults, so frames from this helper and plain
// FrameFields() differ only in mode, rate code and size. The frame is fsize + 1 bytes long.
FrameFields Fields(BYTE amode, BYTE sfreq, UINT32 fsize = 99)
{
    FrameFields s;
    s.amode = amode;
    s.sfreq = sfreq;
    s.fsize = fsize;
    return s;
}

// The first block gives every field a value other than its neighbour's, so a field read from the
// wrong bits shows up. FSIZE holds the length minus one: 2012 stands for 2013 bytes.
TEST(DTSHdr, ReadsTheFieldsAndTheirChannelsAndRate)
{
    {
        FrameFields s = Fields(9, 13, 2012);
        s.ftype = 0;
        s.shortCount = 17;
        s.cpf = 1;
        s.nblks = 127;
        const std::vector<BYTE> f = Frame(s);
        DTSHdr h;
        ASSERT_TRUE(h.Read(f.data(), static_cast<UINT32>(f.size())));
        EXPECT_EQ(f.size(), 2013u);
        EXPECT_EQ(h.FTYPE, 0);
        EXPECT_EQ(h.SHORT, 17);
        EXPECT_EQ(h.CPF, 1);
        EXPECT_EQ(h.NBLKS, 127);
        EXPECT_EQ(h.FSIZE, 2012);
        EXPECT_EQ(h.AMODE, 9);
        EXPECT_EQ(h.SFREQ, 13);
        EXPECT_EQ(h.GetChannels(), 5u);
        EXPECT_EQ(h.GetSamplingRate(), 48000u);
        // Frame writes nothing behind SFREQ, so the remaining header bits are zeros; the header
        // answers 16 bits for them.
        EXPECT_EQ(h.m_dwBitsPerSample, 16u);
    }
    struct Case
    {
        BYTE amode, sfreq;
        UINT32 channels, rate;
    };
    // The sixteen rows cover each SFREQ code from 0 to 15 once. Codes 1 to 3 answer 32000, 6 to 8
    // answer 44100, and the rest 48000, including codes outside the three groups. The AMODE values
    // 16, 20 and 63 fall back to 2 channels.
    const Case cases[] = {
        {0, 1, 1, 32000},   {1, 2, 2, 32000},   {4, 3, 2, 32000},   {5, 6, 3, 44100},
        {6, 7, 3, 44100},   {7, 8, 4, 44100},   {8, 11, 4, 48000},  {9, 12, 5, 48000},
        {10, 13, 6, 48000}, {12, 0, 6, 48000},  {13, 4, 7, 48000},  {14, 5, 8, 48000},
        {15, 9, 8, 48000},  {16, 14, 2, 48000}, {20, 15, 2, 48000}, {63, 10, 2, 48000},
    };
    for (const Case& c : cases)
    {
        const std::vector<BYTE> f = Frame(Fields(c.amode, c.sfreq));
        DTSHdr h;
        ASSERT_TRUE(h.Read(f.data(), static_cast<UINT32>(f.size())));
        // The cast makes gtest print the code as a number; a BYTE would come out as a character.
        EXPECT_EQ(h.GetChannels(), c.channels) << int(c.amode);
        EXPECT_EQ(h.GetSamplingRate(), c.rate) << int(c.sfreq);
    }
    // Only the sync word, and the bytes of the header, can fail a read.
    std::vector<BYTE> f = Frame(FrameFields());
    DTSHdr h;
    // The fields up to SFREQ take 70 bits, so eight bytes end inside the header.
    EXPECT_FALSE(h.Read(f.data(), 8));
    // This destroys the last byte of the sync word 7F FE 80 01 and leaves everything else intact.
    f[3] = 0x00;
    EXPECT_FALSE(h.Read(f.data(), static_cast<UINT32>(f.size())));
    EXPECT_FALSE(h.IsValid());
}

TEST(DTSParser, FindsTheHitsAndPositionsOfTheByteScan)
{
    format_test::ExpectSameHitsAsTheByteScan<SPL_DTS::DTSParser>(5, 300, 200, 8,
                                                                 [](std::mt19937& rng, auto& data)
                                                                 {
                                                                     // About half the bytes come from the sync word in
                                                                     // its own order, shifted by 0 or 1, and the rest are
                                                                     // random. That yields many partial sync words and
                                                                     // some whole ones, the places where a faster scan
                                                                     // could differ from the byte scan.
                                                                     const BYTE sync[] = {0x7F, 0xFE, 0x80, 0x01};
                                                                     for (size_t i = 0; i < data.size(); ++i)
                                                                         data[i] = rng() % 2 == 0
                                                                                       ? sync[(i + rng() % 2) % 4]
                                                                                       : static_cast<BYTE>(rng());
                                                                 });
}

// Notes the position of each header event and hands the event on to DTSStream, whose answer and
// skip value stay in force. Without that call the scan would not resume where the real stream
// makes it resume.
class FrameRecorder : public SPL_DTS::DTSStream
{
public:
    bool OnDTSHdr(SPL::BaseEventParser<DTSHdr>* event, UINT32* skip) override
    {
        positions.push_back(event->m_llPosition);
        return DTSStream::OnDTSHdr(event, skip);
    }
    std::vector<LONGLONG> positions;
};

// The stream skips only the sync word, so a sync word inside a frame is a unit of its own.
TEST(DTSStream, ResumesTheScanRightBehindTheSyncWord)
{
    // Two frames of 100 bytes start at 0 and 100. A complete 12-byte frame is laid over the zeros
    // at offset 40 of the first, so a stream that skipped whole frames would report 0 and 100
    // only.
    std::vector<BYTE> bytes;
    AppendFrames(bytes, FrameFields(), 2);
    const std::vector<BYTE> inner = Frame(Fields(2, 13, 11));
    std::copy(inner.begin(), inner.end(), bytes.begin() + 40);
    SPL::ParserProcessor<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, FrameRecorder> p;
    p.Process(0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, 0);
    EXPECT_EQ(p.GetStream().positions, (std::vector<LONGLONG>{0, 40, 100}));
}

// Add takes the expected result for strict detection, then for tolerant detection, then a function
// that fills the bytes. Seven equal frames give six confirmations; six frames give five and are
// not enough.
TEST(DTSStreamDescriptor, DecidesOnSixConfirmedFrames)
{
    format_test::DetectCases cases;
    cases.Add("7 frames", true, true, [](std::vector<BYTE>& b) { AppendFrames(b, FrameFields(), 7); });
    cases.Add("6 frames", false, false, [](std::vector<BYTE>& b) { AppendFrames(b, FrameFields(), 6); });
    cases.Add("junk, then 7 frames", true, true,
              [](std::vector<BYTE>& b)
              {
                  b.assign(21, 0x11);
                  AppendFrames(b, FrameFields(), 7);
              });
    // Three good frames, a damaged one and four good ones. Tolerant detection adds 2 + 4 = 6
    // confirmations across the damage; strict detection starts over and gets no further than 3.
    cases.Add("a damaged sync between frames", false, true,
              [](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 3);
                  std::vector<BYTE> damaged = Frame(FrameFields());
                  damaged[2] = 0x81;
                  Append(b, damaged);
                  AppendFrames(b, FrameFields(), 4);
              });
    // The length grows from 100 to 142 bytes in steps of 7. Frame size is not part of the
    // comparison, so the run is not broken.
    cases.Add("other frame sizes", true, true,
              [](std::vector<BYTE>& b)
              {
                  for (UINT32 i = 0; i < 7; ++i)
                      Append(b, Frame(Fields(9, 13, 99 + 7 * i)));
              });
    // The two earlier frames do not count for the new format; its own seven frames reach 6 by
    // themselves.
    cases.Add("other channels after 2 frames, 7 of them", true, true,
              [](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 2);
                  AppendFrames(b, Fields(2, 13), 7);
              });
    // Eight frames in all, but only the six at 44100 belong to the last run, which ends at a count
    // of 5.
    cases.Add("another rate after 2 frames, 6 of it", false, false,
              [](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 2);
                  AppendFrames(b, Fields(9, 8), 6);
              });
    cases.Add("another frame type after 2 frames, 6 of it", false, false,
              [](std::vector<BYTE>& b)
              {
                  AppendFrames(b, FrameFields(), 2);
                  FrameFields s;
                  s.ftype = 0;
                  AppendFrames(b, s, 6);
              });
    cases.Add("nothing", false, false, [](std::vector<BYTE>&) {});
    cases.Expect<DTSStreamDescriptor>();
}

// A call does not compare its first frame with the last frame of the call before, so four frames
// add 3 each time: 3 after the first call, 6 after the second.
TEST(DTSStreamDescriptor, CountsFramesAcrossCallsUntilAGapOrAReset)
{
    std::vector<BYTE> four;
    AppendFrames(four, FrameFields(), 4);
    {
        DTSStreamDescriptor d;
        EXPECT_FALSE(d.Detect(four.data(), static_cast<UINT32>(four.size()), true));
        EXPECT_EQ(d.GetCount(), 3u);
        EXPECT_EQ(d.GetFirstFrame(), four.data()); // out of data: the start of the bytes
        EXPECT_TRUE(d.Detect(four.data(), static_cast<UINT32>(four.size()), true));
        EXPECT_EQ(d.GetCount(), 6u);
    }
    {
        DTSStreamDescriptor d;
        EXPECT_FALSE(d.Detect(four.data(), static_cast<UINT32>(four.size()), true));
        d.Reset();
        EXPECT_EQ(d.GetCount(), 0u);
        EXPECT_EQ(d.GetFirstFrame(), nullptr);
        // Reset clears count and position but leaves the header readable.
        EXPECT_TRUE(d.GetHeader().IsValid());
        EXPECT_FALSE(d.Detect(four.data(), static_cast<UINT32>(four.size()), true));
    }
    {
        std::vector<BYTE> gap;
        AppendFrames(gap, FrameFields(), 2);
        gap.resize(gap.size() + 7, 0x11);
        AppendFrames(gap, FrameFields(), 2);
        DTSStreamDescriptor d;
        EXPECT_FALSE(d.Detect(four.data(), static_cast<UINT32>(four.size()), true));
        EXPECT_FALSE(d.Detect(gap.data(), static_cast<UINT32>(gap.size()), true));
        EXPECT_EQ(d.GetCount(), 0u); // strict: the gap clears the count
        EXPECT_FALSE(d.Detect(four.data(), static_cast<UINT32>(four.size()), false));
        EXPECT_EQ(d.GetCount(), 3u);
        // Tolerant detection carries the 3 from the call before across the seven junk bytes: the
        // four frames here add another 3.
        EXPECT_TRUE(d.Detect(gap.data(), static_cast<UINT32>(gap.size()), false));
    }
}

// A crafted run of short frames, each with other channels than the one before, restarts detection at every
// frame. It must cost no stack; the header and first-frame position stay those of the first frame ever found.
TEST(DTSStreamDescriptor, RestartsAtEveryFrameOfALongRunWithoutRecursion)
{
    // Both frames are 12 bytes long and differ only in AMODE, so each one breaks the run begun by
    // its predecessor.
    const std::vector<BYTE> fa = Frame(Fields(9, 13, 11)), fb = Frame(Fields(2, 13, 11));
    std::vector<BYTE> run;
    while (run.size() < (2u << 20) - 200000)
    {
        Append(run, fa);
        Append(run, fb);
    }
    // The run ends at 1897152 bytes, which makes 158096 frames of 12 bytes and as many restarts.
    const size_t restarts = run.size() / fa.size();
    for (const int frames : {7, 5})
    {
        std::vector<BYTE> bytes = run;
        for (int i = 0; i < frames; ++i)
            Append(bytes, fa);
        // Each restart searches the bytes the scanner has left behind the sync, four fewer than from the frame.
        bytes.resize(bytes.size() + 4 * restarts + 64, 0);
        for (const bool strict : {true, false})
        {
            DTSStreamDescriptor d;
            EXPECT_EQ(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), strict), frames == 7);
            // Seven equal frames at the end reach 6 and decide. Five reach 4 and the data run out;
            // the position is then the start of that last run, not the start of the bytes. AMODE
            // is 9 either way, because the first frame and the last run are both fa.
            EXPECT_EQ(d.GetCount(), frames == 7 ? 6u : 4u);
            EXPECT_EQ(d.GetHeader().AMODE, 9);
            EXPECT_EQ(d.GetFirstFrame(), frames == 7 ? bytes.data() : bytes.data() + run.size());
        }
    }
}

// The count and the first-frame pointer stay behind. The pointer refers to the caller's bytes,
// which a copy could outlive, so the copy starts with a null one.
TEST(DTSStreamDescriptor, CopiesTakeTheHeaderAndTheMark)
{
    std::vector<BYTE> bytes;
    AppendFrames(bytes, FrameFields(), 7);
    DTSStreamDescriptor d;
    ASSERT_TRUE(d.Detect(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    d.SetDTSHD(true);
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<DTSStreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_TRUE(copy->IsDTSHD());
    EXPECT_EQ(copy->GetCount(), 0u);
    EXPECT_EQ(copy->GetFirstFrame(), nullptr);
    EXPECT_EQ(copy->GetHeader().FSIZE, 99);
}
} // namespace
