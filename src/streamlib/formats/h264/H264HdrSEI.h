// Supplemental enhancement information (ITU-T H.264 7.3.2.3, Annexes D, G and H): the messages this library uses.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HRDParameters.h"
#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"

namespace SPL_H264
{
// Payload types below this one are known to the payload-type set.
constexpr UINT32 kH264SeiTypeCount = 46;

struct H264SEIClockTimestamp
{
    BYTE clock_timestamp_flag = 0;
    BYTE ct_type = 0;
    BYTE nuit_field_based_flag = 0;
    BYTE counting_type = 0;
    BYTE full_timestamp_flag = 0;
    BYTE discontinuity_flag = 0;
    BYTE cnt_dropped_flag = 0;
    BYTE n_frames = 0;
    BYTE seconds_flag = 0;
    BYTE seconds_value = 0;
    BYTE minutes_flag = 0;
    BYTE minutes_value = 0;
    BYTE hours_flag = 0;
    BYTE hours_value = 0;
    UINT32 time_offset = 0;
};

// payload type 1
struct H264SEIPicTiming
{
    BYTE m_bValid = 0;
    BYTE pic_struct_present_flag = 0;
    UINT32 cpb_removal_delay = 0;
    UINT32 dpb_output_delay = 0;
    // -1 before a message is read.
    INT32 pic_struct = -1;
    INT32 NumClockTS = 0;
    // Frames that the picture lasts (Table D-1): 1.5 for a repeated field, 2 or 3 for frame doubling or tripling.
    float m_fFrameCountFactor = 1.0f;
    H264SEIClockTimestamp m_ClockTS[3];
};

// payload type 0
struct H264SEIBufferingPeriod
{
    BYTE m_bValid = 0;
    UINT32 seq_parameter_set_id = 0;
    INT32 m_iNalCount = 0;
    UINT32 nal_initial_cpb_removal_delay[kH264MaxCpbCount] = {};
    UINT32 nal_initial_cpb_removal_delay_offset[kH264MaxCpbCount] = {};
    INT32 m_iVclCount = 0;
    UINT32 vcl_initial_cpb_removal_delay[kH264MaxCpbCount] = {};
    UINT32 vcl_initial_cpb_removal_delay_offset[kH264MaxCpbCount] = {};
};

// payload type 2
struct H264SEIPanScanRect
{
    BYTE m_bValid = 0;
    UINT32 pan_scan_rect_id = 0;
    BYTE pan_scan_rect_cancel_flag = 0;
    UINT32 pan_scan_cnt_minus1 = 0;
    INT32 pan_scan_rect_left_offset[3] = {};
    INT32 pan_scan_rect_right_offset[3] = {};
    INT32 pan_scan_rect_top_offset[3] = {};
    INT32 pan_scan_rect_bottom_offset[3] = {};
    UINT32 pan_scan_rect_repetition_period = 0;
};

// payload type 4
struct H264SEIUserDataRegistered
{
    BYTE itu_t_t35_country_code = 0;
    BYTE itu_t_t35_country_code_extension_byte = 0;
    BYTE m_bLastPayloadByte = 0;
};

// payload type 5
struct H264SEIUserDataUnregistered
{
    BYTE uuid_iso_iec_11578[16] = {};
};

// payload type 6
struct H264SEIRecoveryPoint
{
    UINT32 recovery_frame_cnt = 0;
    BYTE exact_match_flag = 0;
    BYTE broken_link_flag = 0;
    BYTE changing_slice_group_idc = 0;
};

// payload type 9
struct H264SEISceneInfo
{
    BYTE scene_info_present_flag = 0;
    UINT32 scene_id = 0;
    UINT32 scene_transition_type = 0;
    UINT32 second_scene_id = 0;
};

// Payload type 24 (Annex G scalability_info), one layer. Of the lists indexed by j only the last value read is kept.
struct H264SEIScalabilityLayer
{
    BYTE layer_id = 0;
    BYTE priority_id = 0;
    BYTE discardable_flag = 0;
    BYTE dependency_id = 0;
    BYTE quality_id = 0;
    BYTE temporal_id = 0;
    BYTE sub_pic_layer_flag = 0;
    BYTE sub_region_layer_flag = 0;
    BYTE iroi_division_info_present_flag = 0;
    BYTE profile_level_info_present_flag = 0;
    BYTE bitrate_info_present_flag = 0;
    BYTE frm_rate_info_present_flag = 0;
    BYTE frm_size_info_present_flag = 0;
    BYTE layer_dependency_info_present_flag = 0;
    BYTE parameter_sets_info_present_flag = 0;
    BYTE bitstream_restriction_info_present_flag = 0;
    BYTE exact_inter_layer_pred_flag = 0;
    BYTE exact_sample_value_match_flag = 0;
    BYTE layer_conversion_flag = 0;
    BYTE layer_output_flag = 0;
    UINT32 layer_profile_level_idc = 0;
    UINT32 avg_bitrate = 0;
    UINT32 max_bitrate_layer = 0;
    UINT32 max_bitrate_layer_representation = 0;
    UINT32 max_bitrate_calc_window = 0;
    BYTE constant_frm_rate_idc = 0;
    UINT32 avg_frm_rate = 0;
    UINT32 frm_width_in_mbs_minus1 = 0;
    UINT32 frm_height_in_mbs_minus1 = 0;
    UINT32 base_region_layer_id = 0;
    BYTE dynamic_rect_flag = 0;
    UINT32 horizontal_offset = 0;
    UINT32 vertical_offset = 0;
    UINT32 region_width = 0;
    UINT32 region_height = 0;
    UINT32 roi_id = 0;
    BYTE iroi_grid_flag = 0;
    UINT32 grid_width_in_mbs_minus1 = 0;
    UINT32 grid_height_in_mbs_minus1 = 0;
    UINT32 num_rois_minus1 = 0;
    UINT32 first_mb_in_roi = 0;
    UINT32 roi_width_in_mbs_minus1 = 0;
    UINT32 roi_height_in_mbs_minus1 = 0;
    UINT32 num_directly_dependent_layers = 0;
    UINT32 directly_dependent_layer_id_delta_minus1 = 0;
    UINT32 layer_dependency_info_src_layer_id_delta = 0;
    UINT32 num_seq_parameter_sets = 0;
    UINT32 seq_parameter_set_id_delta = 0;
    UINT32 num_subset_seq_parameter_sets = 0;
    UINT32 subset_seq_parameter_set_id_delta = 0;
    UINT32 num_pic_parameter_sets_minus1 = 0;
    UINT32 pic_parameter_set_id_delta = 0;
    UINT32 parameter_sets_info_src_layer_id_delta = 0;
    BYTE motion_vectors_over_pic_boundaries_flag = 0;
    UINT32 max_bytes_per_pic_denom = 0;
    UINT32 max_bits_per_mb_denom = 0;
    UINT32 log2_max_mv_length_horizontal = 0;
    UINT32 log2_max_mv_length_vertical = 0;
    UINT32 max_num_reorder_frames = 0;
    UINT32 max_dec_frame_buffering = 0;
    UINT32 conversion_type_idc = 0;
    BYTE rewriting_info_flag = 0;
    UINT32 rewriting_profile_level_idc = 0;
    UINT32 rewriting_avg_bitrate = 0;
    UINT32 rewriting_max_bitrate = 0;
};

constexpr UINT32 kH264MaxScalabilityLayers = 32;

struct H264SEIScalabilityInfo
{
    BYTE temporal_id_nesting_flag = 0;
    BYTE priority_layer_info_present_flag = 0;
    BYTE priority_id_setting_flag = 0;
    INT32 num_layers_minus1 = 0;
    H264SEIScalabilityLayer m_Layers[kH264MaxScalabilityLayers];
};

constexpr UINT32 kH264MaxQualityLayerEntries = 8;

class H264HdrSEI : public H264HdrNU
{
public:
    void Reset() override
    {
        H264HdrNU::Reset();
        m_qwPayloadTypes = 0;
    }
    // Messages need the SPS.
    bool Read(const BYTE*, UINT32) override { return false; }
    bool Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet& sps);
    // A NAL unit without start code (its first byte is the NAL header, nal_unit_type 6), as length-prefixed
    // input carries it.
    bool ReadNalUnit(const BYTE* nal, UINT32 size, const H264HdrSeqParSet& sps);
    // The messages of an SEI whose NAL header byte is already passed: rbsp is the byte after it. Answers, and
    // sets the valid flag to, whether a known message was met.
    bool ReadMessages(const BYTE* rbsp, UINT32 size, const H264HdrSeqParSet& sps);

    // Bit (type mod 64) of the payload-type set.
    bool HasPayloadType(UINT32 type) const { return ((m_qwPayloadTypes >> (type % 64)) & 1) != 0; }

    H264SEIPicTiming m_PicTiming;
    H264SEIBufferingPeriod m_BufferingPeriod;
    H264SEIPanScanRect m_PanScanRect;
    H264SEIUserDataRegistered m_UserDataRegistered;
    H264SEIUserDataUnregistered m_UserDataUnregistered;
    H264SEIRecoveryPoint m_RecoveryPoint;
    H264SEISceneInfo m_SceneInfo;
    H264SEIScalabilityInfo m_ScalabilityInfo;
    // payload type 25, sub_pic_scalable_layer
    UINT32 m_dwSubPicLayerId = 0;
    // payload type 29, layer_dependency_change: whether layer_id is below 2048, and layer_id
    BYTE m_bLayerDependencyChangeIdValid = 0;
    UINT32 m_dwLayerDependencyChangeLayerId = 0;
    // payload type 32, quality_layer_integrity_check
    UINT32 num_info_entries_minus1 = 0;
    BYTE entry_dependency_id[kH264MaxQualityLayerEntries] = {};
    UINT32 quality_layer_crc[kH264MaxQualityLayerEntries] = {};
    // payload type 36, parallel_decoding_info
    UINT32 m_dwParallelDecodingSpsId = 0;
    // payload type 43, operation_points_not_present
    UINT32 num_operation_points = 0;

    // Bit t set when a message of payload type t (below 46) was met by the last read.
    UINT64 m_qwPayloadTypes = 0;

private:
    void ReadMessage(UINT32 type, const BYTE* payload, UINT32 span, UINT32 payloadSize, const H264HdrSeqParSet& sps);
    void ReadBufferingPeriod(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps);
    void ReadPicTiming(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps);
    void ReadScalabilityInfo(SPL::BitstreamReader& br);
};
} // namespace SPL_H264
