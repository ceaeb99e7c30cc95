// Picture parameter set (ITU-T H.264 7.3.2.2), up to redundant_pic_cnt_present_flag.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
// pic_parameter_set_id runs from 0 to 255 (7.4.2.2).
constexpr UINT32 kH264MaxPpsId = 255;
// num_slice_groups_minus1 runs from 0 to 7 (A.2.1), slice_group_map_type from 0 to 6.
constexpr UINT32 kH264MaxSliceGroupsMinus1 = 7;
constexpr UINT32 kH264MaxSliceGroupMapType = 6;

// The fields hold the coded values, so a name ending in minus1 is one below the real count. The
// class has no Reset of its own: in a reused object, fields that the new set does not code keep
// their earlier values.
class H264HdrPictParSet : public H264HdrNU
{
public:
    bool Read(const BYTE* data, UINT32 size) override;
    // Takes a NAL unit that begins at its header byte, without a start code.
    bool ReadNalUnit(const BYTE* nal, UINT32 size);

    UINT32 pic_parameter_set_id = 0;
    UINT32 seq_parameter_set_id = 0;
    BYTE entropy_coding_mode_flag = 0;
    BYTE bottom_field_pic_order_in_frame_present_flag = 0;
    INT32 num_slice_groups_minus1 = 0;
    // This and the three fields below have meaning only when num_slice_groups_minus1 is above 0.
    BYTE slice_group_map_type = 0;
    BYTE slice_group_change_direction_flag = 0;
    UINT32 slice_group_change_rate_minus1 = 0;
    UINT32 pic_size_in_map_units_minus1 = 0;
    UINT32 num_ref_idx_l0_default_active_minus1 = 0;
    UINT32 num_ref_idx_l1_default_active_minus1 = 0;
    BYTE weighted_pred_flag = 0;
    BYTE weighted_bipred_idc = 0;
    INT32 pic_init_qp_minus26 = 0;
    INT32 pic_init_qs_minus26 = 0;
    INT32 chroma_qp_index_offset = 0;
    BYTE deblocking_filter_control_present_flag = 0;
    BYTE constrained_intra_pred_flag = 0;
    BYTE redundant_pic_cnt_present_flag = 0;

private:
    // Expects a reader already placed by OpenNalUnit.
    bool ReadBody(SPL::BitstreamReader& br);
};
} // namespace SPL_H264
