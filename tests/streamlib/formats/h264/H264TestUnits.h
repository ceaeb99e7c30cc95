// Test-side H.264 helpers: a NAL unit splitter for real streams and a builder of crafted units.
#pragma once

#include <vector>

#include "platform/Types.h"
#include "streamlib/formats/NalTestUnits.h"

namespace h264_test
{
using nal_test::Bytes;
using nal_test::Escape;
using nal_test::Exact;
using nal_test::NalUnit;
using nal_test::RbspWriter;

inline std::vector<NalUnit> SplitNalUnits(const Bytes& stream)
{
    return nal_test::SplitNalUnits(stream, nal_test::NalSyntax::H264);
}

// A NAL unit: start code (3 or 4 bytes, or none with 0), the header byte, and the RBSP with emulation
// prevention inserted (ITU-T H.264 7.4.1).
Bytes MakeNal(BYTE nalRefIdc, BYTE nalUnitType, const Bytes& rbsp, int startCode = 4);
} // namespace h264_test

namespace h264_test
{
// Crafted parameter sets: the fields of the syntax with values that make a small valid set by default.
struct HrdFields
{
    UINT64 cpb_cnt_minus1 = 0;
    UINT32 bit_rate_value_minus1 = 3124;
    UINT32 cpb_size_value_minus1 = 3124;
    UINT32 initial_cpb_removal_delay_length_minus1 = 23;
    UINT32 cpb_removal_delay_length_minus1 = 9;
    UINT32 dpb_output_delay_length_minus1 = 6;
    UINT32 time_offset_length = 0;
    void Write(RbspWriter& w) const;
};

struct SpsFields
{
    BYTE profile_idc = 66;
    BYTE constraints = 0xC0;
    BYTE level_idc = 30;
    UINT64 seq_parameter_set_id = 0;
    UINT64 chroma_format_idc = 1;
    BYTE separate_colour_plane_flag = 0;
    bool scaling_matrix = false;
    // Per list: absent when empty, else the delta_scale values written.
    std::vector<std::vector<INT64>> scaling_lists;
    UINT64 log2_max_frame_num_minus4 = 0;
    UINT64 pic_order_cnt_type = 0;
    UINT64 log2_max_pic_order_cnt_lsb_minus4 = 2;
    BYTE delta_pic_order_always_zero_flag = 0;
    INT64 offset_for_non_ref_pic = 0;
    INT64 offset_for_top_to_bottom_field = 0;
    UINT64 num_ref_frames_in_pic_order_cnt_cycle = 0; // written; cycle gives the offsets (may be fewer)
    std::vector<INT64> cycle;
    UINT64 max_num_ref_frames = 1;
    BYTE gaps_in_frame_num_value_allowed_flag = 0;
    UINT64 pic_width_in_mbs_minus1 = 19;
    UINT64 pic_height_in_map_units_minus1 = 14;
    BYTE frame_mbs_only_flag = 1;
    BYTE mb_adaptive_frame_field_flag = 0;
    BYTE frame_cropping_flag = 0;
    UINT64 frame_crop_left_offset = 0;
    UINT64 frame_crop_right_offset = 0;
    UINT64 frame_crop_top_offset = 0;
    UINT64 frame_crop_bottom_offset = 0;
    bool vui = false;
    bool timing = false;
    UINT32 num_units_in_tick = 1;
    UINT32 time_scale = 50;
    bool nal_hrd = false;
    HrdFields hrd;
    BYTE pic_struct_present_flag = 0;
    bool bitstream_restriction = true;
    // Bytes dropped from the end of the RBSP (trailing bits included).
    size_t cut = 0;
};

struct PpsFields
{
    UINT64 pic_parameter_set_id = 0;
    UINT64 seq_parameter_set_id = 0;
    BYTE entropy_coding_mode_flag = 0;
    BYTE bottom_field_pic_order_in_frame_present_flag = 0;
    UINT64 num_slice_groups_minus1 = 0;
    UINT64 slice_group_map_type = 0;
    UINT64 pic_size_in_map_units_minus1 = 0;
    UINT64 num_ref_idx_l0_default_active_minus1 = 2;
    UINT64 num_ref_idx_l1_default_active_minus1 = 0;
    BYTE weighted_pred_flag = 0;
    BYTE weighted_bipred_idc = 0;
    INT64 pic_init_qp_minus26 = -3;
    INT64 pic_init_qs_minus26 = 0;
    INT64 chroma_qp_index_offset = -2;
    BYTE redundant_pic_cnt_present_flag = 0;
};

// A slice header as far as the library reads it, for the SPS and PPS fieldSets it is coded against.
struct SliceFields
{
    BYTE nal_ref_idc = 2;
    BYTE nal_unit_type = 1;
    UINT64 first_mb_in_slice = 0;
    UINT64 slice_type = 5;
    UINT64 pic_parameter_set_id = 0;
    UINT32 colour_plane_id = 0;
    UINT32 frame_num = 0;
    BYTE field_pic_flag = 0;
    BYTE bottom_field_flag = 0;
    UINT64 idr_pic_id = 0;
    UINT32 pic_order_cnt_lsb = 0;
    INT64 delta_pic_order_cnt_bottom = 0;
    INT64 delta_pic_order_cnt[2] = {0, 0};
    UINT64 redundant_pic_cnt = 0;
    BYTE num_ref_idx_active_override_flag = 0;
    UINT64 num_ref_idx_l0_active_minus1 = 0;
    UINT64 num_ref_idx_l1_active_minus1 = 0;
};

Bytes SpsRbsp(const SpsFields& s);
Bytes Sps(const SpsFields& s, int startCode = 4);
Bytes Pps(const PpsFields& p);
Bytes Slice(const SliceFields& s, const SpsFields& sps, const PpsFields& pps);
} // namespace h264_test
