// profile_tier_level (ITU-T H.265 7.3.3), the general profile and level of a VPS or SPS.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_HEVC
{
struct HEVCProfileTierLevel
{
    // profilePresentFlag is 1 in every VPS and SPS; maxSubLayers is max_sub_layers_minus1 + 1 (1 to 8). Answers
    // false when a reserved_zero_2bits is not 0; the sub-layer part is passed over all the same, so that the
    // reader stands after the structure either way.
    bool Read(SPL::BitstreamReader& br, UINT32 maxSubLayers);

    BYTE general_profile_space = 0;
    BYTE general_tier_flag = 0;
    BYTE general_profile_idc = 0;
    // general_profile_compatibility_flag[0] in the most significant bit.
    UINT32 general_profile_compatibility_flags = 0;
    BYTE general_progressive_source_flag = 0;
    BYTE general_interlaced_source_flag = 0;
    BYTE general_non_packed_constraint_flag = 0;
    BYTE general_frame_only_constraint_flag = 0;
    // The byte that begins with general_progressive_source_flag.
    BYTE m_bConstraintByte = 0;
    BYTE general_level_idc = 0;
    BYTE sub_layer_profile_present_flag[32] = {};
    BYTE sub_layer_level_present_flag[32] = {};
};
} // namespace SPL_HEVC
