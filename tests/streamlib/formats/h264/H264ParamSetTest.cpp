/*
 * Builds sequence, picture and subset parameter sets bit by bit from field structs and checks what
 * the three header classes make of them. The tables pair a unit with the verdict expected from
 * Read and, where the unit is accepted, often with a check of the parsed fields. Many cases put an
 * extreme value early in the unit and then look at fields further back, because a parser that
 * takes the wrong number of bits shows it there. Values out of range are refused, stored capped,
 * or treated as absent, depending on the field.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSubSetSPS.h"

using namespace h264_test;
using SPL_H264::H264HdrPictParSet;
using SPL_H264::H264HdrSeqParSet;
using SPL_H264::H264HdrSubSetSPS;

namespace
{
// Profile 100 brings the chroma format and scaling matrix fields into the SPS syntax; the default
// profile 66 does not have them.
SpsFields High()
{
    SpsFields s;
    s.profile_idc = 100;
    s.constraints = 0;
    return s;
}

// Takes the fields by value and returns the changed copy, so a base such as High() can be extended
// within a table row. A frame lasts two ticks: tick 1 at scale 50 is 2 / 50 s, or 25 frames per
// second.
SpsFields WithVui(SpsFields s, UINT32 tick, UINT32 scale)
{
    s.vui = true;
    s.timing = true;
    s.num_units_in_tick = tick;
    s.time_scale = scale;
    return s;
}

struct SpsCase
{
    const char* name;
    Bytes bytes;
    bool ok;
    // May be null for a unit that must be refused; the loop tests it before the call.
    std::function<void(const H264HdrSeqParSet&)> check;
};

TEST(H264HdrSeqParSet, ReadsFieldsAndRefusesWhatTheSyntaxForbids)
{
    SpsFields frameNum40;
    frameNum40.log2_max_frame_num_minus4 = 40;
    SpsFields lsb40;
    lsb40.log2_max_pic_order_cnt_lsb_minus4 = 40;
    SpsFields pocType3;
    pocType3.pic_order_cnt_type = 3;
    // 256 cut to a byte is 0, a valid type. The range therefore has to be checked on the full
    // value, before it is stored in anything narrower.
    SpsFields pocType256;
    pocType256.pic_order_cnt_type = 256;
    // The offsets run from -100 to 154, so each index has a value of its own: entry 128 must be 28
    // and entry 254 must be 154. 255 is the longest cycle accepted; the next case adds one more.
    SpsFields cycle255;
    cycle255.pic_order_cnt_type = 1;
    cycle255.offset_for_non_ref_pic = -5;
    cycle255.offset_for_top_to_bottom_field = 3;
    cycle255.num_ref_frames_in_pic_order_cnt_cycle = 255;
    for (int i = 0; i < 255; ++i)
        cycle255.cycle.push_back(i - 100);
    SpsFields cycle256 = cycle255;
    cycle256.num_ref_frames_in_pic_order_cnt_cycle = 256;
    cycle256.cycle.push_back(1);
    // Announces 200 offsets but holds three, so the reader has to notice the end of the unit while
    // still inside the cycle.
    SpsFields cycleCut;
    cycleCut.pic_order_cnt_type = 1;
    cycleCut.num_ref_frames_in_pic_order_cnt_cycle = 200;
    cycleCut.cycle = {1, 2, 3};
    cycleCut.cut = 2;
    SpsFields id31;
    id31.seq_parameter_set_id = 31;
    SpsFields id32;
    id32.seq_parameter_set_id = 32;
    SpsFields chroma3 = High();
    chroma3.chroma_format_idc = 3;
    chroma3.separate_colour_plane_flag = 1;
    // With fields, a map unit covers two rows of macroblocks: (17 + 1) x 2 x 16 = 576 lines. There
    // is no timing here, so the 400000 expected below comes from the height.
    SpsFields interlaced = High();
    interlaced.frame_mbs_only_flag = 0;
    interlaced.mb_adaptive_frame_field_flag = 1;
    interlaced.pic_height_in_map_units_minus1 = 17;
    // The HRD's length fields end less than 5 bytes before the end of the unit: no pic_struct, no restriction.
    SpsFields hrdAtEnd = WithVui(High(), 1, 50);
    hrdAtEnd.nal_hrd = true;
    hrdAtEnd.pic_struct_present_flag = 1;
    hrdAtEnd.bitstream_restriction = false;
    // The restriction fields put more bytes behind the HRD. That is the sole difference from
    // hrdAtEnd, and it is enough for the HRD and pic_struct to be kept.
    SpsFields hrdRoom = hrdAtEnd;
    hrdRoom.bitstream_restriction = true;
    // 32 means 33 entries, one above the limit for this form. The SPS as a whole is still
    // accepted, but the HRD and what follows it in the VUI are reported as absent.
    SpsFields cpb32 = hrdRoom;
    cpb32.hrd.cpb_cnt_minus1 = 32;
    // Byte 4 is the NAL header behind the four bytes of start code, and its top bit must be 0.
    Bytes forbidden = Sps(SpsFields());
    forbidden[4] |= 0x80;
    Bytes noStartCode = Sps(SpsFields(), 0);

    const std::vector<SpsCase> cases = {
        {"baseline", Sps(SpsFields()), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.profile_idc, 66);
             // 0xC0 is 1100 0000: the first two constraint flags are set and the third is not.
             EXPECT_EQ(s.m_bConstraintByte, 0xC0);
             EXPECT_EQ(s.constraint_set0_flag, 1);
             EXPECT_EQ(s.constraint_set1_flag, 1);
             EXPECT_EQ(s.constraint_set2_flag, 0);
             EXPECT_EQ(s.level_idc, 30);
             EXPECT_EQ(s.nal_ref_idc, 3);
             EXPECT_EQ(s.nal_unit_type, 7);
             EXPECT_EQ(s.m_cbStartCode, 4);
             EXPECT_EQ(s.chroma_format_idc, 1);
             // This profile does not transmit a chroma format. chroma_format_idc then answers 1
             // while ChromaArrayType stays 0; in the High profile case below it becomes 1.
             EXPECT_EQ(s.ChromaArrayType, 0);
             EXPECT_EQ(s.log2_max_pic_order_cnt_lsb_minus4, 2u);
             // The sizes are counted in macroblocks minus one: 20 x 16 = 320 columns and 15 x 16 =
             // 240 lines.
             EXPECT_EQ(s.pic_width_in_mbs_minus1, 19u);
             EXPECT_EQ(s.pic_height_in_map_units_minus1, 14u);
             EXPECT_EQ(s.frame_mbs_only_flag, 1);
             EXPECT_EQ(s.vui_parameters_present_flag, 0);
         }},
        {"3-byte start code", Sps(SpsFields(), 3), true,
         [](const H264HdrSeqParSet& s) { EXPECT_EQ(s.m_cbStartCode, 3); }},
        {"log2_max_frame_num_minus4 40 is stored as 28", Sps(frameNum40), true,
         [](const H264HdrSeqParSet& s) { EXPECT_EQ(s.log2_max_frame_num_minus4, 28u); }},
        {"log2_max_pic_order_cnt_lsb_minus4 40 is stored as 28", Sps(lsb40), true,
         [](const H264HdrSeqParSet& s) { EXPECT_EQ(s.log2_max_pic_order_cnt_lsb_minus4, 28u); }},
        {"pic_order_cnt_type 3", Sps(pocType3), false, nullptr},
        {"pic_order_cnt_type 256 is not type 0", Sps(pocType256), false, nullptr},
        {"a cycle of 255 is kept whole", Sps(cycle255), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.pic_order_cnt_type, 1);
             EXPECT_EQ(s.offset_for_non_ref_pic, -5);
             EXPECT_EQ(s.offset_for_top_to_bottom_field, 3);
             EXPECT_EQ(s.num_ref_frames_in_pic_order_cnt_cycle, 255u);
             EXPECT_EQ(s.offset_for_ref_frame[0], -100);
             EXPECT_EQ(s.offset_for_ref_frame[128], 28);
             EXPECT_EQ(s.offset_for_ref_frame[254], 154);
             // The field right behind the cycle shows that all 255 offsets were consumed and not
             // just stored.
             EXPECT_EQ(s.max_num_ref_frames, 1u);
         }},
        {"a cycle of 256", Sps(cycle256), false, nullptr},
        {"a cycle cut by the end of the unit", Sps(cycleCut), false, nullptr},
        {"seq_parameter_set_id 31", Sps(id31), true,
         [](const H264HdrSeqParSet& s) { EXPECT_EQ(s.seq_parameter_set_id, 31u); }},
        {"seq_parameter_set_id 32", Sps(id32), false, nullptr},
        {"4:4:4 with separate colour planes", Sps(chroma3), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.chroma_format_idc, 3);
             EXPECT_EQ(s.separate_colour_plane_flag, 1);
             // Separate colour planes are coded like monochrome pictures, so the array type is 0
             // although the format is 3.
             EXPECT_EQ(s.ChromaArrayType, 0);
         }},
        {"interlaced High", Sps(interlaced), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.ChromaArrayType, 1);
             EXPECT_EQ(s.frame_mbs_only_flag, 0);
             EXPECT_EQ(s.mb_adaptive_frame_field_flag, 1);
             EXPECT_EQ(s.GetTimePerFrame(), 400000);
         }},
        {"NAL HRD with room after it", Sps(hrdRoom), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.nal_hrd_parameters_present_flag, 1);
             EXPECT_EQ(s.m_NalHrd.bit_rate_value_minus1[0], 3124u);
             EXPECT_EQ(s.m_NalHrd.initial_cpb_removal_delay_length_minus1, 23u);
             EXPECT_EQ(s.m_NalHrd.cpb_removal_delay_length_minus1, 9u);
             EXPECT_EQ(s.m_NalHrd.dpb_output_delay_length_minus1, 6u);
             EXPECT_EQ(s.pic_struct_present_flag, 1);
             EXPECT_EQ(s.bitstream_restriction_flag, 1);
             // This value lies behind the HRD and pic_struct and comes out right only if both were
             // read with their exact lengths.
             EXPECT_EQ(s.max_num_reorder_frames, 2u);
         }},
        {"NAL HRD ending less than 5 bytes before the end", Sps(hrdAtEnd), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.nal_hrd_parameters_present_flag, 0);
             EXPECT_EQ(s.pic_struct_present_flag, 0);
             // The timing fields come before the HRD and survive its loss, so the duration still
             // follows from tick and scale.
             EXPECT_EQ(s.timing_info_present_flag, 1);
             EXPECT_EQ(s.GetTimePerFrame(), 400000);
         }},
        {"cpb_cnt_minus1 32", Sps(cpb32), true,
         [](const H264HdrSeqParSet& s)
         {
             EXPECT_EQ(s.nal_hrd_parameters_present_flag, 0);
             EXPECT_EQ(s.bitstream_restriction_flag, 0);
         }},
        {"forbidden bit", forbidden, false, nullptr},
        {"no start code", noStartCode, false, nullptr},
        {"a PPS", Pps(PpsFields()), false, nullptr},
        {"start code only", Bytes{0, 0, 0, 1}, false, nullptr},
    };
    for (const SpsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case is read from a copy of its own, which lives through Read and the checks.
        const Exact unit(c.bytes);
        H264HdrSeqParSet sps;
        EXPECT_EQ(sps.Read(unit.data(), unit.size()), c.ok);
        EXPECT_EQ(sps.IsValid(), c.ok);
        if (c.ok && c.check)
            c.check(sps);
    }
}

TEST(H264HdrSeqParSet, ReadsNalUnitWithoutStartCode)
{
    const Bytes nal = MakeNal(3, 7, SpsRbsp(High()), 0);
    H264HdrSeqParSet sps;
    // A value other than the 3 in the unit, so that the check below can tell an untouched field
    // from one that was read.
    sps.nal_ref_idc = 1;
    ASSERT_TRUE(sps.ReadNalUnit(nal.data(), static_cast<UINT32>(nal.size())));
    EXPECT_EQ(sps.profile_idc, 100);
    // Only Read takes nal_ref_idc.
    EXPECT_EQ(sps.nal_ref_idc, 1);
    // With a size of 0 there is not even a NAL header to read, although the pointer is good.
    EXPECT_FALSE(sps.ReadNalUnit(nal.data(), 0));
}

// Values 1, 2, 3 ... in scan order: the first delta takes 8 to 1, each next one adds 1.
std::vector<INT64> Ramp(size_t count)
{
    std::vector<INT64> d(count, 1);
    d[0] = -7;
    return d;
}

// Lists 0 to 5 are 4x4 and lists 6 to 11 are 8x8, stored at index minus 6. All twelve are present
// only with chroma format 3. Values arrive in scan order as differences from the one before,
// starting from 8, and are stored by position.
TEST(H264HdrSeqParSet, StoresScalingListsByPositionUpToList11)
{
    SpsFields s = High();
    s.chroma_format_idc = 3;
    s.scaling_matrix = true;
    // The lists left empty here are not sent; list 3 is checked for that below.
    s.scaling_lists.resize(12);
    s.scaling_lists[0] = Ramp(16);
    s.scaling_lists[1] = {-8};     // first delta makes next 0: use the default list
    s.scaling_lists[2] = {2, -10}; // 10, then next 0: the rest repeats 10
    s.scaling_lists[6] = Ramp(64);
    s.scaling_lists[11] = Ramp(64);
    s.scaling_lists[11][0] = -6; // 2, 3, 4 ...
    // This field follows the lists in the unit and serves as the check that they were read to the
    // right bit.
    s.log2_max_frame_num_minus4 = 5;
    const Exact unit(Sps(s));
    H264HdrSeqParSet sps;
    ASSERT_TRUE(sps.Read(unit.data(), unit.size()));
    EXPECT_EQ(sps.seq_scaling_matrix_present_flag, 1);

    // 4x4 positions are column x 4 + row of the zig-zag scan.
    const int pos4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(sps.m_ScalingList4x4[0][pos4[k]], k + 1) << k;
    // Only list 1 asks for the default: its first difference gives 8 - 8 = 0. List 2 also reaches
    // 0, but at the second value, which means repeat and not default.
    EXPECT_EQ(sps.m_bUseDefaultScalingMatrix[0], 0);
    EXPECT_EQ(sps.m_bUseDefaultScalingMatrix[1], 1);
    EXPECT_EQ(sps.m_bUseDefaultScalingMatrix[2], 0);
    // All entries are equal, so the scan order does not matter for this list.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(sps.m_ScalingList4x4[2][k], 10);
    EXPECT_EQ(sps.seq_scaling_list_present_flag[3], 0);

    // 8x8 positions begin 0, 8, 1, 2, 9, 16, 24, 17, 10, 3, 4, 11 and end 55, 63.
    const int head8[12] = {0, 8, 1, 2, 9, 16, 24, 17, 10, 3, 4, 11};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(sps.m_ScalingList8x8[0][head8[k]], k + 1) << k;
    // The last two steps of the scan are positions 55 and 63 and hold the values 63 and 64.
    EXPECT_EQ(sps.m_ScalingList8x8[0][55], 63);
    EXPECT_EQ(sps.m_ScalingList8x8[0][63], 64);
    EXPECT_EQ(sps.seq_scaling_list_present_flag[11], 1);
    // List 11 is the last one and lands in slot 11 - 6 = 5. It starts at 8 - 6 = 2 and ends 63
    // steps later at 65.
    EXPECT_EQ(sps.m_ScalingList8x8[5][0], 2);
    EXPECT_EQ(sps.m_ScalingList8x8[5][63], 65);
    // The fields after the lists are read from the right bit.
    EXPECT_EQ(sps.log2_max_frame_num_minus4, 5u);
    EXPECT_EQ(sps.pic_height_in_map_units_minus1, 14u);
}

TEST(H264HdrSeqParSet, ScalingListCutByTheEndOfData)
{
    SpsFields s = High();
    s.scaling_matrix = true;
    s.scaling_lists = {Ramp(16)};
    // The unit ends two bytes into the list: the list answers 0xFF and the SPS fails for lack of the rest.
    Bytes rbsp = SpsRbsp(s);
    // Cutting the payload before MakeNal wraps it leaves a well-formed unit that simply ends too
    // early.
    rbsp.resize(7);
    const Exact unit(MakeNal(3, 7, rbsp));
    H264HdrSeqParSet sps;
    EXPECT_FALSE(sps.Read(unit.data(), unit.size()));
    // 0xFF is neither 0 nor 1, so a list that could not be read stays distinct from one that was
    // read and from one that asks for the default.
    EXPECT_EQ(sps.m_bUseDefaultScalingMatrix[0], 0xFF);
}

// Timing counts only if tick and scale are not zero and the duration fits a positive 32-bit
// integer. Otherwise the height decides: 288 and 576 lines answer 25 frames per second, the other
// heights here 333333.
TEST(H264HdrSeqParSet, FrameDuration)
{
    struct Case
    {
        const char* name;
        SpsFields fields;
        LONGLONG duration;
        bool timing;
    };
    // Lines are map units x 16, doubled when frame_mbs_only_flag is 0: height(35, 1) and
    // height(17, 0) both describe 576 lines.
    auto height = [](UINT64 mapUnitsMinus1, BYTE frameMbsOnly)
    {
        SpsFields s = High();
        s.pic_height_in_map_units_minus1 = mapUnitsMinus1;
        s.frame_mbs_only_flag = frameMbsOnly;
        return s;
    };
    // The limit is 2147483647. A quotient of 213 s gives 2130000000 and fits; 216 s gives
    // 2160000000 and does not. Tick 2^31 at scale 20000000 comes to 2^31 units, one too many.
    const std::vector<Case> cases = {
        {"25 fps", WithVui(High(), 1, 50), 400000, true},
        {"59.94 fields", WithVui(High(), 1001, 60000), 333666, true},
        {"quotient 216 falls back to the height", WithVui(height(35, 1), 5400, 50), 400000, false},
        {"quotient 213", WithVui(High(), 5325, 50), 2130000000, true},
        // 2 x 2^31 is 0 modulo 2^32: the quotient must come from the full product.
        {"tick 2^31", WithVui(High(), 0x80000000u, 20000000), 333333, false},
        {"tick 2^32 - 1", WithVui(High(), 0xFFFFFFFFu, 1), 333333, false},
        {"time_scale 0", WithVui(High(), 1, 0), 333333, false},
        {"tick 0", WithVui(High(), 0, 50), 333333, false},
        {"576 lines", height(35, 1), 400000, false},
        {"480 lines", height(29, 1), 333333, false},
        {"576 lines from fields", height(17, 0), 400000, false},
        {"288 lines", height(17, 1), 400000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact unit(Sps(c.fields));
        H264HdrSeqParSet sps;
        ASSERT_TRUE(sps.Read(unit.data(), unit.size()));
        EXPECT_EQ(sps.GetTimePerFrame(), c.duration);
        EXPECT_EQ(sps.HasTimingInfo(), c.timing);
        EXPECT_LE(sps.GetTimePerFrame(), 0x7FFFFFFF);
    }
    // A header that was never read must still answer a usable duration.
    H264HdrSeqParSet invalid;
    EXPECT_EQ(invalid.GetTimePerFrame(), 333333);
    EXPECT_FALSE(invalid.HasTimingInfo());
}

struct PpsCase
{
    const char* name;
    Bytes bytes;
    bool ok;
    std::function<void(const H264HdrPictParSet&)> check;
};

// 299 stands for 300 map units, which is the default SPS size of 20 x 15 macroblocks.
PpsFields Groups(UINT64 minus1, UINT64 type)
{
    PpsFields p;
    p.num_slice_groups_minus1 = minus1;
    p.slice_group_map_type = type;
    p.pic_size_in_map_units_minus1 = 299;
    return p;
}

// The fields after the slice groups come out right: the groups were read to the right bit.
void ExpectTail(const H264HdrPictParSet& p)
{
    // These are the values PpsFields writes unless a case changes them, so one function serves all
    // the map types.
    EXPECT_EQ(p.num_ref_idx_l0_default_active_minus1, 2u);
    EXPECT_EQ(p.pic_init_qp_minus26, -3);
    EXPECT_EQ(p.chroma_qp_index_offset, -2);
    EXPECT_EQ(p.deblocking_filter_control_present_flag, 1);
}

TEST(H264HdrPictParSet, ReadsSliceGroupsAndRefusesOutOfRangeValues)
{
    PpsFields x264;
    x264.entropy_coding_mode_flag = 1;
    x264.weighted_pred_flag = 1;
    x264.weighted_bipred_idc = 2;
    // 255 and 31 are the highest ids accepted; the two cases that follow go one beyond each.
    PpsFields id255;
    id255.pic_parameter_set_id = 255;
    id255.seq_parameter_set_id = 31;
    PpsFields id256;
    id256.pic_parameter_set_id = 256;
    PpsFields sps32;
    sps32.seq_parameter_set_id = 32;
    PpsFields huge = Groups(3, 6);
    Bytes hugeMap = Pps(huge);
    // pic_size_in_map_units_minus1 = 2^32 - 2 with a few bytes of ids: refused, not read through.
    {
        RbspWriter w;
        // The 32 zero bits hold just sixteen 2-bit ids, while the count asks for about four
        // billion. The reader has to compare the count with the data left, or it would loop for a
        // very long time.
        w.UE(0).UE(0).U(0, 2).UE(3).UE(6).UE(0xFFFFFFFEull).U(0, 32).Trailing();
        hugeMap = MakeNal(3, 8, w.Rbsp());
    }
    Bytes mapType256;
    {
        RbspWriter w;
        // Written by hand because the map type is out of range. 256 cut to a byte would pass for
        // type 0, so the check has to see the full value.
        w.UE(0).UE(0).U(0, 2).UE(1).UE(256).UE(2).UE(0).U(0, 3).SE(-3).SE(0).SE(-2).U(4, 3).Trailing();
        mapType256 = MakeNal(3, 8, w.Rbsp());
    }

    // Map types 0, 2, 4 and 6 each carry different fields, and ExpectTail shows that the right
    // ones were consumed. Up to 8 groups are accepted, that is a coded value of 7.
    const std::vector<PpsCase> cases = {
        {"x264", Pps(x264), true,
         [](const H264HdrPictParSet& p)
         {
             EXPECT_EQ(p.pic_parameter_set_id, 0u);
             EXPECT_EQ(p.entropy_coding_mode_flag, 1);
             EXPECT_EQ(p.num_slice_groups_minus1, 0);
             EXPECT_EQ(p.weighted_pred_flag, 1);
             EXPECT_EQ(p.weighted_bipred_idc, 2);
             EXPECT_EQ(p.redundant_pic_cnt_present_flag, 0);
             ExpectTail(p);
         }},
        {"ids 255 and 31", Pps(id255), true,
         [](const H264HdrPictParSet& p)
         {
             EXPECT_EQ(p.pic_parameter_set_id, 255u);
             EXPECT_EQ(p.seq_parameter_set_id, 31u);
         }},
        {"pic_parameter_set_id 256", Pps(id256), false, nullptr},
        {"seq_parameter_set_id 32", Pps(sps32), false, nullptr},
        {"map type 0", Pps(Groups(7, 0)), true, ExpectTail},
        {"map type 2", Pps(Groups(2, 2)), true, ExpectTail},
        {"map type 4", Pps(Groups(1, 4)), true,
         [](const H264HdrPictParSet& p)
         {
             EXPECT_EQ(p.slice_group_map_type, 4);
             EXPECT_EQ(p.slice_group_change_direction_flag, 1);
             EXPECT_EQ(p.slice_group_change_rate_minus1, 7u);
             ExpectTail(p);
         }},
        {"map type 6 with 4 groups: 2-bit ids", Pps(Groups(3, 6)), true,
         [](const H264HdrPictParSet& p)
         {
             // Four groups need 2 bits per id, so 300 ids take 600 bits; with two groups each id
             // takes 1 bit.
             EXPECT_EQ(p.pic_size_in_map_units_minus1, 299u);
             ExpectTail(p);
         }},
        {"map type 6 with 2 groups: 1-bit ids", Pps(Groups(1, 6)), true, ExpectTail},
        {"map type 6 with more ids than data", hugeMap, false, nullptr},
        {"8 slice groups", Pps(Groups(7, 1)), true, ExpectTail},
        {"9 slice groups", Pps(Groups(8, 0)), false, nullptr},
        {"map type 7", Pps(Groups(1, 7)), false, nullptr},
        {"map type 256 is not type 0", mapType256, false, nullptr},
        {"an SPS", Sps(SpsFields()), false, nullptr},
    };
    for (const PpsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact unit(c.bytes);
        H264HdrPictParSet pps;
        EXPECT_EQ(pps.Read(unit.data(), unit.size()), c.ok);
        EXPECT_EQ(pps.IsValid(), c.ok);
        if (c.ok && c.check)
            c.check(pps);
    }
}

// A subset SPS: the seq_parameter_set_data that the SpsFields describes, then what tail writes.
Bytes SubsetSps(const SpsFields& fields, const std::function<void(RbspWriter&)>& tail)
{
    // The result already ends in a stop bit and padding, which must go before the extension can
    // follow directly behind the last SPS field.
    Bytes rbsp = SpsRbsp(fields);
    // Drop the SPS's trailing bits: rewrite the body bits, then the extension.
    RbspWriter w;
    Bytes body = rbsp;
    // The last byte holds the stop bit; find it and rewrite the bits before it.
    int lastBit = 0;
    // The stop bit is the lowest bit set in the last byte, so the search runs upwards from bit 0.
    // It relies on the last byte not being zero.
    for (int b = 0; b < 8; ++b)
        if (body.back() & (1 << b))
        {
            lastBit = b;
            break;
        }
    for (size_t i = 0; i + 1 < body.size(); ++i)
        w.U(body[i], 8);
    // Keeps the 7 - lastBit bits above the stop bit. For a last byte of 1011 0000, lastBit is 4,
    // the shift by 5 leaves 101, and 3 bits are written.
    w.U(static_cast<UINT64>(body.back() >> (lastBit + 1)), static_cast<BYTE>(7 - lastBit));
    tail(w);
    w.Trailing();
    return MakeNal(3, 15, w.Rbsp());
}

TEST(H264HdrSubSetSPS, ReadsSvcAndMvcExtensions)
{
    SpsFields mvc = High();
    mvc.profile_idc = 118;
    {
        // The bit in front of the MVC extension is 0 here, so the 5 behind it must not be taken as
        // a view count.
        const Exact unit(SubsetSps(mvc, [](RbspWriter& w) { w.U(0, 1).UE(5); }));
        H264HdrSubSetSPS s;
        // A stale value from earlier use; Read has to clear it even when the extension is not
        // read.
        s.num_views_minus1 = 9;
        ASSERT_TRUE(s.Read(unit.data(), unit.size()));
        EXPECT_EQ(s.num_views_minus1, 0u);
        EXPECT_EQ(s.m_SPS.profile_idc, 118);
        EXPECT_EQ(s.m_SPS.nal_unit_type, 15);
        EXPECT_EQ(s.m_SPS.nal_ref_idc, 3);
        EXPECT_TRUE(s.m_SPS.IsValid());
    }
    {
        const Exact unit(SubsetSps(mvc, [](RbspWriter& w) { w.U(1, 1).UE(1); }));
        H264HdrSubSetSPS s;
        ASSERT_TRUE(s.Read(unit.data(), unit.size()));
        EXPECT_EQ(s.num_views_minus1, 1u);
    }

    SpsFields svc = High();
    svc.profile_idc = 83;
    auto svcExtension = [](RbspWriter& w)
    {
        // inter_layer_deblocking 1, extended_spatial_scalability_idc 1, chroma phases, ref-layer phases,
        // four offsets, tcoeff flags, slice_header_restriction_flag
        w.U(1, 1).U(1, 2).U(1, 1).U(2, 2).U(0, 1).U(1, 2).SE(-4).SE(2).SE(8).SE(-6).U(1, 1).U(1, 1).U(1, 1);
    };
    // Writes one VUI entry: three layer ids, timing with tick 1001 and scale 60000, the NAL HRD if
    // asked for, no second HRD, and pic_struct. The low-delay flag exists only if an HRD was
    // written, so both tests of hrd must agree.
    auto entry = [](RbspWriter& w, UINT32 dependency, bool hrd)
    {
        w.U(dependency, 3).U(1, 4).U(2, 3).U(1, 1).U(1001, 32).U(60000, 32).U(1, 1);
        w.U(hrd ? 1 : 0, 1);
        if (hrd)
        {
            HrdFields h;
            h.cpb_cnt_minus1 = 33; // the SVC form reads all and keeps 32
            h.Write(w);
        }
        w.U(0, 1);
        if (hrd)
            w.U(1, 1);
        w.U(1, 1);
    };
    {
        const Exact unit(SubsetSps(svc,
                                   [&](RbspWriter& w)
                                   {
                                       svcExtension(w);
                                       w.U(1, 1).UE(19);
                                       // Dependency ids repeat after 8 because the field has 3
                                       // bits. Only the first entry carries an HRD, so the entries
                                       // behind it show whether its length was read correctly.
                                       for (UINT32 i = 0; i < 20; ++i)
                                           entry(w, i % 8, i == 0);
                                   }));
        H264HdrSubSetSPS s;
        ASSERT_TRUE(s.Read(unit.data(), unit.size()));
        EXPECT_EQ(s.inter_layer_deblocking_filter_control_present_flag, 1);
        EXPECT_EQ(s.extended_spatial_scalability_idc, 1);
        EXPECT_EQ(s.chroma_phase_x_plus1_flag, 1);
        EXPECT_EQ(s.chroma_phase_y_plus1, 2);
        EXPECT_EQ(s.seq_ref_layer_chroma_phase_y_plus1, 1);
        EXPECT_EQ(s.seq_scaled_ref_layer_left_offset, -4);
        EXPECT_EQ(s.seq_scaled_ref_layer_bottom_offset, -6);
        EXPECT_EQ(s.slice_header_restriction_flag, 1);
        EXPECT_EQ(s.svc_vui_parameters_present_flag, 1);
        EXPECT_EQ(s.vui_ext_num_entries_minus1, 19u);
        // The count keeps the coded 33, that is 34 entries, although only 32 are stored. Code that
        // walks the arrays must stop at 32 and not trust this count.
        EXPECT_EQ(s.m_VuiExt[0].m_NalHrd.cpb_cnt_minus1, 33u);
        EXPECT_EQ(s.m_VuiExt[0].m_NalHrd.bit_rate_value_minus1[31], 3124u);
        // This field lies behind all 34 entries, so it is right only if the two that are not
        // stored were read past.
        EXPECT_EQ(s.m_VuiExt[0].m_NalHrd.initial_cpb_removal_delay_length_minus1, 23);
        EXPECT_EQ(s.m_VuiExt[0].vui_ext_low_delay_hrd_flag, 1);
        EXPECT_EQ(s.m_VuiExt[1].vui_ext_dependency_id, 1);
        EXPECT_EQ(s.m_VuiExt[1].vui_ext_time_scale, 60000u);
        // Entries from the 16th on share the last slot: the 20th (dependency 19 % 8) is there.
        EXPECT_EQ(s.m_VuiExt[15].vui_ext_dependency_id, 3);
        EXPECT_EQ(s.m_VuiExt[15].vui_ext_pic_struct_present_flag, 1);
    }
    {
        // vui_ext_num_entries_minus1 above the standard's 1023, and a count the data cannot hold.
        for (UINT64 count : {1024ull, 1000ull, 0xFFFFFFFEull})
        {
            SCOPED_TRACE(count);
            // One entry is written whatever the count says. 1000 is within the limit of 1023 and
            // so has to fail for lack of data.
            const Exact unit(SubsetSps(svc,
                                       [&](RbspWriter& w)
                                       {
                                           svcExtension(w);
                                           w.U(1, 1).UE(count);
                                           entry(w, 0, false);
                                       }));
            H264HdrSubSetSPS s;
            EXPECT_FALSE(s.Read(unit.data(), unit.size()));
        }
    }
    {
        // An SVC HRD whose cpb count is 2^32 - 1: read until the data runs out, then refused.
        const Exact unit(SubsetSps(svc,
                                   [&](RbspWriter& w)
                                   {
                                       svcExtension(w);
                                       // One entry whose layer ids and timing flag are the 11 zero
                                       // bits, then an HRD with the huge count and its two 4-bit
                                       // scales. The loop below supplies 100 entries, so reading
                                       // ends with the data and not with the count.
                                       w.U(1, 1).UE(0).U(0, 11).U(1, 1).UE(0xFFFFFFFEull).U(0, 8);
                                       for (int i = 0; i < 100; ++i)
                                           w.UE(1).UE(1).U(0, 1);
                                   }));
        H264HdrSubSetSPS s;
        EXPECT_FALSE(s.Read(unit.data(), unit.size()));
    }
    {
        // The extension is well formed, but the SPS in front of it has id 40, above the limit of
        // 31; the whole unit must be refused with it.
        SpsFields bad = svc;
        bad.seq_parameter_set_id = 40;
        const Exact unit(SubsetSps(bad,
                                   [&](RbspWriter& w)
                                   {
                                       svcExtension(w);
                                       w.U(0, 1);
                                   }));
        H264HdrSubSetSPS s;
        EXPECT_FALSE(s.Read(unit.data(), unit.size()));
    }
}
} // namespace
