// Picture parameter set (ITU-T H.265 7.3.2.3.1), up to cabac_init_present_flag: what a slice header needs.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"

namespace SPL_HEVC
{
// pps_pic_parameter_set_id runs from 0 to 63 (7.4.3.3.1).
constexpr UINT32 kHEVCMaxPpsId = 63;

class HEVCHdrPPS : public HEVCNalUnit
{
public:
    UINT32 pps_pic_parameter_set_id = 0;
    UINT32 pps_seq_parameter_set_id = 0;
    BYTE dependent_slice_segments_enabled_flag = 0;
    BYTE output_flag_present_flag = 0;
    BYTE num_extra_slice_header_bits = 0;
    BYTE sign_data_hiding_enabled_flag = 0;
    BYTE cabac_init_present_flag = 0;
};

// A PPS unit that begins with its start code (nal_unit_type 34).
bool ParsePPS(HEVCHdrPPS& pps, const BYTE* data, UINT32 size);
} // namespace SPL_HEVC
