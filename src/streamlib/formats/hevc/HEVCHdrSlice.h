// Slice segment header (ITU-T H.265 7.3.6.1) as far as it places the segment and its picture.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"

namespace SPL_HEVC
{
// Table 7-1: the IDR types, whose slices carry no slice_pic_order_cnt_lsb.
constexpr UINT32 kHEVCNalIDRWithRADL = 19;
constexpr UINT32 kHEVCNalIDRNoLP = 20;

class HEVCHdrSlice : public HEVCNalUnit
{
public:
    // A slice segment unit with its start code, read with the parameter sets it refers to. Reading stops after
    // slice_pic_order_cnt_lsb. A dependent segment carries neither slice_type nor the picture order count:
    // those fields keep what the independent segment before it left in the record.
    bool Read(const BYTE* data, UINT32 size, const HEVCHdrSPS& sps, const HEVCHdrPPS& pps);
    // first_slice_segment_in_pic_flag and slice_pic_parameter_set_id only: enough to find the parameter sets.
    // True for a slice segment unit whose id lies within the PPS range; the record is not valid after it.
    bool ReadFirstFields(const BYTE* data, UINT32 size);

    static bool IsIDR(UINT32 type) { return type == kHEVCNalIDRWithRADL || type == kHEVCNalIDRNoLP; }
    // 7.4.7.1: slice_type 2 is I.
    bool IsIRAPOrISlice() const { return IsIRAP(nal_unit_type) || slice_type == 2; }

    BYTE first_slice_segment_in_pic_flag = 0;
    UINT32 slice_pic_parameter_set_id = 0;
    BYTE dependent_slice_segment_flag = 0;
    UINT32 slice_segment_address = 0;
    // 0 B, 1 P, 2 I; a larger code is kept as 255.
    BYTE slice_type = 0;
    BYTE pic_output_flag = 0;
    UINT32 slice_pic_order_cnt_lsb = 0;
    // What the picture order count needs of the SPS, so that a slice record stands alone: the width of
    // slice_pic_order_cnt_lsb, and the SPS's frame duration in 100-ns units.
    UINT32 log2_max_pic_order_cnt_lsb = 0;
    INT32 m_iTimePerFrame = 0;

private:
    // The NAL header of a slice segment unit, the reader opened on the body after it (emulation prevention
    // removed), and first_slice_segment_in_pic_flag up to slice_pic_parameter_set_id.
    bool ReadFirst(const BYTE* data, UINT32 size, SPL::BitstreamReader& br);
};
} // namespace SPL_HEVC
