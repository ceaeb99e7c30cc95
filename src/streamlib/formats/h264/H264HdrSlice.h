// Slice header (ITU-T H.264 7.3.3) as far as it identifies the picture and its reference counts.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"

namespace SPL_H264
{
class H264HdrSlice : public H264HdrNU
{
public:
    // A slice needs its parameter sets.
    bool Read(const BYTE*, UINT32) override { return false; }
    bool Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);
    bool ReadNalUnit(const BYTE* nal, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);

    // first_mb_in_slice, slice_type and pic_parameter_set_id only: enough to find the PPS.
    bool ReadFirstFields(const BYTE* data, UINT32 size);
    bool ReadFirstFieldsNalUnit(const BYTE* nal, UINT32 size);

    // A start code and nal_unit_type 1 or 5 in the size bytes at data.
    static bool IsSliceUnit(const BYTE* data, UINT32 size);

    bool IsIDR() const { return nal_unit_type == 5; }
    bool IsISlice() const { return slice_type == 2 || slice_type == 4 || slice_type == 7 || slice_type == 9; }
    bool IsPSlice() const { return slice_type == 0 || slice_type == 3 || slice_type == 5 || slice_type == 8; }
    bool IsBSlice() const { return slice_type == 1 || slice_type == 6; }
    bool IsIDROrISlice() const { return IsIDR() || IsISlice(); }

    UINT32 first_mb_in_slice = 0;
    BYTE slice_type = 0;
    UINT32 pic_parameter_set_id = 0;
    BYTE colour_plane_id = 0;
    UINT32 frame_num = 0;
    BYTE field_pic_flag = 0;
    BYTE bottom_field_flag = 0;
    UINT32 idr_pic_id = 0;
    UINT32 pic_order_cnt_lsb = 0;
    INT32 delta_pic_order_cnt_bottom = 0;
    INT32 delta_pic_order_cnt[2] = {};
    UINT32 redundant_pic_cnt = 0;
    BYTE direct_spatial_mv_pred_flag = 0;
    BYTE num_ref_idx_active_override_flag = 0;
    UINT32 num_ref_idx_l0_active_minus1 = 0;
    UINT32 num_ref_idx_l1_active_minus1 = 0;

    // What the picture order count needs of the SPS, so that a slice record stands alone.
    UINT32 log2_max_pic_order_cnt_lsb_minus4 = 0;
    UINT32 log2_max_frame_num_minus4 = 0;
    UINT32 pic_order_cnt_type = 0;
    UINT32 num_ref_frames_in_pic_order_cnt_cycle = 0;
    INT32 offset_for_ref_frame[kH264MaxPocCycle] = {};
    INT32 offset_for_non_ref_pic = 0;
    INT32 offset_for_top_to_bottom_field = 0;
    BYTE gaps_in_frame_num_value_allowed_flag = 0;
    // Copied only by the slice-extension read.
    BYTE bottom_field_pic_order_in_frame_present_flag = 0;
    BYTE delta_pic_order_always_zero_flag = 0;
    // The SPS's frame duration, 100-ns units.
    INT32 m_iTimePerFrame = 0;

protected:
    friend class H264HdrSliceExt;
    void CopySps(const H264HdrSeqParSet& sps);
    // first_mb_in_slice and slice_type; pic_parameter_set_id is refused beyond the standard's range.
    bool ReadFirst(SPL::BitstreamReader& br, bool boundSliceType);
    // frame_num and the field flags.
    void ReadFrameNum(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps);
    // pic_order_cnt_lsb and the deltas, by the copied pic_order_cnt_type.
    void ReadPocFields(SPL::BitstreamReader& br, BYTE bottomFieldPicOrder, BYTE deltaAlwaysZero);

private:
    // Reset and the NAL header of a slice (type 1 or 5, forbidden bit 0); rbsp is the byte after it.
    bool OpenUnit(const BYTE* data, UINT32 size, const BYTE*& rbsp, UINT32& rbspSize);
    bool OpenNalUnit(const BYTE* nal, UINT32 size, const BYTE*& rbsp, UINT32& rbspSize);
    bool ReadBody(const BYTE* rbsp, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);
    bool ReadFirstFieldsBody(const BYTE* rbsp, UINT32 size);
};
} // namespace SPL_H264
