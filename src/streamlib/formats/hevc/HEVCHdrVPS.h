// Video parameter set (ITU-T H.265 7.3.2.1), up to vps_num_hrd_parameters.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"
#include "streamlib/formats/hevc/HEVCProfileTierLevel.h"

namespace SPL_HEVC
{
// vps_num_layer_sets_minus1 runs from 0 to 1023 (7.4.3.1).
constexpr UINT32 kHEVCMaxLayerSetsMinus1 = 1023;

class HEVCHdrVPS : public HEVCNalUnit
{
public:
    BYTE vps_video_parameter_set_id = 0;
    // vps_max_sub_layers_minus1 + 1, 1 to 8.
    BYTE vps_max_sub_layers = 0;
    BYTE vps_temporal_id_nesting_flag = 0;
    HEVCProfileTierLevel profile_tier_level;
    BYTE vps_sub_layer_ordering_info_present_flag = 0;
    UINT32 vps_max_dec_pic_buffering_minus1[8] = {};
    UINT32 vps_max_num_reorder_pics[8] = {};
    UINT32 vps_max_latency_increase_plus1[8] = {};
    BYTE vps_max_layer_id = 0;
    // vps_num_layer_sets_minus1 + 1.
    UINT32 vps_num_layer_sets = 0;
    BYTE vps_timing_info_present_flag = 0;
    UINT32 vps_num_units_in_tick = 0;
    UINT32 vps_time_scale = 0;
    BYTE vps_poc_proportional_to_timing_flag = 0;
    UINT32 vps_num_ticks_poc_diff_one_minus1 = 0;
    UINT32 vps_num_hrd_parameters = 0;
};

// A VPS unit that begins with its start code (nal_unit_type 32). The VPS's HRD parameters and extension are
// not read.
bool ParseVPS(HEVCHdrVPS& vps, const BYTE* data, UINT32 size);
} // namespace SPL_HEVC
