// The HEVC parameter-set records on crafted units: fields, the limits that fail a read, and frame durations.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HEVCTestUnits.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCHdrVPS.h"

using namespace hevc_test;
using namespace SPL_HEVC;

namespace
{
// Copies the unit into an Exact block before parsing, so a read past the end leaves the allocation
// instead of landing in spare vector capacity. Record is deduced from the parse function, which
// lets one helper serve the VPS, SPS and PPS readers.
template <class Record> bool Parse(bool (*parse)(Record&, const BYTE*, UINT32), Record& r, const Bytes& bytes)
{
    const Exact exact(bytes);
    return parse(r, exact.data(), exact.size());
}

TEST(HEVCNalUnit, ReadsTheHeaderOfBaseLayerUnitsOnly)
{
    // type and startCode are compared only in rows with ok set; the loop leaves a refused row
    // before it gets to them.
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        UINT32 type;
        BYTE startCode;
    };
    // The type is the six bits below the forbidden bit: 0x40 >> 1 = 32, 0x42 >> 1 = 33 and 0x26 >>
    // 1 = 19. The lowest bit of the first byte is the top bit of nuh_layer_id, so 0x41 means layer
    // 32 or more and is refused, while the five lower layer bits in the second byte are ignored.
    const std::vector<Case> cases = {
        {"4-byte start code", {0, 0, 0, 1, 0x40, 0x01, 0xAA}, true, 32, 4},
        {"3-byte start code", {0, 0, 1, 0x42, 0x01}, true, 33, 3},
        {"temporal id and low layer bits are not looked at", {0, 0, 1, 0x26, 0xFF}, true, 19, 3},
        {"no start code", {0, 1, 0, 0x40, 0x01}, false, 0, 0},
        {"two zeros only", {0, 0, 0x40, 0x01, 0x01}, false, 0, 0},
        {"forbidden bit", {0, 0, 1, 0xC0, 0x01}, false, 0, 3},
        {"nuh_layer_id 32 or more", {0, 0, 1, 0x41, 0x01}, false, 0, 3},
        {"second header byte missing", {0, 0, 0, 1, 0x40}, false, 0, 0},
        {"header missing", {0, 0, 1}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact exact(c.bytes);
        HEVCNalUnit nal;
        const BYTE* body = nal.ReadNalHeader(exact.data(), exact.size());
        ASSERT_EQ(body != nullptr, c.ok);
        // Reading the header does not make the unit valid, even when it succeeds; that is left to
        // the parse functions.
        EXPECT_FALSE(nal.IsValid());
        if (!c.ok)
            continue;
        // The body starts after the start code and the two header bytes, for example at offset 6
        // with a 4-byte start code.
        EXPECT_EQ(body, exact.data() + c.startCode + 2);
        EXPECT_EQ(nal.nal_unit_type, c.type);
        EXPECT_EQ(nal.m_cbStartCode, c.startCode);
    }
    EXPECT_EQ(HEVCNalUnit().ReadNalHeader(nullptr, 0), nullptr);
}

TEST(HEVCNalUnit, TellsSliceAndIrapTypes)
{
    // The type field has six bits, so 0 to 63 covers each value it can hold. Types 10 to 15 are
    // neither slice nor IRAP here, and the same goes for 22 and 23, which the standard reserves
    // for IRAP.
    for (UINT32 t = 0; t < 64; ++t)
    {
        EXPECT_EQ(HEVCNalUnit::IsSliceType(t), t <= 9 || (t >= 16 && t <= 21)) << t;
        EXPECT_EQ(HEVCNalUnit::IsIRAP(t), t >= 16 && t <= 21) << t;
    }
}

// One crafted VPS and the outcome of reading it. The bytes are built up front, so a row can also
// hold a damaged unit or one of another kind. check is null in the refused rows, as there are no
// fields to compare.
struct VpsCase
{
    const char* name;
    Bytes bytes;
    bool ok;
    std::function<void(const HEVCHdrVPS&)> check;
};

TEST(HEVCHdrVPS, ReadsFieldsAndRefusesWhatTheLibraryDoesNotRead)
{
    VpsFields threeLayers;
    threeLayers.vps_video_parameter_set_id = 5;
    threeLayers.vps_max_sub_layers_minus1 = 2;
    threeLayers.vps_temporal_id_nesting_flag = 0;
    // Each pair holds the profile and level present flags of one lower sub-layer. The first
    // carries both structures and the second a level alone, so the reader has to step over
    // different lengths to stay aligned.
    threeLayers.ptl.sub_layers = {{1, 1}, {0, 1}};
    threeLayers.ordering = {{1, 0, 0}, {2, 1, 3}, {4, 2, 5}};
    VpsFields noOrdering = threeLayers;
    noOrdering.ordering_info_present = 0;
    // Without per-sub-layer ordering info a single triple is coded, although there are three
    // sub-layers.
    noOrdering.ordering = {{3, 1, 7}};
    VpsFields timing;
    timing.timing = true;
    timing.vps_poc_proportional_to_timing_flag = 1;
    timing.vps_num_ticks_poc_diff_one_minus1 = 1;
    timing.vps_num_hrd_parameters = 0;
    // The most layer sets the standard allows, each with 64 layer_id_included_flag bits before the timing.
    VpsFields layerSets1023 = timing;
    layerSets1023.vps_max_layer_id = 63;
    // 1023 coded sets of 64 flags are 65472 bits, or 8184 bytes, which the reader has to pass
    // before it gets to the timing.
    layerSets1023.vps_num_layer_sets_minus1 = 1023;
    VpsFields layerSets1024 = layerSets1023;
    layerSets1024.vps_num_layer_sets_minus1 = 1024;
    VpsFields hugeLayerSets;
    // Adding 1 gives 4294967295, the largest 32-bit count. It has to be refused by the limit and
    // not by running out of data.
    hugeLayerSets.vps_num_layer_sets_minus1 = 0xFFFFFFFEull;
    VpsFields twoLayers;
    twoLayers.vps_max_layers_minus1 = 1;
    VpsFields noBaseLayer;
    // Binary 10: the first of the two base layer flags is set and the second, availability, is
    // clear.
    noBaseLayer.base_layer_flags = 2;
    VpsFields reserved;
    reserved.reserved_0xffff = 0xFFFE;
    VpsFields badReservedBits = threeLayers;
    badReservedBits.ptl.reserved_zero_2bits = 1;
    Bytes forbidden = Vps(VpsFields());
    // Index 4 is the first header byte after the 4-byte start code, and 0x80 is its forbidden bit.
    forbidden[4] |= 0x80;

    const std::vector<VpsCase> cases = {
        {"single layer, one sub-layer", Vps(VpsFields()), true,
         [](const HEVCHdrVPS& v)
         {
             EXPECT_EQ(v.nal_unit_type, 32u);
             EXPECT_EQ(v.m_cbStartCode, 4);
             EXPECT_EQ(v.vps_video_parameter_set_id, 0);
             EXPECT_EQ(v.vps_max_sub_layers, 1);
             EXPECT_EQ(v.vps_temporal_id_nesting_flag, 1);
             EXPECT_EQ(v.profile_tier_level.general_profile_idc, 1);
             // The flag for profile 0 is the top bit, so 0x60000000 sets the flags of profiles 1
             // and 2.
             EXPECT_EQ(v.profile_tier_level.general_profile_compatibility_flags, 0x60000000u);
             // 0x90 is binary 1001 0000: bit 7 is the progressive source flag and bit 4 the
             // frame-only flag, the two checked separately below.
             EXPECT_EQ(v.profile_tier_level.m_bConstraintByte, 0x90);
             EXPECT_EQ(v.profile_tier_level.general_progressive_source_flag, 1);
             EXPECT_EQ(v.profile_tier_level.general_frame_only_constraint_flag, 1);
             EXPECT_EQ(v.profile_tier_level.general_level_idc, 93);
             EXPECT_EQ(v.vps_sub_layer_ordering_info_present_flag, 1);
             EXPECT_EQ(v.vps_max_dec_pic_buffering_minus1[0], 4u);
             EXPECT_EQ(v.vps_max_num_reorder_pics[0], 2u);
             EXPECT_EQ(v.vps_max_latency_increase_plus1[0], 5u);
             EXPECT_EQ(v.vps_num_layer_sets, 1u);
             EXPECT_EQ(v.vps_timing_info_present_flag, 0);
         }},
        {"3-byte start code", Vps(VpsFields(), 3), true, [](const HEVCHdrVPS& v) { EXPECT_EQ(v.m_cbStartCode, 3); }},
        {"three sub-layers, sub-layer profiles and levels passed over", Vps(threeLayers), true,
         [](const HEVCHdrVPS& v)
         {
             EXPECT_EQ(v.vps_video_parameter_set_id, 5);
             EXPECT_EQ(v.vps_max_sub_layers, 3);
             EXPECT_EQ(v.vps_temporal_id_nesting_flag, 0);
             // The flags come back although the sub-layer profiles and levels themselves are
             // skipped. The ordering values checked after them would be wrong if the skip had the
             // wrong length.
             EXPECT_EQ(v.profile_tier_level.sub_layer_profile_present_flag[0], 1);
             EXPECT_EQ(v.profile_tier_level.sub_layer_level_present_flag[1], 1);
             EXPECT_EQ(v.profile_tier_level.sub_layer_profile_present_flag[1], 0);
             EXPECT_EQ(v.vps_max_dec_pic_buffering_minus1[1], 2u);
             EXPECT_EQ(v.vps_max_num_reorder_pics[2], 2u);
             EXPECT_EQ(v.vps_max_latency_increase_plus1[1], 3u);
             // Index 3 lies beyond the three sub-layers, so its entry stays 0.
             EXPECT_EQ(v.vps_max_latency_increase_plus1[3], 0u);
         }},
        {"ordering of the highest sub-layer only stands for all", Vps(noOrdering), true,
         [](const HEVCHdrVPS& v)
         {
             // The one coded triple {3, 1, 7} has to appear for the lower sub-layers too, so that
             // callers can index by sub-layer without looking at the present flag.
             for (int i = 0; i < 3; ++i)
             {
                 EXPECT_EQ(v.vps_max_dec_pic_buffering_minus1[i], 3u) << i;
                 EXPECT_EQ(v.vps_max_num_reorder_pics[i], 1u) << i;
                 EXPECT_EQ(v.vps_max_latency_increase_plus1[i], 7u) << i;
             }
         }},
        {"timing", Vps(timing), true,
         [](const HEVCHdrVPS& v)
         {
             EXPECT_EQ(v.vps_timing_info_present_flag, 1);
             EXPECT_EQ(v.vps_num_units_in_tick, 1001u);
             EXPECT_EQ(v.vps_time_scale, 30000u);
             EXPECT_EQ(v.vps_poc_proportional_to_timing_flag, 1);
             EXPECT_EQ(v.vps_num_ticks_poc_diff_one_minus1, 1u);
             EXPECT_EQ(v.vps_num_hrd_parameters, 0u);
         }},
        {"1024 layer sets", Vps(layerSets1023), true,
         [](const HEVCHdrVPS& v)
         {
             EXPECT_EQ(v.vps_max_layer_id, 63);
             EXPECT_EQ(v.vps_num_layer_sets, 1024u);
             // The timing follows the layer set flags, so correct values here show that the 65472
             // bits were passed exactly.
             EXPECT_EQ(v.vps_num_units_in_tick, 1001u);
             EXPECT_EQ(v.vps_time_scale, 30000u);
         }},
        {"1025 layer sets", Vps(layerSets1024), false, nullptr},
        {"4294967295 layer sets", Vps(hugeLayerSets), false, nullptr},
        {"vps_max_layers_minus1 1", Vps(twoLayers), false, nullptr},
        {"base layer not available", Vps(noBaseLayer), false, nullptr},
        {"vps_reserved_0xffff_16bits 0xFFFE", Vps(reserved), false, nullptr},
        // profile_tier_level's own failure does not fail the VPS.
        {"reserved_zero_2bits not 0", Vps(badReservedBits), true,
         [](const HEVCHdrVPS& v) { EXPECT_EQ(v.vps_max_latency_increase_plus1[2], 5u); }},
        {"forbidden bit", forbidden, false, nullptr},
        {"an SPS", Sps(SpsFields()), false, nullptr},
        {"no start code", Vps(VpsFields(), 0), false, nullptr},
    };
    for (const VpsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HEVCHdrVPS v;
        // Starting out valid proves that a refused read clears the flag; with a fresh record a
        // reader that leaves it alone would pass as well.
        v.m_bValid = 1;
        EXPECT_EQ(Parse(ParseVPS, v, c.bytes), c.ok);
        EXPECT_EQ(v.IsValid(), c.ok);
        if (c.ok && c.check)
            c.check(v);
    }
}

// One SPS case. Unlike VpsCase it keeps the fields rather than the bytes, and the loop encodes
// them with a 4-byte start code. A null check means that the outcome of the read is the whole
// test.
struct SpsCase
{
    const char* name;
    SpsFields fields;
    bool ok;
    std::function<void(const HEVCHdrSPS&)> check;
};

// Starts from the default fields, which make a valid 320x240 SPS, and applies one change, so that
// a refused case can be put down to that change.
SpsFields With(std::function<void(SpsFields&)> change)
{
    SpsFields s;
    change(s);
    return s;
}

// The VUI timing that ends every crafted SPS shows that everything before it was read in step.
void ExpectDefaultTiming(const HEVCHdrSPS& s)
{
    EXPECT_EQ(s.vui_timing_info_present_flag, 1);
    EXPECT_EQ(s.vui_num_units_in_tick, 1u);
    EXPECT_EQ(s.vui_time_scale, 25u);
}

// A set that codes its pictures directly. The counts are 64 bits wide so that a case can write
// values whose 32-bit sum would wrap.
RpsFields Coded(UINT64 negative, UINT64 positive)
{
    RpsFields r;
    r.num_negative_pics = negative;
    r.num_positive_pics = positive;
    return r;
}

// A set predicted from the one before it. The pairs hold the used-by-current and use-delta flags;
// a picture belongs to the new set if either is 1. The reader takes one pair more than the
// previous set has pictures, so the caller has to supply that many or the fields after it are read
// out of step.
RpsFields Predicted(std::vector<std::pair<BYTE, BYTE>> flags)
{
    RpsFields r;
    r.predict = true;
    r.flags = std::move(flags);
    return r;
}

// Runs each SPS limit on its edge and just beyond it, along with the optional parts that move the
// bit position. Where the values themselves are not kept, as with PCM or the reference picture
// sets, the timing in the VUI serves as the check.
TEST(HEVCHdrSPS, ReadsFieldsAndEnforcesTheLimits)
{
    const std::vector<SpsCase> cases = {
        {"320x240 Main", SpsFields(), true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.nal_unit_type, 33u);
             EXPECT_EQ(s.sps_video_parameter_set_id, 0);
             EXPECT_EQ(s.sps_max_sub_layers, 1);
             EXPECT_EQ(s.sps_temporal_id_nesting_flag, 1);
             EXPECT_EQ(s.profile_tier_level.general_profile_idc, 1);
             EXPECT_EQ(s.profile_tier_level.general_level_idc, 93);
             EXPECT_EQ(s.sps_seq_parameter_set_id, 0u);
             EXPECT_EQ(s.chroma_format_idc, 1);
             EXPECT_EQ(s.separate_colour_plane_flag, 0);
             EXPECT_EQ(s.pic_width_in_luma_samples, 320u);
             EXPECT_EQ(s.pic_height_in_luma_samples, 240u);
             EXPECT_EQ(s.conformance_window_flag, 0);
             EXPECT_EQ(s.BitDepthY, 8);
             EXPECT_EQ(s.BitDepthC, 8);
             EXPECT_EQ(s.log2_max_pic_order_cnt_lsb, 8u);
             EXPECT_EQ(s.sps_max_dec_pic_buffering_minus1[0], 4u);
             EXPECT_EQ(s.sps_max_num_reorder_pics[0], 2u);
             EXPECT_EQ(s.sps_max_latency_increase_plus1[0], 5u);
             EXPECT_EQ(s.MinCbLog2SizeY, 3u);
             // The minimum of 3 plus the default difference of 3 gives 6, and 1 << 6 gives the
             // size of 64 checked next.
             EXPECT_EQ(s.CtbLog2SizeY, 6u);
             EXPECT_EQ(s.CtbSizeY, 64u);
             EXPECT_EQ(s.CtbSizeYHeight, 64u);
             EXPECT_EQ(s.Log2MinTrafoSize, 2u);
             EXPECT_EQ(s.Log2MaxTrafoSize, 5u);
             EXPECT_EQ(s.max_transform_hierarchy_depth_inter_plus1, 1u);
             EXPECT_EQ(s.max_transform_hierarchy_depth_intra_plus1, 1u);
             EXPECT_EQ(s.scaling_list_enabled_flag, 0);
             EXPECT_EQ(s.num_short_term_ref_pic_sets, 0u);
             EXPECT_EQ(s.vui_parameters_present_flag, 1);
             EXPECT_EQ(s.aspect_ratio_info_present_flag, 1);
             EXPECT_EQ(s.aspect_ratio_idc, 1);
             EXPECT_EQ(s.video_signal_type_present_flag, 1);
             EXPECT_EQ(s.video_format, 5);
             ExpectDefaultTiming(s);
             EXPECT_EQ(s.vui_hrd_parameters_present_flag, 0);
         }},
        {"4:2:2 10-bit, conformance window",
         With(
             [](SpsFields& s)
             {
                 s.chroma_format_idc = 2;
                 s.bit_depth_luma_minus8 = 2;
                 s.bit_depth_chroma_minus8 = 2;
                 s.conformance_window = true;
                 // The offsets are coded in the order left, right, top, bottom. Four different
                 // values reveal any that get swapped.
                 s.conf_win_offsets[0] = 1;
                 s.conf_win_offsets[1] = 3;
                 s.conf_win_offsets[2] = 2;
                 s.conf_win_offsets[3] = 4;
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.chroma_format_idc, 2);
             EXPECT_EQ(s.BitDepthY, 10);
             EXPECT_EQ(s.BitDepthC, 10);
             EXPECT_EQ(s.conformance_window_flag, 1);
             EXPECT_EQ(s.conf_win_left_offset, 1u);
             EXPECT_EQ(s.conf_win_right_offset, 3u);
             EXPECT_EQ(s.conf_win_top_offset, 2u);
             EXPECT_EQ(s.conf_win_bottom_offset, 4u);
             ExpectDefaultTiming(s);
         }},
        {"4:4:4 with separate colour planes",
         With(
             [](SpsFields& s)
             {
                 s.chroma_format_idc = 3;
                 // The flag is coded only with chroma_format_idc 3, so the two have to be set
                 // together.
                 s.separate_colour_plane_flag = 1;
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.chroma_format_idc, 3);
             EXPECT_EQ(s.separate_colour_plane_flag, 1);
             ExpectDefaultTiming(s);
         }},
        {"sps_seq_parameter_set_id 15", With([](SpsFields& s) { s.sps_seq_parameter_set_id = 15; }), true,
         [](const HEVCHdrSPS& s) { EXPECT_EQ(s.sps_seq_parameter_set_id, 15u); }},
        {"sps_seq_parameter_set_id 16", With([](SpsFields& s) { s.sps_seq_parameter_set_id = 16; }), false, nullptr},
        {"width 10000, height 32",
         With(
             [](SpsFields& s)
             {
                 // The largest width accepted together with the smallest height; the cases after
                 // this one step just outside the range on both sides.
                 s.pic_width_in_luma_samples = 10000;
                 s.pic_height_in_luma_samples = 32;
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.pic_width_in_luma_samples, 10000u);
             EXPECT_EQ(s.pic_height_in_luma_samples, 32u);
         }},
        {"width 10001", With([](SpsFields& s) { s.pic_width_in_luma_samples = 10001; }), false, nullptr},
        {"width 16", With([](SpsFields& s) { s.pic_width_in_luma_samples = 16; }), false, nullptr},
        {"height 10001", With([](SpsFields& s) { s.pic_height_in_luma_samples = 10001; }), false, nullptr},
        {"height 31", With([](SpsFields& s) { s.pic_height_in_luma_samples = 31; }), false, nullptr},
        {"CtbLog2SizeY 4",
         With(
             [](SpsFields& s)
             {
                 // 3 + 1 + 0 = 4, the smallest CtbLog2SizeY accepted, so the block size is 1 << 4
                 // = 16. The next two cases give 3 + 0 = 3 and 3 + 4 = 7, one below and one above
                 // the range of 4 to 6.
                 s.log2_min_luma_coding_block_size_minus3 = 1;
                 s.log2_diff_max_min_luma_coding_block_size = 0;
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.MinCbLog2SizeY, 4u);
             EXPECT_EQ(s.CtbLog2SizeY, 4u);
             EXPECT_EQ(s.CtbSizeY, 16u);
             EXPECT_EQ(s.CtbSizeYHeight, 16u);
         }},
        {"CtbLog2SizeY 3", With([](SpsFields& s) { s.log2_diff_max_min_luma_coding_block_size = 0; }), false, nullptr},
        {"CtbLog2SizeY 7", With([](SpsFields& s) { s.log2_diff_max_min_luma_coding_block_size = 4; }), false, nullptr},
        // MinCbLog2SizeY of 2^32 + 1 would wrap to 1 in 32 bits, and with a difference of 3 pass as 4.
        {"CtbLog2SizeY that wraps 32 bits",
         With([](SpsFields& s) { s.log2_min_luma_coding_block_size_minus3 = 0xFFFFFFFEull; }), false, nullptr},
        {"log2_max_pic_order_cnt_lsb 16", With([](SpsFields& s) { s.log2_max_pic_order_cnt_lsb_minus4 = 12; }), true,
         [](const HEVCHdrSPS& s)
         {
             // 12 + 4 = 16 is the upper limit. The long-term pictures use this length for their
             // lsb fields, so it affects how later bits are read.
             EXPECT_EQ(s.log2_max_pic_order_cnt_lsb, 16u);
             ExpectDefaultTiming(s);
         }},
        {"log2_max_pic_order_cnt_lsb 4", With([](SpsFields& s) { s.log2_max_pic_order_cnt_lsb_minus4 = 0; }), true,
         [](const HEVCHdrSPS& s) { EXPECT_EQ(s.log2_max_pic_order_cnt_lsb, 4u); }},
        {"log2_max_pic_order_cnt_lsb 17", With([](SpsFields& s) { s.log2_max_pic_order_cnt_lsb_minus4 = 13; }), false,
         nullptr},
        {"three sub-layers without ordering info have one ordering",
         With(
             [](SpsFields& s)
             {
                 s.sps_max_sub_layers_minus1 = 2;
                 s.ordering_info_present = 0;
                 // A single triple for three sub-layers: the reader has to stop after one and copy
                 // it to the others.
                 s.ordering = {{3, 1, 6}};
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.sps_max_sub_layers, 3);
             for (int i = 0; i < 3; ++i)
             {
                 EXPECT_EQ(s.sps_max_dec_pic_buffering_minus1[i], 3u) << i;
                 EXPECT_EQ(s.sps_max_num_reorder_pics[i], 1u) << i;
                 EXPECT_EQ(s.sps_max_latency_increase_plus1[i], 6u) << i;
             }
             ExpectDefaultTiming(s);
         }},
        {"coded scaling lists",
         With(
             [](SpsFields& s)
             {
                 s.scaling_list_enabled_flag = 1;
                 s.scaling_list_data = true;
             }),
         true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.scaling_list_enabled_flag, 1);
             EXPECT_EQ(s.sps_scaling_list_data_present_flag, 1);
             ExpectDefaultTiming(s);
         }},
        {"predicted scaling lists",
         With(
             [](SpsFields& s)
             {
                 s.scaling_list_enabled_flag = 1;
                 s.scaling_list_data = true;
                 // The lists are taken from reference lists instead of being coded as
                 // coefficients, which is a different path through the scaling list syntax.
                 s.scaling_list_coded = false;
             }),
         true, ExpectDefaultTiming},
        {"PCM", With([](SpsFields& s) { s.pcm = true; }), true, ExpectDefaultTiming},
        {"64 short-term sets", With([](SpsFields& s) { s.rps.assign(64, Coded(2, 1)); }), true,
         [](const HEVCHdrSPS& s)
         {
             // 64 sets are the most accepted. Their contents are checked indirectly, by the timing
             // that follows them.
             EXPECT_EQ(s.num_short_term_ref_pic_sets, 64u);
             ExpectDefaultTiming(s);
         }},
        {"65 short-term sets", With([](SpsFields& s) { s.rps.assign(65, Coded(2, 1)); }), false, nullptr},
        {"a set of 16 pictures", With([](SpsFields& s) { s.rps = {Coded(10, 6)}; }), true, ExpectDefaultTiming},
        {"a set of 17 pictures", With([](SpsFields& s) { s.rps = {Coded(10, 7)}; }), false, nullptr},
        // 2^32 - 1 + 1 would be 0 in 32 bits.
        {"a set whose picture count wraps 32 bits", With([](SpsFields& s) { s.rps = {Coded(0xFFFFFFFEull, 2)}; }),
         false, nullptr},
        // Set 1 predicts from set 0's two pictures and the reference picture: three pairs of flags, two used;
        // set 2 then reads three pairs for the two pictures of set 1.
        {"predicted sets",
         With(
             [](SpsFields& s) {
                 s.rps = {Coded(1, 1), Predicted({{1, 0}, {0, 0}, {0, 1}}), Predicted({{0, 1}, {1, 0}, {0, 0}})};
             }),
         true, ExpectDefaultTiming},
        {"a predicted set of 17 pictures",
         With(
             [](SpsFields& s) {
                 // Set 0 has 16 pictures, so set 1 takes 16 + 1 = 17 pairs. With each one marked
                 // as used it would hold 17 pictures, one over the limit, although set 0 is itself
                 // valid.
                 s.rps = {Coded(16, 0), Predicted(std::vector<std::pair<BYTE, BYTE>>(17, {1, 0}))};
             }),
         false, nullptr},
        {"two long-term pictures",
         With(
             [](SpsFields& s)
             {
                 s.long_term = true;
                 s.num_long_term_ref_pics_sps = 2;
             }),
         true, ExpectDefaultTiming},
        {"32 long-term pictures with 16-bit lsbs",
         With(
             [](SpsFields& s)
             {
                 // With 12 + 4 = 16 lsb bits and a used flag, each picture takes 17 bits, so 32 of
                 // them take 544. A reader with a fixed lsb length would miss the VUI.
                 s.log2_max_pic_order_cnt_lsb_minus4 = 12;
                 s.long_term = true;
                 s.num_long_term_ref_pics_sps = 32;
             }),
         true, ExpectDefaultTiming},
        {"33 long-term pictures",
         With(
             [](SpsFields& s)
             {
                 s.long_term = true;
                 s.num_long_term_ref_pics_sps = 33;
             }),
         false, nullptr},
        {"no VUI", With([](SpsFields& s) { s.vui = false; }), true,
         [](const HEVCHdrSPS& s)
         {
             EXPECT_EQ(s.vui_parameters_present_flag, 0);
             // Without timing the duration falls back to 333333 units of 100 ns, about 30 frames
             // per second.
             EXPECT_EQ(s.GetTimePerFrame(), 333333u);
             EXPECT_FALSE(s.HasTimingInfo());
         }},
        {"cut inside the VUI is read as far as it goes", With([](SpsFields& s) { s.cut = 6; }), true,
         [](const HEVCHdrSPS& s) { EXPECT_EQ(s.vui_parameters_present_flag, 1); }},
    };
    for (const SpsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HEVCHdrSPS s;
        // Set beforehand so that a refused SPS has to clear it, as in the VPS test.
        s.m_bValid = 1;
        EXPECT_EQ(Parse(ParseSPS, s, Sps(c.fields)), c.ok);
        EXPECT_EQ(s.IsValid(), c.ok);
        if (c.ok && c.check)
            c.check(s);
    }
    // One record goes through two refused reads and then a good one, so a failure must not keep
    // the record from being used again. The refused units are a VPS and an SPS without a start
    // code.
    HEVCHdrSPS s;
    EXPECT_FALSE(Parse(ParseSPS, s, Vps(VpsFields())));
    EXPECT_FALSE(Parse(ParseSPS, s, Sps(SpsFields(), 0)));
    EXPECT_TRUE(Parse(ParseSPS, s, Sps(SpsFields(), 3)));
    EXPECT_EQ(s.m_cbStartCode, 3);
}

// Turns on the optional VUI and HRD parts together, with mostly distinct values, so that a field
// read at the wrong place or width shows up in its own check or in those after it.
TEST(HEVCHdrSPS, ReadsTheWholeVuiAndHrd)
{
    SpsFields fields;
    fields.sps_max_sub_layers_minus1 = 1;
    fields.ordering = {{1, 0, 0}, {4, 2, 5}};
    VuiFields& v = fields.vui_parameters;
    // 255 is the extended aspect ratio, the one value after which sar_width and sar_height are
    // coded.
    v.aspect_ratio_idc = 255;
    v.sar_width = 16;
    v.sar_height = 11;
    v.overscan = true;
    v.overscan_appropriate_flag = 1;
    v.video_format = 2;
    v.video_full_range_flag = 1;
    v.colour = true;
    v.colour_primaries = 9;
    v.transfer_characteristics = 16;
    v.matrix_coeffs = 10;
    v.chroma_loc = true;
    v.chroma_sample_loc_type_top_field = 2;
    v.chroma_sample_loc_type_bottom_field = 3;
    v.neutral_chroma_indication_flag = 1;
    v.field_seq_flag = 1;
    v.frame_field_info_present_flag = 1;
    v.default_display_window = true;
    v.def_disp_win_offsets[0] = 4;
    v.def_disp_win_offsets[1] = 5;
    v.def_disp_win_offsets[2] = 6;
    v.def_disp_win_offsets[3] = 7;
    v.vui_num_units_in_tick = 1001;
    v.vui_time_scale = 60000;
    v.vui_poc_proportional_to_timing_flag = 1;
    v.vui_num_ticks_poc_diff_one_minus1 = 1;
    v.hrd = true;
    // h refers into fields, so the later change to h.sub_layers also changes what Sps(fields)
    // encodes.
    HrdFields& h = v.hrd_parameters;
    h.vcl = 1;
    h.sub_pic_hrd_params_present_flag = 1;
    // With both fixed rate flags 0, the low delay flag is coded in place of the elemental
    // duration. As it is 1, no CPB count is coded either, and the record has to show 0.
    SubLayerHrdFields lowDelay;
    lowDelay.fixed_pic_rate_general_flag = 0;
    lowDelay.fixed_pic_rate_within_cvs_flag = 0;
    lowDelay.low_delay_hrd_flag = 1;
    // The other branch: a fixed rate within the sequence codes the elemental duration and leaves
    // out the low delay flag, which then reads as 0. The count of 2 means three CPB entries for
    // the reader to pass. 2047 is the largest duration the standard allows.
    SubLayerHrdFields fixed;
    fixed.fixed_pic_rate_general_flag = 0;
    fixed.fixed_pic_rate_within_cvs_flag = 1;
    fixed.elemental_duration_in_tc_minus1 = 2047;
    fixed.cpb_cnt_minus1 = 2;
    h.sub_layers = {lowDelay, fixed};

    HEVCHdrSPS s;
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(fields)));
    EXPECT_EQ(s.aspect_ratio_idc, 255);
    EXPECT_EQ(s.sar_width, 16);
    EXPECT_EQ(s.sar_height, 11);
    EXPECT_EQ(s.overscan_info_present_flag, 1);
    EXPECT_EQ(s.overscan_appropriate_flag, 1);
    EXPECT_EQ(s.video_format, 2);
    EXPECT_EQ(s.video_full_range_flag, 1);
    EXPECT_EQ(s.colour_description_present_flag, 1);
    EXPECT_EQ(s.colour_primaries, 9);
    EXPECT_EQ(s.transfer_characteristics, 16);
    EXPECT_EQ(s.matrix_coeffs, 10);
    EXPECT_EQ(s.chroma_loc_info_present_flag, 1);
    EXPECT_EQ(s.chroma_sample_loc_type_top_field, 2u);
    EXPECT_EQ(s.chroma_sample_loc_type_bottom_field, 3u);
    EXPECT_EQ(s.neutral_chroma_indication_flag, 1);
    EXPECT_EQ(s.field_seq_flag, 1);
    EXPECT_EQ(s.frame_field_info_present_flag, 1);
    EXPECT_EQ(s.default_display_window_flag, 1);
    EXPECT_EQ(s.def_disp_win_left_offset, 4u);
    EXPECT_EQ(s.def_disp_win_right_offset, 5u);
    EXPECT_EQ(s.def_disp_win_top_offset, 6u);
    EXPECT_EQ(s.def_disp_win_bottom_offset, 7u);
    EXPECT_EQ(s.vui_num_units_in_tick, 1001u);
    EXPECT_EQ(s.vui_time_scale, 60000u);
    EXPECT_EQ(s.vui_poc_proportional_to_timing_flag, 1);
    EXPECT_EQ(s.vui_num_ticks_poc_diff_one_minus1, 1u);
    EXPECT_EQ(s.vui_hrd_parameters_present_flag, 1);
    EXPECT_EQ(s.nal_hrd_parameters_present_flag, 1);
    EXPECT_EQ(s.vcl_hrd_parameters_present_flag, 1);
    EXPECT_EQ(s.sub_pic_hrd_params_present_flag, 1);
    // This and the lengths and scales below come from the HrdFields defaults, as the test does not
    // set them.
    EXPECT_EQ(s.tick_divisor_minus2, 98);
    EXPECT_EQ(s.du_cpb_removal_delay_increment_length_minus1, 11);
    EXPECT_EQ(s.sub_pic_cpb_params_in_pic_timing_sei_flag, 1);
    EXPECT_EQ(s.dpb_output_delay_du_length_minus1, 13);
    EXPECT_EQ(s.bit_rate_scale, 1);
    EXPECT_EQ(s.cpb_size_scale, 2);
    EXPECT_EQ(s.cpb_size_du_scale, 3);
    EXPECT_EQ(s.initial_cpb_removal_delay_length_minus1, 19);
    EXPECT_EQ(s.au_cpb_removal_delay_length_minus1, 8);
    EXPECT_EQ(s.dpb_output_delay_length_minus1, 6);
    EXPECT_EQ(s.fixed_pic_rate_general_flag[0], 0);
    EXPECT_EQ(s.fixed_pic_rate_within_cvs_flag[0], 0);
    EXPECT_EQ(s.low_delay_hrd_flag[0], 1);
    EXPECT_EQ(s.cpb_cnt_minus1[0], 0);
    EXPECT_EQ(s.fixed_pic_rate_within_cvs_flag[1], 1);
    EXPECT_EQ(s.elemental_duration_in_tc_minus1[1], 2047u);
    EXPECT_EQ(s.low_delay_hrd_flag[1], 0);
    EXPECT_EQ(s.cpb_cnt_minus1[1], 2);
    // 1001 x 10000000 / 60000 = 166833.3, cut to 166833. Neither the two ticks per picture order
    // count step nor the elemental duration of 2048 enters the result.
    EXPECT_EQ(s.GetTimePerFrame(), 166833u);

    // A general fixed rate implies one within the coded video sequence.
    h.sub_layers = {SubLayerHrdFields(), SubLayerHrdFields()};
    // The same record is read again, so the flags checked below have to replace the 0 that the
    // first read left in fixed_pic_rate_general_flag[1].
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(fields)));
    EXPECT_EQ(s.fixed_pic_rate_general_flag[1], 1);
    EXPECT_EQ(s.fixed_pic_rate_within_cvs_flag[1], 1);

    // A CPB count far beyond the standard's 32 is kept as 255; the read passes over what the data holds.
    SpsFields many = fields;
    many.vui_parameters.hrd_parameters.sub_layers[0].cpb_cnt_minus1 = 100000;
    // Three entries are written for a count of 100001, so the data ends long before the count is
    // used up, and the read still succeeds.
    many.vui_parameters.hrd_parameters.sub_layers[0].entries = 3;
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(many)));
    // The count saturates. Cut to its low eight bits, 100000 would be 160, not 255.
    EXPECT_EQ(s.cpb_cnt_minus1[0], 255);
}

// Reads a rich SPS and then a poorer one into the same record. Fields the second unit does not
// code have to return to 0, as the reader has no new value to overwrite them with.
TEST(HEVCHdrSPS, ASecondReadLeavesNothingOfTheFirst)
{
    SpsFields first;
    first.chroma_format_idc = 3;
    first.separate_colour_plane_flag = 1;
    first.conformance_window = true;
    first.conf_win_offsets[1] = 8;
    first.vui_parameters.colour = true;
    first.vui_parameters.chroma_loc = true;
    first.vui_parameters.chroma_sample_loc_type_top_field = 1;
    first.vui_parameters.frame_field_info_present_flag = 1;
    first.vui_parameters.hrd = true;
    first.vui_parameters.hrd_parameters.sub_pic_hrd_params_present_flag = 1;
    HEVCHdrSPS s;
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(first)));
    // Confirms that the first read did set the optional fields; otherwise the zero checks below
    // would prove nothing.
    ASSERT_EQ(s.separate_colour_plane_flag, 1);
    ASSERT_EQ(s.nal_hrd_parameters_present_flag, 1);

    SpsFields plain;
    // Without the video signal block no colour description is coded, so the primaries left by the
    // first read must be cleared by the reader.
    plain.vui_parameters.video_signal = false;
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(plain)));
    EXPECT_EQ(s.separate_colour_plane_flag, 0);
    EXPECT_EQ(s.conf_win_right_offset, 0u);
    EXPECT_EQ(s.colour_description_present_flag, 0);
    EXPECT_EQ(s.colour_primaries, 0);
    EXPECT_EQ(s.chroma_sample_loc_type_top_field, 0u);
    EXPECT_EQ(s.frame_field_info_present_flag, 0);
    EXPECT_EQ(s.vui_hrd_parameters_present_flag, 0);
    EXPECT_EQ(s.nal_hrd_parameters_present_flag, 0);
    EXPECT_EQ(s.sub_pic_hrd_params_present_flag, 0);

    // Fills the record again, because the plain read has cleared it. The next SPS has no VUI at
    // all, so the reset must not depend on entering the VUI part.
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(first)));
    SpsFields noVui;
    noVui.vui = false;
    ASSERT_TRUE(Parse(ParseSPS, s, Sps(noVui)));
    EXPECT_EQ(s.frame_field_info_present_flag, 0);
    EXPECT_EQ(s.vui_timing_info_present_flag, 0);
    EXPECT_EQ(s.nal_hrd_parameters_present_flag, 0);
}

// The duration is tick x 10000000 / scale with the fraction dropped: 1001 x 10000000 / 30000 =
// 333666.7 gives 333666. Missing timing, a zero in either value or a frame that is too long gives
// 333333 instead.
TEST(HEVCHdrSPS, FrameDurationComesFromUsableTiming)
{
    struct Case
    {
        const char* name;
        bool vui;
        bool timing;
        UINT32 tick;
        UINT32 scale;
        UINT32 duration;
    };
    // In the last row the product with 10000000 needs 64 bits; the quotient is just under 2 s,
    // 19999999.995, and is cut to 19999999. The 107 s row gives 2 x 107 = 214, which is no longer
    // below the limit.
    const std::vector<Case> cases = {
        {"60000/1001", true, true, 1001, 60000, 166833},
        {"50", true, true, 1, 50, 200000},
        {"30000/1001", true, true, 1001, 30000, 333666},
        {"no VUI", false, false, 0, 0, 333333},
        {"no timing", true, false, 0, 0, 333333},
        {"tick 0", true, true, 0, 25, 333333},
        {"scale 0", true, true, 1, 0, 333333},
        // 2 x 106 / 1 = 212 is below 214: the longest frame kept.
        {"106 s", true, true, 106, 1, 1060000000},
        {"107 s", true, true, 107, 1, 333333},
        // Doubled in 32 bits the tick 2^31 would be 0 and pass the test.
        {"tick 2^31", true, true, 0x80000000u, 1, 333333},
        {"tick 2^32 - 1 over 2^31", true, true, 0xFFFFFFFFu, 0x80000000u, 19999999},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpsFields fields;
        fields.vui = c.vui;
        fields.vui_parameters.timing = c.timing;
        fields.vui_parameters.vui_num_units_in_tick = c.tick;
        fields.vui_parameters.vui_time_scale = c.scale;
        HEVCHdrSPS s;
        ASSERT_TRUE(Parse(ParseSPS, s, Sps(fields)));
        EXPECT_EQ(s.GetTimePerFrame(), c.duration);
        // This works because no row with usable timing comes to 333333. A row of exactly 30 frames
        // per second would, and would need a separate expected value.
        EXPECT_EQ(s.HasTimingInfo(), c.duration != 333333u);
        s.m_bValid = 0;
        // An invalid record gives the fallback even though its timing fields are still filled in.
        EXPECT_EQ(s.GetTimePerFrame(), 333333u);
    }
}

// The SPS id is compared as well, but the limit tested is the one on the PPS id: 63 is accepted,
// 64 is not.
TEST(HEVCHdrPPS, ReadsFieldsAndLimitsTheId)
{
    struct Case
    {
        const char* name;
        PpsFields fields;
        bool ok;
    };
    PpsFields full;
    full.pps_pic_parameter_set_id = 63;
    full.pps_seq_parameter_set_id = 15;
    full.dependent_slice_segments_enabled_flag = 1;
    full.output_flag_present_flag = 1;
    full.num_extra_slice_header_bits = 5;
    full.sign_data_hiding_enabled_flag = 0;
    full.cabac_init_present_flag = 1;
    PpsFields id64;
    id64.pps_pic_parameter_set_id = 64;
    PpsFields idHuge;
    // A value far outside the range, so that an id narrowed before the limit check would show: its
    // low eight bits are 254, its low six bits 62.
    idHuge.pps_pic_parameter_set_id = 0xFFFFFFFEull;
    const std::vector<Case> cases = {
        {"defaults", PpsFields(), true},
        {"id 63 and every flag", full, true},
        {"id 64", id64, false},
        {"id 4294967294", idHuge, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HEVCHdrPPS p;
        p.m_bValid = 1;
        ASSERT_EQ(Parse(ParsePPS, p, Pps(c.fields)), c.ok);
        EXPECT_EQ(p.IsValid(), c.ok);
        // A refused PPS has no fields to compare.
        if (!c.ok)
            continue;
        EXPECT_EQ(p.nal_unit_type, 34u);
        // The expected values are the fields the unit was built from, so a new case needs no list
        // of its own.
        EXPECT_EQ(p.pps_pic_parameter_set_id, c.fields.pps_pic_parameter_set_id);
        EXPECT_EQ(p.pps_seq_parameter_set_id, c.fields.pps_seq_parameter_set_id);
        EXPECT_EQ(p.dependent_slice_segments_enabled_flag, c.fields.dependent_slice_segments_enabled_flag);
        EXPECT_EQ(p.output_flag_present_flag, c.fields.output_flag_present_flag);
        EXPECT_EQ(p.num_extra_slice_header_bits, c.fields.num_extra_slice_header_bits);
        EXPECT_EQ(p.sign_data_hiding_enabled_flag, c.fields.sign_data_hiding_enabled_flag);
        EXPECT_EQ(p.cabac_init_present_flag, c.fields.cabac_init_present_flag);
    }
    HEVCHdrPPS p;
    // The reader must refuse a unit of another type and one without a start code, even when the
    // rest is well formed.
    EXPECT_FALSE(Parse(ParsePPS, p, Sps(SpsFields())));
    EXPECT_FALSE(Parse(ParsePPS, p, Pps(PpsFields(), 0)));
}

// Every prefix of each unit, in a block of exactly its size: the sanitizer build shows any read past the end.
TEST(HEVCParameterSets, ReadNothingPastTheUnit)
{
    SpsFields big;
    big.scaling_list_enabled_flag = 1;
    big.scaling_list_data = true;
    // Set 0 has 3 + 2 = 5 pictures, so the predicted set needs the six pairs given here.
    big.rps = {Coded(3, 2), Predicted({{1, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 0}, {0, 1}})};
    big.long_term = true;
    big.num_long_term_ref_pics_sps = 4;
    big.vui_parameters.hrd = true;
    big.vui_parameters.hrd_parameters.vcl = 1;
    VpsFields vps;
    vps.vps_max_layer_id = 5;
    // Ten coded layer sets with 5 + 1 = 6 flags each put 60 bits before the timing, giving more
    // places for a prefix to end inside the flags.
    vps.vps_num_layer_sets_minus1 = 10;
    vps.timing = true;
    for (const Bytes& unit : {Vps(vps), Sps(big), Pps(PpsFields())})
        for (size_t n = 0; n <= unit.size(); ++n)
        {
            // n runs from 0, an empty block, to the full size, so the unit is cut at each byte
            // boundary and also read whole.
            const Exact exact(Bytes(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(n)));
            HEVCHdrVPS v;
            HEVCHdrSPS s;
            HEVCHdrPPS p;
            // Each parser gets the prefixes of all three units, including the kinds it refuses.
            // The results are ignored, as only the memory accesses matter here.
            ParseVPS(v, exact.data(), exact.size());
            ParseSPS(s, exact.data(), exact.size());
            ParsePPS(p, exact.data(), exact.size());
            // Called whether or not the SPS was read, so the duration code also runs on records
            // left by failed or partial reads.
            s.GetTimePerFrame();
        }
}
} // namespace
