// Hypothetical reference decoder parameters (ITU-T H.264 E.1.2) of the VUI and of the SVC VUI extension.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_H264
{
// At most 32 coded picture buffers (cpb_cnt_minus1 0..31).
constexpr UINT32 kH264MaxCpbCount = 32;

struct H264HRDParameters
{
    UINT32 cpb_cnt_minus1 = 0;
    UINT32 bit_rate_scale = 0;
    UINT32 cpb_size_scale = 0;
    UINT32 bit_rate_value_minus1[kH264MaxCpbCount] = {};
    UINT32 cpb_size_value_minus1[kH264MaxCpbCount] = {};
    BYTE cbr_flag[kH264MaxCpbCount] = {};
    UINT32 initial_cpb_removal_delay_length_minus1 = 0;
    UINT32 cpb_removal_delay_length_minus1 = 0;
    UINT32 dpb_output_delay_length_minus1 = 0;
    UINT32 time_offset_length = 0;

    // The SPS's rule: a cpb_cnt_minus1 of 32 or more is stored as 0 and fails the read.
    bool Read(SPL::BitstreamReader& br);
};

// The same fields with the scales and lengths as bytes, inside SVC VUI extension entries.
struct H264SVCHRDParameters
{
    UINT32 cpb_cnt_minus1 = 0;
    BYTE bit_rate_scale = 0;
    BYTE cpb_size_scale = 0;
    UINT32 bit_rate_value_minus1[kH264MaxCpbCount] = {};
    UINT32 cpb_size_value_minus1[kH264MaxCpbCount] = {};
    BYTE cbr_flag[kH264MaxCpbCount] = {};
    BYTE initial_cpb_removal_delay_length_minus1 = 0;
    BYTE cpb_removal_delay_length_minus1 = 0;
    BYTE dpb_output_delay_length_minus1 = 0;
    BYTE time_offset_length = 0;

    // The SVC rule: a cpb_cnt_minus1 of 32 or more is read through and only the first 32 entries are kept; the
    // entries still stop when the data runs out.
    bool Read(SPL::BitstreamReader& br);
};
} // namespace SPL_H264
