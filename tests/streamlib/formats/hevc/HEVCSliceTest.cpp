// The slice segment header, the access unit delimiter and the picture state on crafted units.
#include <vector>

#include <gtest/gtest.h>

#include "HEVCTestUnits.h"
#include "streamlib/formats/hevc/HEVCHdrAccessUD.h"
#include "streamlib/formats/hevc/HEVCHdrSlice.h"
#include "streamlib/formats/hevc/HEVCStateSlices.h"

using namespace hevc_test;
using namespace SPL_HEVC;

namespace
{
// Goes through the same writer and parser as a real unit, so a slice test depends on ParseSPS
// working. The check is EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failed parse the record is still returned and later checks fail too.
HEVCHdrSPS ReadSps(const SpsFields& written)
{
    HEVCHdrSPS sps;
    const Bytes bytes = Sps(written);
    EXPECT_TRUE(ParseSPS(sps, bytes.data(), static_cast<UINT32>(bytes.size())));
    return sps;
}

HEVCHdrPPS ReadPps(const PpsFields& written)
{
    HEVCHdrPPS pps;
    const Bytes bytes = Pps(written);
    EXPECT_TRUE(ParsePPS(pps, bytes.data(), static_cast<UINT32>(bytes.size())));
    return pps;
}

// The default SPS: 320x240 in 64x64 CTBs (20 of them, a 5-bit address), an 8-bit picture order count lsb, and
// 25 fps.
TEST(HEVCHdrSlice, ReadsTheFieldsThatPlaceTheSegment)
{
    // Both fields are needed: Sps() writes separate_colour_plane_flag only when chroma_format_idc
    // is 3. With the flag set, the slice header carries a 2-bit colour_plane_id before its lsb.
    SpsFields colourPlanes;
    colourPlanes.chroma_format_idc = 3;
    colourPlanes.separate_colour_plane_flag = 1;
    SpsFields poc16;
    // 12 + 4 gives a 16-bit lsb, so MaxLsb is 65536 and 65535 is the highest value the field
    // holds.
    poc16.log2_max_pic_order_cnt_lsb_minus4 = 12;
    // 1920x1080 in 16x16 CTBs: 120 x 68 = 8160, a 13-bit address.
    SpsFields smallCtbs;
    smallCtbs.pic_width_in_luma_samples = 1920;
    smallCtbs.pic_height_in_luma_samples = 1080;
    // The smallest coding block is 8x8 (log2 of 0 + 3) and the difference of 1 makes the CTB
    // 16x16. 1080 / 16 = 67.5 rounds up to 68 rows.
    smallCtbs.log2_diff_max_min_luma_coding_block_size = 1;
    PpsFields pps3;
    pps3.pps_pic_parameter_set_id = 3;
    PpsFields dependent;
    dependent.dependent_slice_segments_enabled_flag = 1;
    PpsFields outputAndExtra;
    outputAndExtra.output_flag_present_flag = 1;
    outputAndExtra.num_extra_slice_header_bits = 3;

    // The six values after ok are positional, in the order first, dependentFlag, sliceType,
    // output, address, lsb. They have defaults so that a case expected to fail can end at ok.
    struct Case
    {
        const char* name;
        SpsFields sps;
        PpsFields pps;
        SliceFields slice;
        bool ok;
        BYTE first = 0, dependentFlag = 0, sliceType = 0, output = 0;
        UINT32 address = 0, lsb = 0;
    };
    // Starts from the default slice and changes a few fields. Bit widths and optional fields are
    // not derived from the case's SPS and PPS, so a case that changes those sets must set
    // lsb_bits, address_bits, extra_bits and the flags to match.
    auto slice = [](auto&& change)
    {
        SliceFields s;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"first segment of a trailing picture",
         {},
         {},
         slice([](SliceFields& s) { s.slice_type = 0, s.slice_pic_order_cnt_lsb = 200; }),
         true,
         1,
         0,
         0,
         1,
         0,
         200},
        {"later segment with its address",
         {},
         {},
         slice([](SliceFields& s)
               { s.first_slice_segment_in_pic_flag = 0, s.slice_segment_address = 19, s.slice_pic_order_cnt_lsb = 7; }),
         true,
         0,
         0,
         1,
         1,
         19,
         7},
        {"IDR: no lsb, and no_output_of_prior_pics_flag passed",
         {},
         {},
         slice([](SliceFields& s)
               { s.nal_unit_type = 19, s.no_output_of_prior_pics_flag = 1, s.slice_type = 2, s.lsb_bits = 0; }),
         true,
         1,
         0,
         2,
         1,
         0,
         0},
        {"IDR_N_LP",
         {},
         {},
         slice([](SliceFields& s) { s.nal_unit_type = 20, s.slice_type = 2, s.lsb_bits = 0; }),
         true,
         1,
         0,
         2,
         1,
         0,
         0},
        {"CRA carries its lsb",
         {},
         {},
         slice([](SliceFields& s) { s.nal_unit_type = 21, s.slice_type = 2, s.slice_pic_order_cnt_lsb = 96; }),
         true,
         1,
         0,
         2,
         1,
         0,
         96},
        {"pic_output_flag and extra header bits",
         {},
         outputAndExtra,
         slice([](SliceFields& s) { s.extra_bits = 3, s.pic_output_flag = 0, s.slice_pic_order_cnt_lsb = 33; }),
         true,
         1,
         0,
         1,
         0,
         0,
         33},
        {"colour_plane_id passed",
         colourPlanes,
         {},
         slice([](SliceFields& s) { s.colour_plane_id = 2, s.slice_pic_order_cnt_lsb = 129; }),
         true,
         1,
         0,
         1,
         1,
         0,
         129},
        {"16-bit lsb",
         poc16,
         {},
         slice([](SliceFields& s) { s.lsb_bits = 16, s.slice_pic_order_cnt_lsb = 65535; }),
         true,
         1,
         0,
         1,
         1,
         0,
         65535},
        {"13-bit address",
         smallCtbs,
         {},
         slice(
             [](SliceFields& s)
             {
                 // 8159 is the last of the 8160 CTBs. A reader that took a different address width
                 // would also misplace slice_type and the lsb behind it.
                 s.first_slice_segment_in_pic_flag = 0, s.address_bits = 13, s.slice_segment_address = 8159;
                 s.slice_type = 2, s.slice_pic_order_cnt_lsb = 1;
             }),
         true,
         0,
         0,
         2,
         1,
         8159,
         1},
        {"independent segment of a PPS with dependent segments",
         {},
         dependent,
         slice(
             [](SliceFields& s)
             {
                 // A flag of 0, not the default -1, makes Slice() write the bit. The reader
                 // expects that bit in a segment that is not the first once the PPS enables
                 // dependent segments.
                 s.first_slice_segment_in_pic_flag = 0, s.dependent_slice_segment_flag = 0;
                 s.slice_segment_address = 4, s.slice_pic_order_cnt_lsb = 12;
             }),
         true,
         0,
         0,
         1,
         1,
         4,
         12},
        {"PPS id that is not the PPS's",
         {},
         pps3,
         slice([](SliceFields& s) { s.slice_pic_parameter_set_id = 2; }),
         false},
        {"not a slice segment type", {}, {}, slice([](SliceFields& s) { s.nal_unit_type = 10; }), false},
        {"parameter set type", {}, {}, slice([](SliceFields& s) { s.nal_unit_type = 34; }), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HEVCHdrSPS sps = ReadSps(c.sps);
        const HEVCHdrPPS pps = ReadPps(c.pps);
        const Exact unit(Slice(c.slice));
        HEVCHdrSlice h;
        // ASSERT leaves the whole test at the first wrong result, because the fields checked below
        // mean nothing after an unexpected one. The later cases then do not run.
        ASSERT_EQ(h.Read(unit.data(), unit.size(), sps, pps), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(h.nal_unit_type, c.slice.nal_unit_type);
        EXPECT_EQ(h.first_slice_segment_in_pic_flag, c.first);
        EXPECT_EQ(h.slice_pic_parameter_set_id, c.slice.slice_pic_parameter_set_id);
        EXPECT_EQ(h.dependent_slice_segment_flag, c.dependentFlag);
        EXPECT_EQ(h.slice_segment_address, c.address);
        EXPECT_EQ(h.slice_type, c.sliceType);
        EXPECT_EQ(h.pic_output_flag, c.output);
        EXPECT_EQ(h.slice_pic_order_cnt_lsb, c.lsb);
        // The record carries the lsb width of its SPS along, since HEVCStateSlices gets only the
        // slice and needs MaxLsb to follow the count.
        EXPECT_EQ(h.log2_max_pic_order_cnt_lsb, sps.log2_max_pic_order_cnt_lsb);
        // The default VUI timing is 1 tick at a time scale of 25: 10,000,000 / 25 = 400,000 units
        // of 100 ns.
        EXPECT_EQ(h.m_iTimePerFrame, 400000);
        EXPECT_EQ(h.IsIRAPOrISlice(), c.sliceType == 2 || HEVCNalUnit::IsIRAP(c.slice.nal_unit_type));
    }
}

// A dependent segment's header ends after its address, so slice_type and the lsb can only come
// from the Read before it into the same record. The values 0 and 77 differ from the SliceFields
// defaults of 1 and 0, which tells kept fields from freshly read ones.
TEST(HEVCHdrSlice, DependentSegmentKeepsThePictureFieldsOfTheSegmentBefore)
{
    PpsFields dependent;
    dependent.dependent_slice_segments_enabled_flag = 1;
    const HEVCHdrSPS sps = ReadSps({});
    const HEVCHdrPPS pps = ReadPps(dependent);
    SliceFields first;
    first.slice_type = 0;
    first.slice_pic_order_cnt_lsb = 77;
    SliceFields next;
    next.first_slice_segment_in_pic_flag = 0;
    next.dependent_slice_segment_flag = 1;
    next.slice_segment_address = 9;
    HEVCHdrSlice h;
    // The order of the two reads matters: the second unit has no picture fields of its own to fill
    // the record with.
    const Exact a(Slice(first)), b(Slice(next));
    ASSERT_TRUE(h.Read(a.data(), a.size(), sps, pps));
    ASSERT_TRUE(h.Read(b.data(), b.size(), sps, pps));
    EXPECT_EQ(h.dependent_slice_segment_flag, 1);
    EXPECT_EQ(h.slice_segment_address, 9u);
    EXPECT_EQ(h.slice_type, 0);
    EXPECT_EQ(h.slice_pic_order_cnt_lsb, 77u);
}

// Default-constructed parameter sets count as not valid, and Read refuses the slice if either one
// is. The same unit passes once both come from a successful parse.
TEST(HEVCHdrSlice, NeedsValidParameterSetsAndAPpsIdInRange)
{
    const HEVCHdrSPS sps = ReadSps({});
    const HEVCHdrPPS pps = ReadPps({});
    const Exact unit(Slice({}));
    HEVCHdrSlice h;
    EXPECT_FALSE(h.Read(unit.data(), unit.size(), HEVCHdrSPS(), pps));
    EXPECT_FALSE(h.Read(unit.data(), unit.size(), sps, HEVCHdrPPS()));
    // Leaves h valid, so the first IsValid check in the loop shows that ReadFirstFields takes that
    // state away again.
    EXPECT_TRUE(h.Read(unit.data(), unit.size(), sps, pps));

    // The first fields alone find the PPS; they leave the record not valid.
    for (const UINT64 id : {0ull, 63ull, 64ull, 0xFFFFFFFEull})
    {
        SliceFields s;
        // Type 21 puts no_output_of_prior_pics_flag between the first flag and the PPS id, so the
        // id is right only if that bit is skipped.
        s.nal_unit_type = 21;
        s.slice_pic_parameter_set_id = id;
        const Exact u(Slice(s));
        // 63 is the highest PPS id and 64 the first one refused. 0xFFFFFFFE needs an Exp-Golomb
        // code with 31 leading zeros, the longest whose values all fit 32 bits.
        EXPECT_EQ(h.ReadFirstFields(u.data(), u.size()), id <= 63) << id;
        EXPECT_FALSE(h.IsValid());
        if (id <= 63)
        {
            EXPECT_EQ(h.slice_pic_parameter_set_id, id);
        }
    }
    // An access unit delimiter has type 35, which is not a slice segment type, so even the short
    // read refuses it.
    const Exact aud(Aud());
    EXPECT_FALSE(h.ReadFirstFields(aud.data(), aud.size()));
}

TEST(HEVCHdrAccessUD, IsValidForType35Only)
{
    HEVCHdrAccessUD aud;
    const Exact good(Aud(3));
    EXPECT_TRUE(aud.Read(good.data(), good.size()));
    EXPECT_TRUE(aud.IsValid());
    EXPECT_EQ(aud.m_cbStartCode, 3);
    // Reads into the record that has just been valid: a refused unit must also clear the earlier
    // result.
    const Exact pps(Pps({}));
    EXPECT_FALSE(aud.Read(pps.data(), pps.size()));
    EXPECT_FALSE(aud.IsValid());
    Bytes forbidden = Aud();
    // Byte 4 is the first NAL header byte, behind the 4-byte start code. Its top bit is
    // forbidden_zero_bit, so 0x46 (type 35) becomes 0xC6 and the unit is refused although its type
    // still reads as 35.
    forbidden[4] |= 0x80;
    const Exact bad(forbidden);
    EXPECT_FALSE(aud.Read(bad.data(), bad.size()));
}

// Fills a record by hand, without a parse, with just the four fields the state tests vary. The
// default log2 of 8 makes MaxLsb 256.
HEVCHdrSlice SliceWithLsb(UINT32 lsb, UINT32 log2 = 8, UINT32 type = 1, BYTE first = 1)
{
    HEVCHdrSlice s;
    s.nal_unit_type = type;
    s.slice_pic_order_cnt_lsb = lsb;
    s.log2_max_pic_order_cnt_lsb = log2;
    s.first_slice_segment_in_pic_flag = first;
    return s;
}

// The count keeps the high part of the one before unless the lsb jumps by half of MaxLsb or more.
// From 250, lsb 4 lies 246 back, at least 128, so the high part grows by 256 and gives 260. From
// 0, lsb 250 lies more than 128 ahead, so the high part drops to -256 and gives -6.
TEST(HEVCStateSlices, FollowsTheLsbAcrossItsWraps)
{
    struct Step
    {
        UINT32 lsb;
        INT32 poc;
        UINT32 type;
    };
    struct Case
    {
        const char* name;
        INT32 start;
        std::vector<Step> steps;
    };
    // An IDR does not restart the count; it acts as lsb 0. After 200 that is 200 back, so the
    // count moves to 256, while after 100 it is under half a wrap and gives 0. A distance of
    // exactly 128 counts as forward in both directions.
    const std::vector<Case> cases = {
        {"forward across the wrap", 250, {{4, 260, 1}, {2, 258, 1}, {130, 386, 1}}},
        {"IDR after 200 moves on by MaxLsb", 200, {{0, 256, 19}}},
        {"IDR after 100 stays at the MSB", 100, {{0, 0, 20}}},
        {"backwards below 0", 0, {{250, -6, 1}, {4, 4, 1}}},
        {"exactly half a wrap back is forward", 128, {{0, 256, 1}}},
        {"exactly half a wrap forward is forward", 0, {{128, 128, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HEVCStateSlices state;
        // Seeding the count alone is enough, as the previous lsb and high part follow from it: 250
        // is high part 0 and lsb 250. The steps of a case share this state, so each builds on the
        // count before.
        state.m_iPOC = c.start;
        for (const Step& s : c.steps)
        {
            state.AddSlice(SliceWithLsb(s.lsb, 8, s.type));
            EXPECT_EQ(state.GetPOC(), s.poc) << s.lsb;
        }
    }
}

TEST(HEVCStateSlices, CountsEverySegmentAndTellsThePictureStart)
{
    HEVCStateSlices state;
    EXPECT_FALSE(state.IsNewPicture());
    // A log2 of 4 makes MaxLsb 16 and half a wrap 8. From 0, lsb 7 is below that and stays 7; from
    // 14, lsb 1 lies 13 back and gives 16 + 1 = 17.
    state.AddSlice(SliceWithLsb(7, 4, 1, 1));
    EXPECT_TRUE(state.IsNewPicture());
    EXPECT_EQ(state.GetPOC(), 7);
    // MaxLsb 16: lsb 14 and then 1 of later segments wrap forward.
    state.AddSlice(SliceWithLsb(14, 4, 1, 0));
    EXPECT_EQ(state.GetPOC(), 14);
    state.AddSlice(SliceWithLsb(1, 4, 1, 0));
    EXPECT_FALSE(state.IsNewPicture());
    EXPECT_EQ(state.GetPOC(), 17);
    // Clears the count but not the stored slice, whose first-segment flag is 0 here, so
    // IsNewPicture stays false.
    state.Reset();
    EXPECT_EQ(state.GetPOC(), 0);
    EXPECT_FALSE(state.IsNewPicture()) << "the previous slice stays";

    // A crafted stream that moves the count on by half a wrap per slice leaves the 32-bit range; it wraps.
    HEVCStateSlices runaway;
    INT64 expected = 0;
    // 65536 steps of 32768 reach 2^31 and 131072 steps reach 2^32, so 140000 steps pass both the
    // signed and the unsigned limit.
    for (int i = 0; i < 140000; ++i)
    {
        // Alternating 32768 and 0 with a 16-bit lsb is half of MaxLsb each time, which counts as
        // forward in either direction.
        runaway.AddSlice(SliceWithLsb(i % 2 == 0 ? 32768 : 0, 16));
        expected += 32768;
    }
    // The 64-bit sum is 4,587,520,000. Cut to 32 bits it is 292,552,704, the value the wrapped
    // count must show.
    EXPECT_EQ(runaway.GetPOC(), static_cast<INT32>(static_cast<UINT32>(expected)));
}
} // namespace
