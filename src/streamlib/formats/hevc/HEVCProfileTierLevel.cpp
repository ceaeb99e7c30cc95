#include "streamlib/formats/hevc/HEVCProfileTierLevel.h"

namespace SPL_HEVC
{
bool HEVCProfileTierLevel::Read(SPL::BitstreamReader& br, UINT32 maxSubLayers)
{
    general_profile_space = static_cast<BYTE>(br.ReadBits(2));
    general_tier_flag = static_cast<BYTE>(br.ReadBit());
    general_profile_idc = static_cast<BYTE>(br.ReadBits(5));
    general_profile_compatibility_flags = br.ReadBits(32);
    m_bConstraintByte = static_cast<BYTE>(br.PeekBits(8));
    general_progressive_source_flag = static_cast<BYTE>(br.ReadBit());
    general_interlaced_source_flag = static_cast<BYTE>(br.ReadBit());
    general_non_packed_constraint_flag = static_cast<BYTE>(br.ReadBit());
    general_frame_only_constraint_flag = static_cast<BYTE>(br.ReadBit());
    // The 43 bits of further constraint flags and reserved bits, and general_inbld_flag (or its reserved bit).
    br.SkipBits(44);
    general_level_idc = static_cast<BYTE>(br.ReadBits(8));

    // max_sub_layers_minus1 is a 3-bit field: at most 7 sub-layers besides the highest.
    const UINT32 subLayers = maxSubLayers == 0 ? 0 : (maxSubLayers > 8 ? 7 : maxSubLayers - 1);
    for (UINT32 i = 0; i < 32; ++i)
    {
        sub_layer_profile_present_flag[i] = 0;
        sub_layer_level_present_flag[i] = 0;
    }
    for (UINT32 i = 0; i < subLayers; ++i)
    {
        sub_layer_profile_present_flag[i] = static_cast<BYTE>(br.ReadBit());
        sub_layer_level_present_flag[i] = static_cast<BYTE>(br.ReadBit());
    }
    bool reservedZero = true;
    if (subLayers > 0)
        for (UINT32 i = subLayers; i < 8; ++i)
            if (br.ReadBits(2) != 0)
                reservedZero = false;
    // The sub-layers' own profiles (88 bits) and levels (8 bits) are not kept.
    for (UINT32 i = 0; i < subLayers; ++i)
    {
        if (sub_layer_profile_present_flag[i])
            br.SkipBits(88);
        if (sub_layer_level_present_flag[i])
            br.SkipBits(8);
    }
    return reservedZero;
}
} // namespace SPL_HEVC
