// Subset sequence parameter set (ITU-T H.264 7.3.2.1.3) with the SVC extension (G.7.3.2.1.4) and its VUI
// extension (G.14.1); of the MVC extension only num_views_minus1 is read.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HRDParameters.h"
#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"

namespace SPL_H264
{
// Entries of the SVC VUI extension that are kept; later entries overwrite the last one.
constexpr UINT32 kH264MaxSvcVuiEntries = 16;
// vui_ext_num_entries_minus1 runs from 0 to 1023 (G.14.2).
constexpr UINT32 kH264MaxSvcVuiEntriesMinus1 = 1023;

struct H264SVCVuiEntry
{
    BYTE vui_ext_dependency_id = 0;
    BYTE vui_ext_quality_id = 0;
    BYTE vui_ext_temporal_id = 0;
    BYTE vui_ext_timing_info_present_flag = 0;
    UINT32 vui_ext_num_units_in_tick = 0;
    UINT32 vui_ext_time_scale = 0;
    BYTE vui_ext_fixed_frame_rate_flag = 0;
    BYTE vui_ext_nal_hrd_parameters_present_flag = 0;
    H264SVCHRDParameters m_NalHrd;
    BYTE vui_ext_vcl_hrd_parameters_present_flag = 0;
    H264SVCHRDParameters m_VclHrd;
    BYTE vui_ext_low_delay_hrd_flag = 0;
    BYTE vui_ext_pic_struct_present_flag = 0;
};

class H264HdrSubSetSPS : public H264HdrNU
{
public:
    bool Read(const BYTE* data, UINT32 size) override;
    bool ReadNalUnit(const BYTE* nal, UINT32 size);

    // seq_parameter_set_data, with the NAL header fields of the subset SPS.
    H264HdrSeqParSet m_SPS;

    BYTE inter_layer_deblocking_filter_control_present_flag = 0;
    BYTE extended_spatial_scalability_idc = 0;
    BYTE chroma_phase_x_plus1_flag = 0;
    BYTE chroma_phase_y_plus1 = 0;
    BYTE seq_ref_layer_chroma_phase_x_plus1_flag = 0;
    BYTE seq_ref_layer_chroma_phase_y_plus1 = 0;
    INT32 seq_scaled_ref_layer_left_offset = 0;
    INT32 seq_scaled_ref_layer_top_offset = 0;
    INT32 seq_scaled_ref_layer_right_offset = 0;
    INT32 seq_scaled_ref_layer_bottom_offset = 0;
    BYTE seq_tcoeff_level_prediction_flag = 0;
    BYTE adaptive_tcoeff_level_prediction_flag = 0;
    BYTE slice_header_restriction_flag = 0;
    BYTE svc_vui_parameters_present_flag = 0;
    UINT32 vui_ext_num_entries_minus1 = 0;
    H264SVCVuiEntry m_VuiExt[kH264MaxSvcVuiEntries];
    UINT32 num_views_minus1 = 0;

private:
    void ReadSvcExtension(SPL::BitstreamReader& br);
    bool ReadSvcVuiExtension(SPL::BitstreamReader& br);
};
} // namespace SPL_H264
