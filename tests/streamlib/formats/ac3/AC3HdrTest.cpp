/*
 * Checks AC3Hdr::Read, the values derived from a header, the comparison of two headers, and the
 * sync search of AC3Parser. Frames come from field structs through ac3_test::Frame, and Swapped
 * exchanges their byte pairs, so the same expectations can be run in both byte orders. Expected
 * sizes, bit rates and durations are written out as numbers instead of being taken from the code
 * under test.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Ac3Frames.h"
#include "streamlib/formats/ac3/AC3Hdr.h"
#include "streamlib/formats/ac3/AC3Parser.h"

namespace
{
using ac3_test::Ac3Fields;
using ac3_test::Eac3Fields;
using SPL_AC3::AC3Hdr;

// The bit rate is picked by frmsizecod / 2, so 0x14 is row 10, 192 kbit/s. The lowest bit matters
// at 44.1 kHz, where it adds one 16-bit word to the frame.
Ac3Fields Ac3(BYTE fscod, BYTE frmsizecod, BYTE acmod = 2, BYTE lfeon = 0, BYTE bsid = 8)
{
    Ac3Fields s;
    s.fscod = fscod;
    s.frmsizecod = frmsizecod;
    s.acmod = acmod;
    s.lfeon = lfeon;
    s.bsid = bsid;
    return s;
}

// frmsiz counts 16-bit words less one: the default 383 gives (383 + 1) * 2 = 768 bytes. When fscod
// is 3, numblkscod selects a reduced rate instead of a block count.
Eac3Fields Eac3(BYTE fscod, BYTE numblkscod, UINT32 frmsiz = 383, BYTE bsid = 16)
{
    Eac3Fields s;
    s.fscod = fscod;
    s.numblkscod = numblkscod;
    s.frmsiz = frmsiz;
    s.bsid = bsid;
    return s;
}

TEST(AC3Hdr, ReadsTheDerivedValuesOfAc3AndEac3InBothByteOrders)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> frame;
        bool eac3;
        UINT32 rate;
        UINT32 channels;
        UINT32 frameSize;
        UINT32 bitrate;
        LONGLONG duration;
        UINT32 blocks;
    };
    // Durations are in units of 100 ns and rounded down: 1536 samples at 48000 Hz are 320000, at
    // 44100 Hz 348299. At 44.1 kHz and 384 kbit/s a frame has 835 words, 1670 bytes, or 1672 with
    // an odd code. A block is 256 samples, so three blocks last 160000, and 768 bytes in that time
    // make 384000 bit/s. Bsid 10 is still read as AC-3 and 11 already as E-AC-3.
    const Case cases[] = {
        {"384k 48k", ac3_test::Frame(Ac3(0, 0x1C)), false, 48000, 2, 1536, 384000, 320000, 6},
        {"384k 44.1k even", ac3_test::Frame(Ac3(1, 0x1C)), false, 44100, 2, 1670, 384000, 348299, 6},
        {"384k 44.1k odd", ac3_test::Frame(Ac3(1, 0x1D)), false, 44100, 2, 1672, 384000, 348299, 6},
        {"32k 32k", ac3_test::Frame(Ac3(2, 0)), false, 32000, 2, 192, 32000, 480000, 6},
        {"640k 48k", ac3_test::Frame(Ac3(0, 37)), false, 48000, 2, 2560, 640000, 320000, 6},
        {"640k 32k", ac3_test::Frame(Ac3(2, 37)), false, 32000, 2, 3840, 640000, 480000, 6},
        {"acmod 0 with LFE", ac3_test::Frame(Ac3(0, 0x14, 0, 1)), false, 48000, 3, 768, 192000, 320000, 6},
        {"acmod 1", ac3_test::Frame(Ac3(0, 0x14, 1)), false, 48000, 1, 768, 192000, 320000, 6},
        {"acmod 7 with LFE", ac3_test::Frame(Ac3(0, 0x1E, 7, 1)), false, 48000, 6, 1792, 448000, 320000, 6},
        {"bsid 9", ac3_test::Frame(Ac3(0, 0x14, 2, 0, 9)), false, 48000, 2, 768, 192000, 320000, 6},
        {"bsid 10", ac3_test::Frame(Ac3(0, 0x14, 2, 0, 10)), false, 48000, 2, 768, 192000, 320000, 6},
        {"E-AC-3 6 blocks 48k", ac3_test::Frame(Eac3(0, 3)), true, 48000, 2, 768, 192000, 320000, 6},
        {"E-AC-3 3 blocks 48k", ac3_test::Frame(Eac3(0, 2)), true, 48000, 2, 768, 384000, 160000, 3},
        {"E-AC-3 1 block 48k", ac3_test::Frame(Eac3(0, 0, 63)), true, 48000, 2, 128, 192000, 53333, 1},
        {"E-AC-3 reduced 24k", ac3_test::Frame(Eac3(3, 0)), true, 24000, 2, 768, 96000, 640000, 6},
        {"E-AC-3 reduced 22.05k", ac3_test::Frame(Eac3(3, 1)), true, 22050, 2, 768, 88200, 696598, 6},
        {"E-AC-3 bsid 11", ac3_test::Frame(Eac3(0, 3, 383, 11)), true, 48000, 2, 768, 192000, 320000, 6},
    };
    for (const Case& c : cases)
    {
        for (const bool swapped : {false, true})
        {
            const std::vector<BYTE> frame = swapped ? ac3_test::Swapped(c.frame) : c.frame;
            AC3Hdr h;
            ASSERT_TRUE(h.Read(frame.data(), static_cast<UINT32>(frame.size()))) << c.name << swapped;
            EXPECT_EQ(h.m_bStandardByteOrder, swapped ? 0 : 1) << c.name;
            EXPECT_EQ(h.IsEAC3(), c.eac3) << c.name;
            EXPECT_EQ(h.GetSamplingRate(), c.rate) << c.name;
            EXPECT_EQ(h.GetChannels(), c.channels) << c.name;
            EXPECT_EQ(h.GetFrameSize(), c.frameSize) << c.name;
            // The single-block case shows that the rate must not be computed from the rounded
            // duration: 1024 bits * 48000 / 256 is exactly 192000, while dividing by 53333 units
            // would give 192001.
            EXPECT_EQ(h.GetBitrate(), c.bitrate) << c.name;
            EXPECT_EQ(h.GetFrameDuration(), c.duration) << c.name;
            EXPECT_EQ(h.GetBlocks(), c.blocks) << c.name;
        }
    }
}

TEST(AC3Hdr, ReadsTheBitStreamInformationInBothByteOrders)
{
    // Mode 7 is used because the frame then contains both mix levels: cmixlev needs an odd acmod
    // other than 1, surmixlev needs bit 2 of it. Each optional field moves the ones behind it, so
    // a wrongly skipped field would spoil the later values.
    Ac3Fields s = Ac3(0, 0x14, 7, 1);
    s.bsmod = 5;
    s.compre = 1;
    s.compr = 0xA5;
    s.langcode = 1;
    s.langcod = 0x3C;
    for (const bool swapped : {false, true})
    {
        const std::vector<BYTE> frame = swapped ? ac3_test::Swapped(ac3_test::Frame(s)) : ac3_test::Frame(s);
        AC3Hdr h;
        ASSERT_TRUE(h.Read(frame.data(), static_cast<UINT32>(frame.size())));
        EXPECT_EQ(h.crc1, 0x1234);
        EXPECT_EQ(h.fscod, 0);
        EXPECT_EQ(h.frmsizecod, 0x14);
        EXPECT_EQ(h.bsid, 8);
        EXPECT_EQ(h.bsmod, 5);
        EXPECT_EQ(h.acmod, 7);
        EXPECT_EQ(h.cmixlev, 1);
        EXPECT_EQ(h.surmixlev, 2);
        EXPECT_EQ(h.lfeon, 1);
        EXPECT_EQ(h.dialnorm, 27);
        EXPECT_EQ(h.compre, 1);
        EXPECT_EQ(h.compr, 0xA5);
        EXPECT_EQ(h.langcode, 1);
        EXPECT_EQ(h.langcod, 0x3C);
    }
    // In E-AC-3 the stream type, substream and frame size take the place of crc1. Those bits are
    // not zero here, so the zeros expected below for crc1 and frmsizecod show that the AC-3 fields
    // are left alone.
    Eac3Fields e = Eac3(0, 2);
    e.strmtyp = 1;
    e.substreamid = 5;
    e.acmod = 3;
    const std::vector<BYTE> frame = ac3_test::Frame(e);
    AC3Hdr h;
    ASSERT_TRUE(h.Read(frame.data(), static_cast<UINT32>(frame.size())));
    EXPECT_EQ(h.strmtyp, 1);
    EXPECT_EQ(h.substreamid, 5);
    EXPECT_EQ(h.eac3_fscod, 0);
    EXPECT_EQ(h.acmod, 3);
    EXPECT_EQ(h.crc1, 0);
    EXPECT_EQ(h.frmsizecod, 0);
    EXPECT_EQ(h.bsid, 16);
}

TEST(AC3Hdr, RefusesReservedCodesAndCutHeaders)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> frame;
        UINT32 size; // 0: the whole frame
    };
    std::vector<BYTE> noSync = ac3_test::Frame(Ac3(0, 0x14));
    noSync[1] = 0x78;
    // With every optional field present the header is 79 bits long, and langcod starts after bit
    // 71. Nine bytes, 72 bits, therefore cut it after its first bit.
    Ac3Fields full = Ac3(0, 0x14, 7, 1);
    full.compre = full.langcode = 1;
    // Several values sit just past a limit: bsid 17 follows the last accepted 16, and frmsizecod
    // 38 is row 19 of a table with rows 0 to 18. The frame of (2 + 1) * 2 = 6 bytes has room for
    // the 45 header bits written, so it is its declared size that is refused. Five bytes end right
    // before bsid.
    const Case cases[] = {
        {"bsid 17", ac3_test::Frame(Eac3(0, 3, 383, 17)), 0},
        {"bsid 31", ac3_test::Frame(Ac3(0, 0x14, 2, 0, 31)), 0},
        {"fscod 3", ac3_test::Frame(Ac3(3, 0x14)), 0},
        {"frmsizecod 38", ac3_test::Frame(Ac3(0, 38)), 0},
        {"frmsizecod 63", ac3_test::Frame(Ac3(0, 63)), 0},
        {"E-AC-3 fscod2 3", ac3_test::Frame(Eac3(3, 3)), 0},
        {"E-AC-3 frame of 6 bytes", ac3_test::Frame(Eac3(0, 3, 2)), 0},
        {"no sync", noSync, 0},
        {"header cut before langcod", ac3_test::Frame(full), 9},
        {"swapped header cut before langcod", ac3_test::Swapped(ac3_test::Frame(full)), 9},
        {"five bytes", ac3_test::Frame(Ac3(0, 0x14)), 5},
    };
    for (const Case& c : cases)
    {
        AC3Hdr h;
        EXPECT_FALSE(h.Read(c.frame.data(), c.size != 0 ? c.size : static_cast<UINT32>(c.frame.size()))) << c.name;
        // A refused header must also report itself as invalid, so that a caller who ignores the
        // return value of Read can still tell.
        EXPECT_FALSE(h.IsValid()) << c.name;
    }
    // The longest header, with every optional field, ends in its tenth byte, in either order.
    AC3Hdr h;
    // The frame is 768 bytes long but only ten are offered, so Read needs the header and not the
    // whole frame. The temporary vector lives until the end of the full expression, long enough
    // for the call.
    EXPECT_TRUE(h.Read(ac3_test::Frame(full).data(), 10));
    EXPECT_TRUE(h.Read(ac3_test::Swapped(ac3_test::Frame(full)).data(), 10));
    EXPECT_TRUE(h.Read(ac3_test::Frame(Eac3(0, 3, 3)).data(), 8)); // the shortest E-AC-3 frame
}

TEST(AC3Hdr, FramesOfOneStreamAreNotDifferent)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> a, b;
        bool different;
    };
    // Sampling rate and size of the frame decide, not channels or syntax: AC-3 and E-AC-3 frames
    // of 768 bytes at 48 kHz count as alike. At 44.1 kHz the two sizes of one bit rate are alike
    // too, 1670 and 1672 bytes for 0x1C and 0x1D, whereas the neighbouring codes 0x1D and 0x1E
    // belong to 384 and 448 kbit/s and differ.
    const Case cases[] = {
        {"same frame", ac3_test::Frame(Ac3(0, 0x14)), ac3_test::Frame(Ac3(0, 0x14)), false},
        {"other channels", ac3_test::Frame(Ac3(0, 0x14)), ac3_test::Frame(Ac3(0, 0x14, 7, 1)), false},
        {"48k, odd frmsizecod of the same size", ac3_test::Frame(Ac3(0, 0x1C)), ac3_test::Frame(Ac3(0, 0x1D)), false},
        {"44.1k, the two sizes of 384k", ac3_test::Frame(Ac3(1, 0x1C)), ac3_test::Frame(Ac3(1, 0x1D)), false},
        {"44.1k, the two sizes of 32k", ac3_test::Frame(Ac3(1, 0x01)), ac3_test::Frame(Ac3(1, 0x00)), false},
        {"44.1k, another bit rate", ac3_test::Frame(Ac3(1, 0x1D)), ac3_test::Frame(Ac3(1, 0x1E)), true},
        {"48k, another bit rate", ac3_test::Frame(Ac3(0, 0x1C)), ac3_test::Frame(Ac3(0, 0x1E)), true},
        {"another rate", ac3_test::Frame(Ac3(0, 0x14)), ac3_test::Frame(Ac3(2, 0x0E)), true},
        {"E-AC-3 of another size", ac3_test::Frame(Eac3(1, 3, 383)), ac3_test::Frame(Eac3(1, 3, 384)), true},
        {"AC-3 and E-AC-3 alike", ac3_test::Frame(Ac3(0, 0x14)), ac3_test::Frame(Eac3(0, 3)), false},
    };
    for (const Case& c : cases)
    {
        AC3Hdr a, b;
        ASSERT_TRUE(a.Read(c.a.data(), static_cast<UINT32>(c.a.size()))) << c.name;
        ASSERT_TRUE(b.Read(c.b.data(), static_cast<UINT32>(c.b.size()))) << c.name;
        EXPECT_EQ(a.IsDifferent(b), c.different) << c.name;
        // The comparison has to give the same answer from both sides, including the pair below in
        // which one header was never read.
        EXPECT_EQ(b.IsDifferent(a), c.different) << c.name;
    }
    AC3Hdr valid, invalid;
    const std::vector<BYTE> f = ac3_test::Frame(Ac3(0, 0x14));
    ASSERT_TRUE(valid.Read(f.data(), static_cast<UINT32>(f.size())));
    EXPECT_TRUE(valid.IsDifferent(invalid));
    EXPECT_TRUE(invalid.IsDifferent(valid));
}

TEST(AC3Parser, FindsTheHitsPositionsAndByteOrderOfTheByteScan)
{
    using SPL_AC3::AC3Parser;
    format_test::ExpectSameHitsAsTheByteScan<AC3Parser>(
        11, 300, 200, 8,
        [](std::mt19937& rng, auto& data)
        {
            // Two of three bytes come from this list, in which both sync bytes appear twice. A
            // sync in one order or the other then turns up at roughly one position in ten, often
            // overlapping as in 0B 77 0B, while uniform random bytes would hardly produce any.
            const BYTE alphabet[] = {0x0B, 0x77, 0x0B, 0x77, 0x00, 0xFF};
            for (BYTE& b : data)
                b = rng() % 3 != 0 ? alphabet[rng() % sizeof(alphabet)] : static_cast<BYTE>(rng());
        },
        [](const AC3Parser& fast, const AC3Parser& bytewise)
        { ASSERT_EQ(fast.GetStandardByteOrder(), bytewise.GetStandardByteOrder()); });
}
} // namespace
