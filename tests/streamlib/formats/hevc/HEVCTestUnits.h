// Crafted HEVC parameter sets: the fields of the syntax, with values that make a small valid set by default.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"
#include "streamlib/formats/NalTestUnits.h"

namespace hevc_test
{
using nal_test::Bytes;
using nal_test::Exact;
using nal_test::RbspWriter;

// The two NAL header bytes (7.3.1.2) before the escaped RBSP.
Bytes MakeNal(UINT32 nalUnitType, const Bytes& rbsp, int startCode = 4, UINT32 layerId = 0, UINT32 temporalIdPlus1 = 1);

struct PtlFields
{
    UINT32 general_profile_space = 0;
    UINT32 general_tier_flag = 0;
    UINT32 general_profile_idc = 1;
    UINT32 general_profile_compatibility_flags = 0x60000000;
    // progressive_source, interlaced_source, non_packed_constraint, frame_only_constraint, then 4 zero bits.
    BYTE constraints = 0x90;
    UINT32 general_level_idc = 93;
    // Per sub-layer below the highest: sub_layer_profile_present_flag, sub_layer_level_present_flag.
    std::vector<std::pair<BYTE, BYTE>> sub_layers;
    UINT32 reserved_zero_2bits = 0;
    void Write(RbspWriter& w, UINT32 maxSubLayersMinus1) const;
};

struct OrderingFields
{
    UINT64 max_dec_pic_buffering_minus1 = 4;
    UINT64 max_num_reorder_pics = 2;
    UINT64 max_latency_increase_plus1 = 5;
};

struct VpsFields
{
    UINT32 vps_video_parameter_set_id = 0;
    UINT32 base_layer_flags = 3;
    UINT32 vps_max_layers_minus1 = 0;
    UINT32 vps_max_sub_layers_minus1 = 0;
    UINT32 vps_temporal_id_nesting_flag = 1;
    UINT32 reserved_0xffff = 0xFFFF;
    PtlFields ptl;
    UINT32 ordering_info_present = 1;
    // One entry per coded sub-layer (all of them with the flag, else the highest only).
    std::vector<OrderingFields> ordering = std::vector<OrderingFields>(1);
    UINT32 vps_max_layer_id = 0;
    UINT64 vps_num_layer_sets_minus1 = 0;
    bool timing = false;
    UINT32 vps_num_units_in_tick = 1001;
    UINT32 vps_time_scale = 30000;
    UINT32 vps_poc_proportional_to_timing_flag = 0;
    UINT64 vps_num_ticks_poc_diff_one_minus1 = 0;
    UINT64 vps_num_hrd_parameters = 0;
};

// One st_ref_pic_set: coded pictures, or with prediction one (used_by_curr_pic_flag, use_delta_flag) pair per
// picture of the set before it plus one.
struct RpsFields
{
    bool predict = false;
    UINT64 num_negative_pics = 1;
    UINT64 num_positive_pics = 0;
    std::vector<std::pair<BYTE, BYTE>> flags;
};

struct SubLayerHrdFields
{
    UINT32 fixed_pic_rate_general_flag = 1;
    UINT32 fixed_pic_rate_within_cvs_flag = 1;
    UINT64 elemental_duration_in_tc_minus1 = 0;
    UINT32 low_delay_hrd_flag = 0;
    UINT64 cpb_cnt_minus1 = 0;
    // Entries written: cpb_cnt_minus1 + 1 unless set.
    UINT64 entries = ~0ull;
};

struct HrdFields
{
    UINT32 nal = 1;
    UINT32 vcl = 0;
    UINT32 sub_pic_hrd_params_present_flag = 0;
    UINT32 tick_divisor_minus2 = 98;
    UINT32 du_cpb_removal_delay_increment_length_minus1 = 11;
    UINT32 sub_pic_cpb_params_in_pic_timing_sei_flag = 1;
    UINT32 dpb_output_delay_du_length_minus1 = 13;
    UINT32 bit_rate_scale = 1;
    UINT32 cpb_size_scale = 2;
    UINT32 cpb_size_du_scale = 3;
    UINT32 initial_cpb_removal_delay_length_minus1 = 19;
    UINT32 au_cpb_removal_delay_length_minus1 = 8;
    UINT32 dpb_output_delay_length_minus1 = 6;
    // One per sub-layer.
    std::vector<SubLayerHrdFields> sub_layers = std::vector<SubLayerHrdFields>(1);
};

struct VuiFields
{
    UINT32 aspect_ratio_idc = 1; // written with aspect_ratio_info_present_flag; none when 0
    UINT32 sar_width = 0;
    UINT32 sar_height = 0;
    bool overscan = false;
    UINT32 overscan_appropriate_flag = 0;
    bool video_signal = true;
    UINT32 video_format = 5;
    UINT32 video_full_range_flag = 0;
    bool colour = false;
    UINT32 colour_primaries = 1;
    UINT32 transfer_characteristics = 1;
    UINT32 matrix_coeffs = 1;
    bool chroma_loc = false;
    UINT64 chroma_sample_loc_type_top_field = 0;
    UINT64 chroma_sample_loc_type_bottom_field = 0;
    UINT32 neutral_chroma_indication_flag = 0;
    UINT32 field_seq_flag = 0;
    UINT32 frame_field_info_present_flag = 0;
    bool default_display_window = false;
    UINT64 def_disp_win_offsets[4] = {0, 0, 0, 0};
    bool timing = true;
    UINT32 vui_num_units_in_tick = 1;
    UINT32 vui_time_scale = 25;
    UINT32 vui_poc_proportional_to_timing_flag = 0;
    UINT64 vui_num_ticks_poc_diff_one_minus1 = 0;
    bool hrd = false;
    HrdFields hrd_parameters;
};

struct SpsFields
{
    UINT32 sps_video_parameter_set_id = 0;
    UINT32 sps_max_sub_layers_minus1 = 0;
    UINT32 sps_temporal_id_nesting_flag = 1;
    PtlFields ptl;
    UINT64 sps_seq_parameter_set_id = 0;
    UINT64 chroma_format_idc = 1;
    UINT32 separate_colour_plane_flag = 0;
    UINT64 pic_width_in_luma_samples = 320;
    UINT64 pic_height_in_luma_samples = 240;
    bool conformance_window = false;
    UINT64 conf_win_offsets[4] = {0, 0, 0, 0};
    UINT64 bit_depth_luma_minus8 = 0;
    UINT64 bit_depth_chroma_minus8 = 0;
    UINT64 log2_max_pic_order_cnt_lsb_minus4 = 4;
    UINT32 ordering_info_present = 1;
    std::vector<OrderingFields> ordering = std::vector<OrderingFields>(1);
    UINT64 log2_min_luma_coding_block_size_minus3 = 0;
    UINT64 log2_diff_max_min_luma_coding_block_size = 3;
    UINT64 log2_min_luma_transform_block_size_minus2 = 0;
    UINT64 log2_diff_max_min_luma_transform_block_size = 3;
    UINT64 max_transform_hierarchy_depth_inter = 0;
    UINT64 max_transform_hierarchy_depth_intra = 0;
    UINT32 scaling_list_enabled_flag = 0;
    // Coded lists: every matrix by prediction mode 1 with deltas; else all by reference.
    bool scaling_list_data = false;
    bool scaling_list_coded = true;
    bool pcm = false;
    // Written as num_short_term_ref_pic_sets unless set; then the sets given.
    UINT64 num_short_term_ref_pic_sets = ~0ull;
    std::vector<RpsFields> rps;
    bool long_term = false;
    UINT64 num_long_term_ref_pics_sps = 0;
    bool vui = true;
    VuiFields vui_parameters;
    // Bytes dropped from the end of the RBSP (trailing bits included).
    size_t cut = 0;
};

struct PpsFields
{
    UINT64 pps_pic_parameter_set_id = 0;
    UINT64 pps_seq_parameter_set_id = 0;
    UINT32 dependent_slice_segments_enabled_flag = 0;
    UINT32 output_flag_present_flag = 0;
    UINT32 num_extra_slice_header_bits = 0;
    UINT32 sign_data_hiding_enabled_flag = 1;
    UINT32 cabac_init_present_flag = 0;
};

// A slice segment header written field by field: the widths the reader derives from its SPS are given here, so
// that a test can write what a different SPS would make it read.
struct SliceFields
{
    UINT32 nal_unit_type = 1;
    UINT32 first_slice_segment_in_pic_flag = 1;
    // Written for the IRAP types.
    UINT32 no_output_of_prior_pics_flag = 0;
    UINT64 slice_pic_parameter_set_id = 0;
    // Written when not negative (the PPS enables dependent segments and this is not the first).
    int dependent_slice_segment_flag = -1;
    // Written when first_slice_segment_in_pic_flag is 0.
    BYTE address_bits = 5;
    UINT64 slice_segment_address = 0;
    BYTE extra_bits = 0;
    UINT64 slice_type = 1;
    // Written when not negative.
    int pic_output_flag = -1;
    int colour_plane_id = -1;
    // Written when lsb_bits is not 0.
    BYTE lsb_bits = 8;
    UINT64 slice_pic_order_cnt_lsb = 0;
};

// One sei_message: payloadType and the payload's RBSP bytes; payloadSize is their count unless set.
struct SeiMessageFields
{
    UINT64 payloadType = 0;
    Bytes payload;
    UINT64 payloadSize = ~0ull;
};

// The titles trace_headers gives HEVC NAL units (the others are those of SEI messages).
bool IsTraceUnitTitle(const std::string& title);

Bytes Vps(const VpsFields& v, int startCode = 4);
Bytes Sps(const SpsFields& s, int startCode = 4);
Bytes Pps(const PpsFields& p, int startCode = 4);
// The header, then slice data bytes, so that the unit is longer than a parser's minimum tail.
Bytes Slice(const SliceFields& s, int startCode = 4);
// The messages with their 0xFF runs, then rbsp_trailing_bits.
Bytes Sei(const std::vector<SeiMessageFields>& messages, UINT32 nalUnitType = 39, int startCode = 4);
Bytes Aud(int startCode = 4);
} // namespace hevc_test
