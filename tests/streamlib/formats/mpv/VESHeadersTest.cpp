/*
 * Checks the readers of MPEG video headers, one header kind per test, against bytes made by the
 * ves_test builders. Most tests take a builder's default header, change one field, build the
 * bytes, read them into the library's record and compare the result. Where a header has marker
 * bits or value limits, the strict and the lenient read are compared on the same bytes. Where the
 * length of the data matters, the bytes go through Exact first, so that it ends where the header
 * does.
 */
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "VESUnits.h"
#include "streamlib/formats/mpv/VESGop.h"
#include "streamlib/formats/mpv/VESHdrSeqDisplayExt.h"
#include "streamlib/formats/mpv/VESHdrUserData.h"
#include "streamlib/formats/mpv/VESPictureCodingExt.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"
#include "streamlib/formats/mpv/VESSeqExt.h"
#include "streamlib/formats/mpv/VESSeqHdr.h"

namespace
{
using namespace ves_test;
using namespace SPL_VES;

// A heap copy of exactly the given bytes, so that the sanitizer sees any read past them.
struct Exact
{
    // A size below bytes.size() makes a cut header. It must not be larger, as the copy would then
    // read past the vector.
    explicit Exact(const Bytes& bytes, size_t size) : n(static_cast<UINT32>(size)), p(new BYTE[size])
    {
        std::memcpy(p.get(), bytes.data(), size);
    }
    UINT32 n;
    std::unique_ptr<BYTE[]> p;
};

TEST(VESSeqHdr, ReadsTheCasesThatMatter)
{
    SeqHdr plain;
    SeqHdr aspect0 = plain;
    aspect0.aspect = 0;
    SeqHdr aspect15 = plain;
    aspect15.aspect = 15;
    SeqHdr noMarker = plain;
    noMarker.marker = 0;
    SeqHdr matrices = plain;
    matrices.intraMatrix = matrices.nonIntraMatrix = true;
    SeqHdr nonIntraOnly = plain;
    nonIntraOnly.nonIntraMatrix = true;
    SeqHdr big = plain;
    // The bit rate value is the largest that 18 bits hold, 0x3FFFF = 262143. In units of 400 bit/s
    // that makes 104857200, which still fits the 32-bit field.
    big.width = 4095, big.height = 2176, big.aspect = 3, big.bitRateValue = 0x3FFFF;
    Bytes wrongCode = plain.Build();
    // Changes the last byte of the start code and leaves the fields good, so the refusal can come
    // from the code alone.
    wrongCode[3] = 0xB8;

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool strict;
        bool ok;
        UINT16 width, height;
        UINT32 bitRate;
        BYTE loadNonIntra;
        double pelAspect;
    } cases[] = {
        {"plain", plain.Build(), true, true, 320, 240, 400000, 0, 1.0},
        {"aspect 0 is forbidden", aspect0.Build(), false, false, 0, 0, 0, 0, 0},
        {"aspect 15 is reserved", aspect15.Build(), false, false, 0, 0, 0, 0, 0},
        {"marker 0, strict", noMarker.Build(), true, false, 0, 0, 0, 0, 0},
        {"marker 0, lenient", noMarker.Build(), false, true, 320, 240, 400000, 0, 1.0},
        {"both matrices: the non-intra flag lies behind the intra matrix", matrices.Build(), true, true, 320, 240,
         400000, 1, 1.0},
        {"non-intra matrix alone", nonIntraOnly.Build(), true, true, 320, 240, 400000, 1, 1.0},
        {"largest sizes and bit rate", big.Build(), true, true, 4095, 2176, 0x3FFFF * 400u, 0, 0.7031},
        {"another start code", wrongCode, false, false, 0, 0, 0, 0, 0},
        {"shorter than a start code", Bytes{0, 0, 1}, false, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Exact data(c.bytes, c.bytes.size());
        VESSeqHdr h;
        ASSERT_EQ(h.Read(data.p.get(), data.n, c.strict), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(h.m_wWidth, c.width);
        EXPECT_EQ(h.m_wHeight, c.height);
        EXPECT_EQ(h.m_dwBitRate, c.bitRate);
        // With an intra matrix present this flag lies 64 bytes further on, so a reader that skips
        // the matrix by the wrong length gets it wrong.
        EXPECT_EQ(h.load_non_intra_quantiser_matrix, c.loadNonIntra);
        EXPECT_DOUBLE_EQ(h.m_dPelAspect, c.pelAspect);
        EXPECT_EQ(h.vbv_buffer_size_value, 112);
    }
}

// The duration is 10000000 / rate in units of 100 ns with the fraction dropped: 24 fps gives
// 416666.67, kept as 416666, and 23.976 fps gives 417083.75, kept as 417083. Code 9 stands for 15
// fps; the codes tested above it fall back to 30.
TEST(VESSeqHdr, FrameDurationFollowsTheFrameRateCode)
{
    struct Case
    {
        BYTE code;
        double rate;
        LONGLONG duration;
    } cases[] = {
        {0, 30, 333333}, // forbidden: taken as 30 fps, never a division by zero
        {1, 23.976, 417083}, {2, 24, 416666}, {3, 25, 400000}, {4, 29.97, 333667}, {5, 30, 333333},  {6, 50, 200000},
        {7, 59.94, 166833},  {8, 60, 166666}, {9, 15, 666666}, {10, 30, 333333},   {12, 30, 333333}, {15, 30, 333333},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.code));
        SeqHdr s;
        s.frameRateCode = c.code;
        const Bytes bytes = s.Build();
        VESSeqHdr h;
        ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true));
        // The record keeps the code as it was read even where the rate is a fallback, so the two
        // can disagree: code 0 stays 0 beside 30 fps.
        EXPECT_EQ(h.frame_rate_code, c.code);
        EXPECT_DOUBLE_EQ(h.m_dFrameRate, c.rate);
        EXPECT_EQ(h.m_llFrameDuration, c.duration);
    }
}

// Cut anywhere inside its intra matrix, the header still reads, the bits past the end as zeros.
TEST(VESSeqHdr, CutInsideTheMatrixReadsZerosAndStaysInsideTheData)
{
    SeqHdr s;
    s.intraMatrix = s.nonIntraMatrix = true;
    const Bytes whole = s.Build();
    // Twelve bytes are the start code and 64 bits, of which the 63rd is the intra flag, so the
    // flag is present at every size. The matrix takes the next 512 bits, and the non-intra flag is
    // the last bit of the 76th byte. It is therefore missing up to size 75 and reads as 0.
    for (size_t size = 12; size < 76; ++size)
    {
        SCOPED_TRACE(size);
        Exact data(whole, size);
        VESSeqHdr h;
        ASSERT_TRUE(h.Read(data.p.get(), data.n, true));
        EXPECT_EQ(h.load_intra_quantiser_matrix, 1);
        EXPECT_EQ(h.load_non_intra_quantiser_matrix, 0);
        EXPECT_EQ(h.m_wWidth, 320);
    }
    // One byte more than the longest cut brings in the non-intra flag, which now reads as 1. Its
    // own matrix is still absent, and the header is accepted all the same.
    Exact data(whole, 76);
    VESSeqHdr h;
    ASSERT_TRUE(h.Read(data.p.get(), data.n, true));
    EXPECT_EQ(h.load_non_intra_quantiser_matrix, 1);
}

TEST(VESSeqExt, ProfileLevelAndChromaCodes)
{
    struct Case
    {
        // One escape bit, three bits of profile and four of level. 0x48 is 0 100 1000, Main
        // profile at Main level. With the escape bit set the rest is read differently: 0x85 is a
        // known pair, while 0x8A keeps its level but has no profile of its own.
        BYTE indication;
        UINT32 profile, level;
    } cases[] = {
        {0x48, VESSeqExt::PROFILE_MAIN, VESSeqExt::LEVEL_MAIN},
        {0x14, VESSeqExt::PROFILE_HIGH, VESSeqExt::LEVEL_HIGH},
        {0x26, VESSeqExt::PROFILE_SPATIALLY_SCALABLE, VESSeqExt::LEVEL_HIGH_1440},
        {0x38, VESSeqExt::PROFILE_SNR_SCALABLE, VESSeqExt::LEVEL_MAIN},
        {0x5A, VESSeqExt::PROFILE_SIMPLE, VESSeqExt::LEVEL_LOW},
        {0x85, VESSeqExt::PROFILE_MAIN, VESSeqExt::LEVEL_5}, // escaped 4:2:2 at Main level
        {0x8A, VESSeqExt::PROFILE_ESCAPE, VESSeqExt::LEVEL_LOW},
        {0x6B, VESSeqExt::PROFILE_NONE, VESSeqExt::LEVEL_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.indication));
        SeqExt e;
        e.profileAndLevel = c.indication;
        const Bytes bytes = e.Build();
        VESSeqExt h;
        ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true));
        EXPECT_EQ(h.m_dwProfile, c.profile);
        EXPECT_EQ(h.m_dwLevel, c.level);
        // These two fields lie behind the profile and chroma bits, so their values show that the
        // reader is still in step.
        EXPECT_EQ(h.bit_rate_extension, 0xBC);
        EXPECT_EQ(h.vbv_buffer_size_extension, 7);
    }

    // One record is read several times from here on, so that what a later read leaves unchanged
    // can be seen.
    VESSeqExt h;
    SeqExt e;
    e.chroma = 2;
    Bytes bytes = e.Build();
    ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    EXPECT_EQ(h.m_dwChromaFormat, 2u);
    e.chroma = 0; // reserved: the earlier value stays
    bytes = e.Build();
    ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    EXPECT_EQ(h.chroma_format, 0);
    // The raw field follows the data while the derived format holds on to the last valid value, 2.
    EXPECT_EQ(h.m_dwChromaFormat, 2u);

    e.marker = 0;
    bytes = e.Build();
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    EXPECT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), false));
    // A display extension is not a sequence extension.
    bytes = DisplayExt().Build();
    // Both kinds are extensions, so the reader has to tell them apart by the identifier behind the
    // start code.
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
}

TEST(VESGop, StrictReadChecksTheTimeCode)
{
    // Applies one change to a fresh default group header, so each case differs from a good one
    // just where its name says.
    auto gop = [](auto change)
    {
        Gop g;
        change(g);
        return g.Build();
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool strictOk;
    } cases[] = {
        {"01:02:03 and 5 pictures", Gop().Build(), true},
        {"23:59:59 and 59 pictures", gop([](Gop& g) { g.hours = 23, g.minutes = 59, g.seconds = 59, g.pictures = 59; }),
         true},
        {"hours 24", gop([](Gop& g) { g.hours = 24; }), false},
        {"minutes 61", gop([](Gop& g) { g.minutes = 61; }), false},
        {"seconds 60", gop([](Gop& g) { g.seconds = 60; }), false},
        {"pictures 60", gop([](Gop& g) { g.pictures = 60; }), false},
        {"marker 0", gop([](Gop& g) { g.marker = 0; }), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VESGop h;
        EXPECT_EQ(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size()), true), c.strictOk);
        // The same record is read again after the strict attempt, so a refusal must not keep a
        // later lenient read from succeeding.
        EXPECT_TRUE(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size()), false));
    }
}

TEST(VESGop, TimeCountsPicturesWithTheFrameDuration)
{
    const Bytes bytes = Gop().Build();
    VESGop h;
    // Before any read there is no time code, and the answer is the unset mark rather than 0, which
    // would be a real time.
    EXPECT_EQ(h.GetTime(400000), TIME_NOT_SET);
    ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    EXPECT_EQ(h.closed_gop, 1);
    EXPECT_EQ(h.broken_link, 0);
    // 01:02:03 is 3723 seconds, or 37230000000 in units of 100 ns. Five pictures of 400000 add
    // 2000000, which gives 37232000000. The seconds do not depend on the frame duration; the
    // picture count does.
    EXPECT_EQ(h.GetTime(400000), 37232000000LL);
    EXPECT_EQ(h.GetTime(417083), 37230000000LL + 5 * 417083LL);
}

TEST(VESPictureHdr, ReadsEachTypeWithItsVectors)
{
    // All eight values of the three-bit type are tried: 1 to 4 are read, 0 and 5 to 7 are refused.
    for (UINT32 type = 0; type < 8; ++type)
    {
        SCOPED_TRACE(type);
        Picture p;
        p.type = type;
        p.temporalReference = 1023;
        p.vbvDelay = 0x1234;
        const Bytes bytes = p.Build();
        Exact data(bytes, bytes.size());
        VESPictureHdr h;
        const bool ok = type >= 1 && type <= 4;
        ASSERT_EQ(h.Read(data.p.get(), data.n), ok);
        EXPECT_EQ(h.picture_coding_type, ok ? type : 0u);
        if (!ok)
            continue;
        EXPECT_EQ(h.temporal_reference, 1023);
        EXPECT_EQ(h.vbv_delay, 0x1234);
        // The forward vector fields exist in types 2 and 3, the backward ones in type 3. Elsewhere
        // they must be 0 and not picked up from the bits that follow.
        EXPECT_EQ(h.forward_f_code, type == 2 || type == 3 ? 2 : 0);
        EXPECT_EQ(h.full_pel_forward_vector, type == 2 || type == 3 ? 1 : 0);
        EXPECT_EQ(h.backward_f_code, type == 3 ? 3 : 0);
    }
    // A failed read of a valid record leaves it invalid with no type.
    VESPictureHdr h;
    const Bytes i = Picture().Build();
    ASSERT_TRUE(h.Read(i.data(), static_cast<UINT32>(i.size())));
    const Bytes gop = Gop().Build();
    EXPECT_FALSE(h.Read(gop.data(), static_cast<UINT32>(gop.size())));
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.picture_coding_type, 0u);
}

TEST(VESPictureCodingExt, ReadsFlagsAndTheCompositeFields)
{
    for (UINT32 composite : {0u, 1u})
    {
        SCOPED_TRACE(composite);
        PictureExt e;
        e.composite = composite;
        e.structure = 1;
        e.repeatFirstField = 1;
        const Bytes bytes = e.Build();
        Exact data(bytes, bytes.size());
        VESPictureCodingExt h;
        ASSERT_TRUE(h.Read(data.p.get(), data.n));
        // The four codes differ, so an exchange of direction or component would show.
        EXPECT_EQ(h.f_code[0][0], 1);
        EXPECT_EQ(h.f_code[0][1], 2);
        EXPECT_EQ(h.f_code[1][0], 3);
        EXPECT_EQ(h.f_code[1][1], 4);
        EXPECT_EQ(h.intra_dc_precision, 1);
        EXPECT_EQ(h.picture_structure, 1);
        EXPECT_EQ(h.top_field_first, 1);
        EXPECT_EQ(h.frame_pred_frame_dct, 1);
        EXPECT_EQ(h.concealment_motion_vectors, 0);
        EXPECT_EQ(h.q_scale_type, 1);
        EXPECT_EQ(h.intra_vlc_format, 0);
        EXPECT_EQ(h.alternate_scan, 1);
        EXPECT_EQ(h.repeat_first_field, 1);
        EXPECT_EQ(h.chroma_420_type, 1);
        EXPECT_EQ(h.progressive_frame, 0);
        EXPECT_EQ(h.composite_display_flag, composite);
        // Without the composite flag these fields are not in the data, and the reader must report
        // 0 instead of taking bits from beyond the extension.
        EXPECT_EQ(h.field_sequence, composite ? 5 : 0);
        EXPECT_EQ(h.burst_amplitude, composite ? 99 : 0);
        EXPECT_EQ(h.sub_carrier_phase, composite ? 200 : 0);
    }
    // A sequence extension begins with the same start code and differs in its identifier, so
    // testing the start code alone would accept it.
    const Bytes seqExt = SeqExt().Build();
    VESPictureCodingExt h;
    EXPECT_FALSE(h.Read(seqExt.data(), static_cast<UINT32>(seqExt.size())));
}

TEST(VESHdrSeqDisplayExt, ColourDescriptionIsOptional)
{
    for (UINT32 colour : {0u, 1u})
    {
        SCOPED_TRACE(colour);
        DisplayExt d;
        d.colour = colour;
        const Bytes bytes = d.Build();
        Exact data(bytes, bytes.size());
        VESHdrSeqDisplayExt h;
        ASSERT_TRUE(h.Read(data.p.get(), data.n, true));
        EXPECT_EQ(h.video_format, 5);
        // The colour fields are present only with their flag. The sizes checked next lie behind
        // them and must come out the same in both rounds, which fails if the optional bytes are
        // skipped wrongly.
        EXPECT_EQ(h.matrix_coefficients, colour ? 5 : 0);
        EXPECT_EQ(h.display_horizontal_size, 704);
        EXPECT_EQ(h.display_vertical_size, 576);
    }
    DisplayExt d;
    // A marker of 0 is refused by the strict read and passed over by the lenient one.
    d.marker = 0;
    const Bytes bytes = d.Build();
    VESHdrSeqDisplayExt h;
    EXPECT_FALSE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), true));
    EXPECT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), false));
}

TEST(VESHdrUserData, OnlyTheStartCodeIsTested)
{
    VESHdrUserData h;
    const BYTE bare[] = {0, 0, 1, 0xB2};
    // Four bytes are enough, as user data may be empty; with three the start code itself is
    // incomplete.
    EXPECT_TRUE(h.Read(bare, 4));
    EXPECT_FALSE(h.Read(bare, 3));
    const Bytes slice = Slice();
    EXPECT_FALSE(h.Read(slice.data(), static_cast<UINT32>(slice.size())));
}

TEST(VESStartCodes, IsStartCodeTestsFourBytes)
{
    // The last array has the sequence header's code byte behind a wrong prefix, so comparing the
    // fourth byte alone would not do. The function takes a pointer without a size, so its caller
    // must have four readable bytes.
    const BYTE seq[] = {0, 0, 1, 0xB3}, pic[] = {0, 0, 1, 0x00}, gop[] = {0, 0, 1, 0xB8}, other[] = {0, 1, 1, 0xB3};
    EXPECT_TRUE(VESSeqHdr::IsStartCode(seq));
    EXPECT_TRUE(VESPictureHdr::IsStartCode(pic));
    EXPECT_TRUE(VESGop::IsStartCode(gop));
    EXPECT_FALSE(VESSeqHdr::IsStartCode(pic));
    EXPECT_FALSE(VESPictureHdr::IsStartCode(gop));
    EXPECT_FALSE(VESGop::IsStartCode(seq));
    EXPECT_FALSE(VESSeqHdr::IsStartCode(other));
}
} // namespace
