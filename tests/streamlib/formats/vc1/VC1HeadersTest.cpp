/*
 * Checks the VC-1 header readers against units built field by field by the test writer. A sequence
 * layer is built and read first, because its flags decide which fields an entry point or picture
 * holds; the writer gets the same settings, so both sides agree on the layout. Tables of cases
 * vary one default unit and compare the fields read with the values written. Other tests shorten
 * units byte by byte, or leave out the sequence layer, to tell a header that lacks data from one
 * that is refused.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "VC1Writer.h"
#include "streamlib/formats/vc1/VC1HdrEntryPoint.h"
#include "streamlib/formats/vc1/VC1HdrPictureLayer.h"
#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"

namespace
{
using namespace vc1_test;
using namespace SPL_VC1;

// A heap copy of exactly the given bytes, so that the sanitizer sees any read past them.
struct Exact
{
    // The size may be less than bytes.size(), which gives a cut unit, but never more, since memcpy
    // reads that many bytes. A size of 0 still allocates one byte, while n stays 0.
    Exact(const Bytes& bytes, size_t size) : n(static_cast<UINT32>(size)), p(new BYTE[size ? size : 1])
    {
        std::memcpy(p.get(), bytes.data(), size);
    }
    UINT32 n;
    std::unique_ptr<BYTE[]> p;
};

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns one.
VC1HdrSequenceLayer Advanced()
{
    const Bytes bytes = SequenceLayer().Build();
    VC1HdrSequenceLayer h;
    EXPECT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    return h;
}

TEST(VC1HdrSequenceLayer, ReadsTheCasesThatMatter)
{
    SequenceLayer plain;
    SequenceLayer lines576 = plain;
    // Coded sizes are stored as half the size less one: (287 + 1) * 2 = 576 lines. Without the
    // display extension no frame rate is written, and the reader must fall back to 400000, where
    // the reserved rates at 240 lines fall back to 333666.
    lines576.maxCodedHeight = 287;
    lines576.displayExt = 0;
    SequenceLayer ntsc = plain;
    // 30 fps * 1000 / 1001 gives 10000000 * 1001 / 30000 = 333666.67, cut to 333666.
    ntsc.frameRateNr = 3, ntsc.frameRateDr = 2;
    SequenceLayer slow = plain;
    // The explicit rate is (FRAMERATEEXP + 1) / 32 fps, so 0 means one frame in 32 seconds, or
    // 320000000 units. The value 959 below gives 960 / 32 = 30 fps.
    slow.framerateInd = 1, slow.frameRateExp = 0;
    SequenceLayer exp30 = plain;
    exp30.framerateInd = 1, exp30.frameRateExp = 959;
    SequenceLayer badNr = plain;
    badNr.frameRateNr = 8;
    SequenceLayer badDr = plain;
    badDr.frameRateDr = 3;
    SequenceLayer reserved14 = plain;
    reserved14.aspect = 14;
    SequenceLayer aspect13 = plain;
    aspect13.aspect = 13;
    SequenceLayer own = plain;
    own.aspect = 15, own.aspectHoriz = 16, own.aspectVert = 15;
    SequenceLayer hrd = plain;
    // 31 is the most that the 5-bit count can hold, so this fills the bucket arrays as far as a
    // stream can.
    hrd.hrdFlag = 1, hrd.hrdBuckets = 31;
    SequenceLayer colordiff2 = plain;
    colordiff2.colordiff = 2;
    SequenceLayer level5 = plain;
    level5.level = 5;
    SequenceLayer wide = plain;
    // The 12-bit field could hold up to 4095, so 2001 is written unharmed and it is the reader
    // that must refuse it.
    wide.maxCodedWidth = 2001;
    SequenceLayer reserved = plain;
    // For a profile other than 3 the writer puts out the short Annex J layout, so this case and
    // the next two differ from the plain one in more than the profile bits.
    reserved.profile = 2;
    SequenceLayer simple = plain;
    simple.profile = 0;
    SequenceLayer main = plain;
    main.profile = 1;

    // Durations are in units of 100 ns: 400000 is 40 ms, or 25 fps. The zeros in the refused cases
    // are placeholders, as the loop goes on before it compares them.
    struct Case
    {
        const char* name;
        SequenceLayer s;
        bool ok;
        UINT32 duration;
        BYTE aspectH, aspectV;
    } cases[] = {
        {"plain: 25 fps", plain, true, 400000, 1, 1},
        {"576 lines and no rate fields", lines576, true, 400000, 1, 1},
        {"30000/1001", ntsc, true, 333666, 1, 1},
        {"FRAMERATEIND with FRAMERATEEXP 0: 1/32 fps", slow, true, 320000000, 1, 1},
        {"FRAMERATEIND, 30 fps", exp30, true, 333333, 1, 1},
        {"FRAMERATENR 8 is reserved: the default", badNr, true, 333666, 1, 1},
        {"FRAMERATEDR 3 is reserved: the default", badDr, true, 333666, 1, 1},
        {"ASPECT_RATIO 14 is reserved: square", reserved14, true, 400000, 1, 1},
        {"ASPECT_RATIO 13", aspect13, true, 400000, 160, 99},
        {"ASPECT_RATIO 15 carries its sizes", own, true, 400000, 16, 15},
        {"31 leaky buckets", hrd, true, 400000, 1, 1},
        {"COLORDIFF_FORMAT 2", colordiff2, false, 0, 0, 0},
        {"LEVEL 5", level5, false, 0, 0, 0},
        {"MAX_CODED_WIDTH above 2000", wide, false, 0, 0, 0},
        {"reserved profile", reserved, false, 0, 0, 0},
        {"simple profile", simple, false, 0, 0, 0},
        {"main profile", main, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.s.Build();
        // An escape would put a byte into a real stream that the header reader does not remove, so
        // a case that needs one would not show what a parser sees.
        ASSERT_FALSE(NeedsEscape(bytes));
        Exact data(bytes, bytes.size());
        VC1HdrSequenceLayer h;
        ASSERT_EQ(h.Read(data.p.get(), data.n), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        // Holds for the refused cases too: the unit is whole, so the failure must come from a
        // value and not from missing data.
        EXPECT_FALSE(h.IsCut());
        if (!c.ok)
            continue;
        EXPECT_EQ(h.PROFILE, 3);
        EXPECT_EQ(h.MAX_CODED_WIDTH, c.s.maxCodedWidth);
        EXPECT_EQ(h.MAX_CODED_HEIGHT, c.s.maxCodedHeight);
        EXPECT_EQ(h.GetTimePerFrame(), c.duration);
        EXPECT_EQ(h.ASPECT_HORIZ_SIZE, c.aspectH);
        EXPECT_EQ(h.ASPECT_VERT_SIZE, c.aspectV);
        EXPECT_EQ(h.HRD_NUM_LEAKY_BUCKETS, c.s.hrdFlag ? c.s.hrdBuckets : 0);
        if (c.s.hrdFlag)
        {
            // The writer gives bucket i the size 0x4321 + i, so the last of the 31 must read
            // 0x433F. A slip in an earlier bucket would shift it.
            EXPECT_EQ(h.HRD_BUFFER[30], 0x4321 + 30);
        }
    }
}

// The simple/main fields are read in their Annex J order before the read fails.
TEST(VC1HdrSequenceLayer, MainProfileFieldsAreReadAndTheReadFails)
{
    SequenceLayer main;
    main.profile = 1;
    const Bytes bytes = main.Build();
    VC1HdrSequenceLayer h;
    ASSERT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    // A failed read keeps the fields it has parsed, so they can be compared after the refusal.
    EXPECT_EQ(h.PROFILE, 1);
    EXPECT_EQ(h.FRMRTQ_POSTPROC, 7);
    EXPECT_EQ(h.BITRTQ_POSTPROC, 31);
    EXPECT_EQ(h.LOOPFILTER, 1);
    EXPECT_EQ(h.DQUANT, 1);
    EXPECT_EQ(h.MAXBFRAMES, 2);
    EXPECT_EQ(h.QUANTIZER, 1);
    // This is the last field written before the stop bit, so the reader has to go through the
    // whole list before it refuses the profile.
    EXPECT_EQ(h.RES_RTM_FLAG, 1);
}

// Each read of the first n bytes of a unit fails as cut until the fields are all there; none reads past its data.
template <class Read> void ExpectCutUntilWhole(const Bytes& bytes, Read read)
{
    // Four bytes are the bare start code, the shortest unit that can be recognised but holds no
    // field yet.
    size_t n = 4;
    for (; n <= bytes.size(); ++n)
    {
        // A new copy for each length puts the end of the allocation right behind the n bytes, so
        // reading one byte too many leaves the block.
        Exact d(bytes, n);
        bool cut = false;
        if (read(d, cut))
            break;
        EXPECT_TRUE(cut) << n;
    }
    // The last byte may hold only the stop bit.
    EXPECT_GE(n + 1, bytes.size());
}

TEST(VC1Headers, ACutHeaderDoesNotRead)
{
    SequenceLayer s;
    s.hrdFlag = 1, s.hrdBuckets = 3;
    EntryPoint e;
    // With all optional parts on, the loop cuts inside each of them. The entry point then has 71
    // bits of fields, three HRD_FULL bytes among them, and takes 9 bytes behind its start code.
    e.codedSizeFlag = e.rangeMapYFlag = e.rangeMapUVFlag = 1;
    SequenceLayer ilace = s;
    ilace.interlace = ilace.pulldown = ilace.tfcntrflag = 1;
    Picture p;
    p.fcm = 3;
    p.fptype = 5;
    const Bytes seqBytes = s.Build(), entryBytes = e.Build(s), ilaceBytes = ilace.Build();
    VC1HdrSequenceLayer seq, ilaceSeq;
    ASSERT_TRUE(seq.Read(seqBytes.data(), static_cast<UINT32>(seqBytes.size())));
    ASSERT_TRUE(ilaceSeq.Read(ilaceBytes.data(), static_cast<UINT32>(ilaceBytes.size())));
    // The picture header proper, without its slice data: FCM, FPTYPE, TFCNTR, TFF and RFF take 15 bits.
    const Bytes picture = p.Build(ilace);
    // The start code and two bytes for the 15 bits make 6. With the slice data left on, the read
    // would succeed far before the end and fail the length check.
    const Bytes picBytes(picture.begin(), picture.begin() + 6);

    ExpectCutUntilWhole(seqBytes,
                        [](Exact& d, bool& cut)
                        {
                            VC1HdrSequenceLayer h;
                            const bool ok = h.Read(d.p.get(), d.n);
                            // The flag is taken after the read, which sets it, and goes out by
                            // reference because the return value already tells success.
                            cut = h.IsCut();
                            return ok;
                        });
    ExpectCutUntilWhole(entryBytes,
                        [&seq](Exact& d, bool& cut)
                        {
                            VC1HdrEntryPoint h;
                            const bool ok = h.Read(d.p.get(), d.n, seq);
                            cut = h.IsCut();
                            return ok;
                        });
    ExpectCutUntilWhole(picBytes,
                        [&ilaceSeq](Exact& d, bool& cut)
                        {
                            VC1HdrPictureLayer h;
                            const bool ok = h.Read(d.p.get(), d.n, ilaceSeq);
                            cut = h.IsCut();
                            return ok;
                        });
}

TEST(VC1HdrEntryPoint, ReadsWithItsSequenceLayer)
{
    EntryPoint e;
    // With the luma map off and the chroma map on, a reader that takes one flag for the other gets
    // the wrong value.
    e.rangeMapYFlag = 0, e.rangeMapUVFlag = 1, e.rangeMapUV = 6;
    const Bytes bytes = e.Build(SequenceLayer());
    VC1HdrEntryPoint h;
    // The number of HRD_FULL bytes comes from the sequence layer, so without a valid one the later
    // fields cannot be located. The next call passes a layer that was never read and must fail
    // likewise.
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()))); // no sequence layer
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), VC1HdrSequenceLayer()));
    ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), Advanced()));
    EXPECT_EQ(h.RANGE_MAPY_FLAG, 0);
    EXPECT_EQ(h.RANGE_MAPUV_FLAG, 1);
    EXPECT_EQ(h.RANGE_MAPUV, 6);
    EXPECT_EQ(h.CLOSED_ENTRY, 1);
    EXPECT_EQ(h.QUANTIZER, 1);
    EXPECT_EQ(h.EXTENDED_DMV, 1);

    // With leaky buckets, one HRD_FULL each; a later entry point without the coded size keeps the earlier one.
    SequenceLayer s;
    s.hrdFlag = 1, s.hrdBuckets = 2;
    const Bytes seqBytes = s.Build();
    VC1HdrSequenceLayer seq;
    ASSERT_TRUE(seq.Read(seqBytes.data(), static_cast<UINT32>(seqBytes.size())));
    EntryPoint sized;
    // 99 and 77 differ from the writer's defaults of 159 and 119, so the checks below can tell a
    // kept size from a default one.
    sized.codedSizeFlag = 1, sized.codedWidth = 99, sized.codedHeight = 77;
    const Bytes sizedBytes = sized.Build(s), plainBytes = EntryPoint().Build(s);
    ASSERT_TRUE(h.Read(sizedBytes.data(), static_cast<UINT32>(sizedBytes.size()), seq));
    EXPECT_EQ(h.HRD_FULL[0], 0x80);
    EXPECT_EQ(h.HRD_FULL[1], 0x81);
    EXPECT_EQ(h.CODED_WIDTH, 99);
    // Reads into the same h on purpose: the flag becomes 0, while the size from the previous read
    // must survive.
    ASSERT_TRUE(h.Read(plainBytes.data(), static_cast<UINT32>(plainBytes.size()), seq));
    EXPECT_EQ(h.CODED_SIZE_FLAG, 0);
    EXPECT_EQ(h.CODED_WIDTH, 99);
    EXPECT_EQ(h.CODED_HEIGHT, 77);
}

TEST(VC1HdrPictureLayer, PictureTypesAndPullDown)
{
    SequenceLayer progressive;
    // Three sequence layers cover the pull-down layouts: progressive writes the two bits of
    // RPTFRM, interlaced writes TFF and RFF, and interlaced with PSF goes back to RPTFRM.
    progressive.pulldown = 1, progressive.tfcntrflag = 1;
    SequenceLayer interlaced = progressive;
    interlaced.interlace = 1;
    SequenceLayer psf = interlaced;
    psf.psf = 1;
    struct Case
    {
        const char* name;
        const SequenceLayer* seq;
        // The values are in the order fcm, type, fptype, tfcntr, tff, rff, rptfrm. Fields that the
        // sequence layer leaves out are often set to nonzero here but expected as 0: the
        // progressive pictures have tff and rff at 1, which never reach the stream.
        Picture p;
        UINT32 fcm, type;
        bool reference;
        BYTE tff, rff, rptfrm;
    } cases[] = {
        {"progressive I", &progressive, {0, 1, 0, 7, 1, 1, 3}, 0, VC1HdrPictureLayer::PICTURE_I, true, 0, 0, 3},
        {"progressive P", &progressive, {0, 2, 0, 7, 1, 1, 1}, 0, VC1HdrPictureLayer::PICTURE_P, true, 0, 0, 1},
        {"progressive B", &progressive, {0, 3, 0, 7, 1, 1, 2}, 0, VC1HdrPictureLayer::PICTURE_B, false, 0, 0, 2},
        {"progressive BI", &progressive, {0, 4, 0, 7, 1, 1, 0}, 0, VC1HdrPictureLayer::PICTURE_BI, false, 0, 0, 0},
        {"skipped (1111) is a reference",
         &progressive,
         {0, 5, 0, 7, 1, 1, 3},
         0,
         VC1HdrPictureLayer::PICTURE_SKIPPED,
         true,
         0,
         0,
         3},
        {"interlaced, progressive frame",
         &interlaced,
         {0, 2, 0, 7, 1, 1, 0},
         0,
         VC1HdrPictureLayer::PICTURE_P,
         true,
         1,
         1,
         0},
        {"frame interlace B", &interlaced, {2, 3, 0, 7, 0, 1, 0}, 2, VC1HdrPictureLayer::PICTURE_B, false, 0, 1, 0},
        {"field pair FPTYPE 5 (B/BI) is B",
         &interlaced,
         {3, 0, 5, 7, 1, 0, 0},
         3,
         VC1HdrPictureLayer::PICTURE_B,
         false,
         1,
         0,
         0},
        {"field pair FPTYPE 1 (I/P) is I",
         &interlaced,
         {3, 0, 1, 7, 0, 0, 0},
         3,
         VC1HdrPictureLayer::PICTURE_I,
         true,
         0,
         0,
         0},
        {"field pair FPTYPE 7 (BI/BI)",
         &interlaced,
         {3, 0, 7, 7, 0, 0, 0},
         3,
         VC1HdrPictureLayer::PICTURE_BI,
         false,
         0,
         0,
         0},
        {"PSF: RPTFRM, not TFF and RFF", &psf, {0, 1, 0, 7, 1, 1, 2}, 0, VC1HdrPictureLayer::PICTURE_I, true, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes seqBytes = c.seq->Build();
        VC1HdrSequenceLayer seq;
        ASSERT_TRUE(seq.Read(seqBytes.data(), static_cast<UINT32>(seqBytes.size())));
        const Bytes bytes = c.p.Build(*c.seq);
        VC1HdrPictureLayer h;
        ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), seq));
        EXPECT_EQ(h.FCM, c.fcm);
        EXPECT_EQ(h.picture_type, c.type);
        EXPECT_EQ(h.IsReference(), c.reference);
        // TFCNTR stands in every picture of the sequence, so the pull-down flags behind it are found.
        EXPECT_EQ(h.TFCNTR, 7);
        EXPECT_EQ(h.TFF, c.tff);
        EXPECT_EQ(h.RFF, c.rff);
        EXPECT_EQ(h.RPTFRM, c.rptfrm);
    }

    const Bytes bytes = Picture().Build(SequenceLayer());
    VC1HdrPictureLayer h;
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), VC1HdrSequenceLayer()));
    EXPECT_EQ(h.picture_type, VC1HdrPictureLayer::PICTURE_NONE);
}
} // namespace
