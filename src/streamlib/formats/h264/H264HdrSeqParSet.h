// Sequence parameter set (ITU-T H.264 7.3.2.1.1) with its VUI (E.1.1) and scaling lists (7.3.2.1.1.1).
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HRDParameters.h"
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
// seq_parameter_set_id runs from 0 to 31 (7.4.2.1.1).
constexpr UINT32 kH264MaxSpsId = 31;
// num_ref_frames_in_pic_order_cnt_cycle runs from 0 to 255: every entry of the cycle is kept.
constexpr UINT32 kH264MaxPocCycle = 255;
// The stored limit of log2_max_frame_num_minus4 and log2_max_pic_order_cnt_lsb_minus4 (the standard allows 12):
// frame_num and pic_order_cnt_lsb are then read with at most 32 bits.
constexpr UINT32 kH264MaxLog2Minus4 = 28;

// Frame durations are 100-ns units.
constexpr LONGLONG kH264DefaultTimePerFrame = 333333;
constexpr LONGLONG kH264PalTimePerFrame = 400000;

// A rectangle of luma samples: left and top inclusive, right and bottom exclusive.
struct H264PictureRect
{
    LONGLONG left = 0;
    LONGLONG top = 0;
    LONGLONG right = 0;
    LONGLONG bottom = 0;
    LONGLONG Width() const { return right - left; }
    LONGLONG Height() const { return bottom - top; }
};

class H264HdrSeqParSet : public H264HdrNU
{
public:
    // A unit with its start code.
    bool Read(const BYTE* data, UINT32 size) override;
    // A NAL unit without start code (its first byte is the NAL header), as in a decoder configuration record.
    bool ReadNalUnit(const BYTE* nal, UINT32 size);
    // seq_parameter_set_data from the first bit after the NAL header; also the start of a subset SPS.
    bool ReadBody(SPL::BitstreamReader& br);

    // 100-ns units: from the VUI timing when it is usable, else from the coded height (PAL sizes 400000).
    LONGLONG GetTimePerFrame() const;
    bool HasTimingInfo() const;

    // The coded frame in luma samples: (pic_width_in_mbs_minus1 + 1) x 16 wide, (pic_height_in_map_units_minus1
    // + 1) x 16 high, twice that when frame_mbs_only_flag is 0 (7.4.2.1.1).
    LONGLONG GetCodedWidth() const;
    LONGLONG GetCodedHeight() const;
    // The coded frame less the frame cropping offsets, which count CropUnitX and CropUnitY samples (7.4.2.1.1);
    // the whole coded frame without frame_cropping_flag.
    H264PictureRect GetPictureRect() const;

    // The VUI's HRD flags, as 0 when the SPS has no VUI (E.2.1: the flags are then inferred 0).
    bool HasNalHrd() const { return vui_parameters_present_flag && nal_hrd_parameters_present_flag; }
    bool HasVclHrd() const { return vui_parameters_present_flag && vcl_hrd_parameters_present_flag; }
    bool HasPicStruct() const { return vui_parameters_present_flag && pic_struct_present_flag; }

    BYTE profile_idc = 0;
    // The whole byte of constraint flags and reserved_zero_2bits.
    BYTE m_bConstraintByte = 0;
    BYTE constraint_set0_flag = 0;
    BYTE constraint_set1_flag = 0;
    BYTE constraint_set2_flag = 0;
    BYTE constraint_set3_flag = 0;
    BYTE constraint_set4_flag = 0;
    BYTE constraint_set5_flag = 0;
    BYTE reserved_zero_2bits = 0;
    BYTE level_idc = 0;
    UINT32 seq_parameter_set_id = 0;
    UINT32 log2_max_frame_num_minus4 = 0;
    BYTE pic_order_cnt_type = 0;
    UINT32 log2_max_pic_order_cnt_lsb_minus4 = 0;
    BYTE delta_pic_order_always_zero_flag = 0;
    INT32 offset_for_non_ref_pic = 0;
    INT32 offset_for_top_to_bottom_field = 0;
    UINT32 num_ref_frames_in_pic_order_cnt_cycle = 0;
    INT32 offset_for_ref_frame[kH264MaxPocCycle] = {};
    UINT32 max_num_ref_frames = 0;
    BYTE gaps_in_frame_num_value_allowed_flag = 0;
    UINT32 pic_width_in_mbs_minus1 = 0;
    UINT32 pic_height_in_map_units_minus1 = 0;
    BYTE frame_mbs_only_flag = 0;
    BYTE mb_adaptive_frame_field_flag = 0;
    BYTE direct_8x8_inference_flag = 0;
    BYTE frame_cropping_flag = 0;
    UINT32 frame_crop_left_offset = 0;
    UINT32 frame_crop_right_offset = 0;
    UINT32 frame_crop_top_offset = 0;
    UINT32 frame_crop_bottom_offset = 0;
    BYTE vui_parameters_present_flag = 0;
    INT32 chroma_format_idc = 1;
    UINT32 bit_depth_luma_minus8 = 0;
    UINT32 bit_depth_chroma_minus8 = 0;
    BYTE qpprime_y_zero_transform_bypass_flag = 0;
    BYTE separate_colour_plane_flag = 0;
    BYTE seq_scaling_matrix_present_flag = 0;
    BYTE seq_scaling_list_present_flag[12] = {};
    // Lists by position (column x size + row), not in scan order.
    INT16 m_ScalingList4x4[6][16] = {};
    // All six 8x8 lists that chroma_format_idc 3 signals (lists 6 to 11).
    INT16 m_ScalingList8x8[6][64] = {};
    // Per list: 1 for useDefaultScalingMatrixFlag, 0 otherwise, 0xFF when the list was cut by the end of data.
    BYTE m_bUseDefaultScalingMatrix[12] = {};

    BYTE aspect_ratio_info_present_flag = 0;
    UINT32 aspect_ratio_idc = 0;
    UINT32 sar_width = 0;
    UINT32 sar_height = 0;
    BYTE overscan_info_present_flag = 0;
    BYTE overscan_appropriate_flag = 0;
    BYTE video_signal_type_present_flag = 0;
    UINT32 video_format = 0;
    BYTE video_full_range_flag = 0;
    BYTE colour_description_present_flag = 0;
    UINT32 colour_primaries = 0;
    UINT32 transfer_characteristics = 0;
    UINT32 matrix_coefficients = 0;
    BYTE chroma_loc_info_present_flag = 0;
    UINT32 chroma_sample_loc_type_top_field = 0;
    UINT32 chroma_sample_loc_type_bottom_field = 0;
    BYTE timing_info_present_flag = 0;
    UINT32 num_units_in_tick = 0;
    UINT32 time_scale = 0;
    BYTE fixed_frame_rate_flag = 0;
    BYTE nal_hrd_parameters_present_flag = 0;
    BYTE vcl_hrd_parameters_present_flag = 0;
    BYTE low_delay_hrd_flag = 0;
    BYTE pic_struct_present_flag = 0;
    BYTE bitstream_restriction_flag = 0;
    BYTE motion_vectors_over_pic_boundaries_flag = 0;
    UINT32 max_bytes_per_pic_denom = 0;
    UINT32 max_bits_per_mb_denom = 0;
    UINT32 log2_max_mv_length_horizontal = 0;
    UINT32 log2_max_mv_length_vertical = 0;
    UINT32 max_num_reorder_frames = 0;
    UINT32 max_dec_frame_buffering = 0;

    H264HRDParameters m_NalHrd;
    H264HRDParameters m_VclHrd;

    BYTE ChromaArrayType = 0;

private:
    void ReadVui(SPL::BitstreamReader& br);
};
} // namespace SPL_H264
