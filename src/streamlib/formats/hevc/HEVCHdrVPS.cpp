#include "streamlib/formats/hevc/HEVCHdrVPS.h"

#include "streamlib/formats/hevc/HEVCReader.h"

namespace SPL_HEVC
{
bool ParseVPS(HEVCHdrVPS& vps, const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br(1);
    if (!OpenParameterSet(vps, data, size, kHEVCNalVPS, br))
        return false;
    vps.vps_video_parameter_set_id = static_cast<BYTE>(br.ReadBits(4));
    // vps_base_layer_internal_flag and vps_base_layer_available_flag: the library reads single-layer streams
    // whose base layer is in the stream, so both are 1 and vps_max_layers_minus1 is 0.
    if (br.ReadBits(2) != 3 || br.ReadBits(6) != 0)
        return false;
    vps.vps_max_sub_layers = static_cast<BYTE>(br.ReadBits(3) + 1);
    vps.vps_temporal_id_nesting_flag = static_cast<BYTE>(br.ReadBit());
    if (br.ReadBits(16) != 0xFFFF) // vps_reserved_0xffff_16bits
        return false;
    vps.profile_tier_level.Read(br, vps.vps_max_sub_layers);
    vps.vps_sub_layer_ordering_info_present_flag = static_cast<BYTE>(br.ReadBit());
    ReadSubLayerOrdering(br, vps.vps_sub_layer_ordering_info_present_flag, vps.vps_max_sub_layers,
                         vps.vps_max_dec_pic_buffering_minus1, vps.vps_max_num_reorder_pics,
                         vps.vps_max_latency_increase_plus1);
    vps.vps_max_layer_id = static_cast<BYTE>(br.ReadBits(6));
    const UINT32 layerSets = br.ReadUE();
    // The layer sets drive a loop of their own: a count beyond the standard's range fails the VPS.
    if (layerSets > kHEVCMaxLayerSetsMinus1)
        return false;
    vps.vps_num_layer_sets = layerSets + 1;
    // layer_id_included_flag[i][j] for j from 0 to vps_max_layer_id, for every layer set but the first.
    br.SkipBits(layerSets * (static_cast<UINT32>(vps.vps_max_layer_id) + 1));
    vps.vps_timing_info_present_flag = static_cast<BYTE>(br.ReadBit());
    vps.vps_num_units_in_tick = 0;
    vps.vps_time_scale = 0;
    vps.vps_poc_proportional_to_timing_flag = 0;
    vps.vps_num_ticks_poc_diff_one_minus1 = 0;
    vps.vps_num_hrd_parameters = 0;
    if (vps.vps_timing_info_present_flag)
    {
        vps.vps_num_units_in_tick = br.ReadBits(32);
        vps.vps_time_scale = br.ReadBits(32);
        vps.vps_poc_proportional_to_timing_flag = static_cast<BYTE>(br.ReadBit());
        if (vps.vps_poc_proportional_to_timing_flag)
            vps.vps_num_ticks_poc_diff_one_minus1 = br.ReadUE();
        vps.vps_num_hrd_parameters = br.ReadUE();
    }
    vps.m_bValid = 1;
    return true;
}
} // namespace SPL_HEVC
