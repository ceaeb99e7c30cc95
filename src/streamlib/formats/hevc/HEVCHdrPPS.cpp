#include "streamlib/formats/hevc/HEVCHdrPPS.h"

#include "streamlib/formats/hevc/HEVCReader.h"

namespace SPL_HEVC
{
bool ParsePPS(HEVCHdrPPS& pps, const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br(1);
    if (!OpenParameterSet(pps, data, size, kHEVCNalPPS, br))
        return false;
    pps.pps_pic_parameter_set_id = br.ReadUE();
    // No slice can name a higher id, and the parser's PPS map must not grow without bound.
    if (pps.pps_pic_parameter_set_id > kHEVCMaxPpsId)
        return false;
    pps.pps_seq_parameter_set_id = br.ReadUE();
    pps.dependent_slice_segments_enabled_flag = static_cast<BYTE>(br.ReadBit());
    pps.output_flag_present_flag = static_cast<BYTE>(br.ReadBit());
    pps.num_extra_slice_header_bits = static_cast<BYTE>(br.ReadBits(3));
    pps.sign_data_hiding_enabled_flag = static_cast<BYTE>(br.ReadBit());
    pps.cabac_init_present_flag = static_cast<BYTE>(br.ReadBit());
    pps.m_bValid = 1;
    return true;
}
} // namespace SPL_HEVC
