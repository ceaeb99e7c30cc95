// Sequence parameter set (ITU-T H.265 7.3.2.2) with its VUI (E.2.1) and HRD parameters (E.2.2), up to the VUI.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"
#include "streamlib/formats/hevc/HEVCProfileTierLevel.h"

namespace SPL_HEVC
{
// The limits an SPS read enforces. 7.4.3.2.1: sps_seq_parameter_set_id runs from 0 to 15,
// num_short_term_ref_pic_sets from 0 to 64, num_long_term_ref_pics_sps from 0 to 32, log2_max_pic_order_cnt_lsb
// from 4 to 16; A.4.1: a CTB is 16x16 to 64x64. The library keeps pictures of 32 to 10000 samples a side.
constexpr UINT32 kHEVCMaxSpsId = 15;
constexpr UINT32 kHEVCMinPicSize = 32;
constexpr UINT32 kHEVCMaxPicSize = 10000;
constexpr UINT32 kHEVCMaxShortTermRefPicSets = 64;
constexpr UINT32 kHEVCMaxLongTermRefPicsSps = 32;
constexpr UINT32 kHEVCMinLog2MaxPocLsb = 4;
constexpr UINT32 kHEVCMaxLog2MaxPocLsb = 16;
constexpr UINT32 kHEVCMinCtbLog2SizeY = 4;
constexpr UINT32 kHEVCMaxCtbLog2SizeY = 6;
// 7.4.8: num_negative_pics + num_positive_pics of one set is at most sps_max_dec_pic_buffering_minus1, below 16.
constexpr UINT32 kHEVCMaxDeltaPocs = 16;
// E.3.2 allows 32 CPB specifications; a stored count byte lets the reader pass over at most 256.
constexpr UINT32 kHEVCMaxCpbCntMinus1 = 255;

// Frame durations are 100-ns units.
constexpr UINT32 kHEVCDefaultTimePerFrame = 333333;

class HEVCHdrSPS : public HEVCNalUnit
{
public:
    // 100-ns units: from the VUI timing when it is usable, else 333333.
    UINT32 GetTimePerFrame() const;
    bool HasTimingInfo() const;

    BYTE sps_video_parameter_set_id = 0;
    // sps_max_sub_layers_minus1 + 1, 1 to 8.
    BYTE sps_max_sub_layers = 0;
    HEVCProfileTierLevel profile_tier_level;
    UINT32 sps_seq_parameter_set_id = 0;
    INT32 chroma_format_idc = 0;
    BYTE sps_temporal_id_nesting_flag = 0;
    BYTE separate_colour_plane_flag = 0;
    UINT32 pic_width_in_luma_samples = 0;
    UINT32 pic_height_in_luma_samples = 0;
    BYTE conformance_window_flag = 0;
    UINT32 conf_win_left_offset = 0;
    UINT32 conf_win_right_offset = 0;
    UINT32 conf_win_top_offset = 0;
    UINT32 conf_win_bottom_offset = 0;
    // bit_depth_luma_minus8 + 8 and bit_depth_chroma_minus8 + 8, 255 for anything larger.
    BYTE BitDepthY = 0;
    BYTE BitDepthC = 0;
    // log2_max_pic_order_cnt_lsb_minus4 + 4: the width of slice_pic_order_cnt_lsb, 4 to 16.
    UINT32 log2_max_pic_order_cnt_lsb = 0;
    UINT32 sps_max_dec_pic_buffering_minus1[8] = {};
    UINT32 sps_max_num_reorder_pics[8] = {};
    UINT32 sps_max_latency_increase_plus1[8] = {};
    // log2_min_luma_coding_block_size_minus3 + 3.
    UINT32 MinCbLog2SizeY = 0;
    // MinCbLog2SizeY + log2_diff_max_min_luma_coding_block_size, 4 to 6.
    UINT32 CtbLog2SizeY = 0;
    // 1 << CtbLog2SizeY, kept once for the picture width and once for its height in CTBs.
    UINT32 CtbSizeY = 0;
    UINT32 CtbSizeYHeight = 0;
    // log2_min_luma_transform_block_size_minus2 + 2, and that plus log2_diff_max_min_luma_transform_block_size.
    UINT32 Log2MinTrafoSize = 0;
    UINT32 Log2MaxTrafoSize = 0;
    UINT32 max_transform_hierarchy_depth_inter_plus1 = 0;
    UINT32 max_transform_hierarchy_depth_intra_plus1 = 0;
    BYTE scaling_list_enabled_flag = 0;
    BYTE sps_scaling_list_data_present_flag = 0;
    UINT32 num_short_term_ref_pic_sets = 0;
    BYTE vui_parameters_present_flag = 0;

    // VUI (E.2.1); what a VUI does not carry, or an SPS without VUI, reads as 0.
    BYTE aspect_ratio_info_present_flag = 0;
    BYTE aspect_ratio_idc = 0;
    UINT16 sar_width = 0;
    UINT16 sar_height = 0;
    BYTE overscan_info_present_flag = 0;
    BYTE overscan_appropriate_flag = 0;
    BYTE video_signal_type_present_flag = 0;
    BYTE video_format = 0;
    BYTE video_full_range_flag = 0;
    BYTE colour_description_present_flag = 0;
    BYTE colour_primaries = 0;
    BYTE transfer_characteristics = 0;
    BYTE matrix_coeffs = 0;
    BYTE chroma_loc_info_present_flag = 0;
    UINT32 chroma_sample_loc_type_top_field = 0;
    UINT32 chroma_sample_loc_type_bottom_field = 0;
    BYTE neutral_chroma_indication_flag = 0;
    BYTE field_seq_flag = 0;
    BYTE frame_field_info_present_flag = 0;
    BYTE default_display_window_flag = 0;
    UINT32 def_disp_win_left_offset = 0;
    UINT32 def_disp_win_right_offset = 0;
    UINT32 def_disp_win_top_offset = 0;
    UINT32 def_disp_win_bottom_offset = 0;
    BYTE vui_timing_info_present_flag = 0;
    UINT32 vui_num_units_in_tick = 0;
    UINT32 vui_time_scale = 0;
    BYTE vui_poc_proportional_to_timing_flag = 0;
    UINT32 vui_num_ticks_poc_diff_one_minus1 = 0;
    BYTE vui_hrd_parameters_present_flag = 0;

    // hrd_parameters (E.2.2) of the VUI; the CPB specifications of the sub-layers are not kept.
    BYTE nal_hrd_parameters_present_flag = 0;
    BYTE vcl_hrd_parameters_present_flag = 0;
    BYTE sub_pic_hrd_params_present_flag = 0;
    BYTE tick_divisor_minus2 = 0;
    BYTE du_cpb_removal_delay_increment_length_minus1 = 0;
    BYTE sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
    BYTE dpb_output_delay_du_length_minus1 = 0;
    BYTE bit_rate_scale = 0;
    BYTE cpb_size_scale = 0;
    BYTE cpb_size_du_scale = 0;
    BYTE initial_cpb_removal_delay_length_minus1 = 0;
    BYTE au_cpb_removal_delay_length_minus1 = 0;
    BYTE dpb_output_delay_length_minus1 = 0;
    BYTE fixed_pic_rate_general_flag[8] = {};
    BYTE fixed_pic_rate_within_cvs_flag[8] = {};
    // 0 to 2047 (E.3.2).
    UINT32 elemental_duration_in_tc_minus1[8] = {};
    BYTE low_delay_hrd_flag[8] = {};
    // As read, 255 for anything larger.
    BYTE cpb_cnt_minus1[8] = {};
};

// An SPS unit that begins with its start code (nal_unit_type 33). Reading ends after the VUI.
bool ParseSPS(HEVCHdrSPS& sps, const BYTE* data, UINT32 size);
} // namespace SPL_HEVC
