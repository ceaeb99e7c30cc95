/*
 * Parses a subset SPS, NAL unit type 15, into an embedded SPS plus the extension that its profile
 * calls for. Read takes a unit with its start code and hands the rest to ReadNalUnit, where one
 * bit reader runs through the SPS body and on into the extension. The body has to come first: its
 * profile_idc picks the extension and its ChromaArrayType decides which extension fields are
 * present. The record is marked valid only after the last read that can fail.
 */
#include "streamlib/formats/h264/H264HdrSubSetSPS.h"

namespace SPL_H264
{
bool H264HdrSubSetSPS::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 15))
        return false;
    if (!ReadNalUnit(data + m_cbStartCode, size - m_cbStartCode))
        return false;
    m_SPS.nal_ref_idc = nal_ref_idc;
    m_SPS.m_cbStartCode = m_cbStartCode;
    return true;
}

bool H264HdrSubSetSPS::ReadNalUnit(const BYTE* nal, UINT32 size)
{
    Reset();
    SPL::BitstreamReader br(1);
    if (!OpenNalUnit(nal, size, 15, br))
        return false;
    m_SPS.Reset();
    if (!m_SPS.ReadBody(br))
        return false;
    // The embedded SPS reports the type of the enclosing unit, not the 7 of a plain SPS.
    m_SPS.nal_unit_type = nal_unit_type;

    switch (m_SPS.profile_idc)
    {
    case 83: // Scalable Baseline
    case 86: // Scalable High
        ReadSvcExtension(br);
        svc_vui_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
        if (svc_vui_parameters_present_flag && !ReadSvcVuiExtension(br))
            return false;
        break;
    case 118: // Multiview High
    case 128: // Stereo High
        num_views_minus1 = 0;
        // bit_equal_to_one; a zero there is let through with no views read.
        if (br.ReadBit())
            num_views_minus1 = br.ReadUE();
        break;
    // Other profiles have no extension read, and the record is still valid with its SPS alone.
    default:
        break;
    }
    m_bValid = 1;
    return true;
}

// Each condition has to match the syntax exactly, since one bit too many or too few shifts every
// later field. With ChromaArrayType 1, extended_spatial_scalability_idc 0 and no coefficient
// prediction, 8 bits are read: 1 + 2 + 1 + 2 + 1 + 1.
void H264HdrSubSetSPS::ReadSvcExtension(SPL::BitstreamReader& br)
{
    const BYTE chromaArrayType = m_SPS.ChromaArrayType;
    inter_layer_deblocking_filter_control_present_flag = static_cast<BYTE>(br.ReadBit());
    extended_spatial_scalability_idc = static_cast<BYTE>(br.ReadBits(2));
    if (chromaArrayType == 1 || chromaArrayType == 2)
        chroma_phase_x_plus1_flag = static_cast<BYTE>(br.ReadBit());
    if (chromaArrayType == 1)
        chroma_phase_y_plus1 = static_cast<BYTE>(br.ReadBits(2));
    if (extended_spatial_scalability_idc == 1)
    {
        if (chromaArrayType > 0)
        {
            seq_ref_layer_chroma_phase_x_plus1_flag = static_cast<BYTE>(br.ReadBit());
            seq_ref_layer_chroma_phase_y_plus1 = static_cast<BYTE>(br.ReadBits(2));
        }
        seq_scaled_ref_layer_left_offset = br.ReadSE();
        seq_scaled_ref_layer_top_offset = br.ReadSE();
        seq_scaled_ref_layer_right_offset = br.ReadSE();
        seq_scaled_ref_layer_bottom_offset = br.ReadSE();
    }
    seq_tcoeff_level_prediction_flag = static_cast<BYTE>(br.ReadBit());
    if (seq_tcoeff_level_prediction_flag)
        adaptive_tcoeff_level_prediction_flag = static_cast<BYTE>(br.ReadBit());
    slice_header_restriction_flag = static_cast<BYTE>(br.ReadBit());
}

bool H264HdrSubSetSPS::ReadSvcVuiExtension(SPL::BitstreamReader& br)
{
    vui_ext_num_entries_minus1 = br.ReadUE();
    // Checked before the loop, which with a count of 0xFFFFFFFF and its <= test would never end by
    // itself.
    if (vui_ext_num_entries_minus1 > kH264MaxSvcVuiEntriesMinus1)
        return false;
    for (UINT32 i = 0; i <= vui_ext_num_entries_minus1; ++i)
    {
        // Every entry takes at least 14 bits: a count that the data cannot hold ends here.
        if (!br.HasMoreData())
            return false;
        // Entries past the table are still parsed, because their length varies and the next one
        // starts where they end. With 20 entries, numbers 15 to 19 all land in slot 15, which ends
        // up holding the last.
        H264SVCVuiEntry& e = m_VuiExt[i < kH264MaxSvcVuiEntries ? i : kH264MaxSvcVuiEntries - 1];
        e.vui_ext_dependency_id = static_cast<BYTE>(br.ReadBits(3));
        e.vui_ext_quality_id = static_cast<BYTE>(br.ReadBits(4));
        e.vui_ext_temporal_id = static_cast<BYTE>(br.ReadBits(3));
        e.vui_ext_timing_info_present_flag = static_cast<BYTE>(br.ReadBit());
        if (e.vui_ext_timing_info_present_flag)
        {
            e.vui_ext_num_units_in_tick = br.ReadBits(32);
            e.vui_ext_time_scale = br.ReadBits(32);
            e.vui_ext_fixed_frame_rate_flag = static_cast<BYTE>(br.ReadBit());
        }
        e.vui_ext_nal_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
        if (e.vui_ext_nal_hrd_parameters_present_flag && !e.m_NalHrd.Read(br))
            return false;
        e.vui_ext_vcl_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
        if (e.vui_ext_vcl_hrd_parameters_present_flag && !e.m_VclHrd.Read(br))
            return false;
        // One flag serves both HRD sets, so it is present if either of them is.
        if (e.vui_ext_nal_hrd_parameters_present_flag || e.vui_ext_vcl_hrd_parameters_present_flag)
            e.vui_ext_low_delay_hrd_flag = static_cast<BYTE>(br.ReadBit());
        e.vui_ext_pic_struct_present_flag = static_cast<BYTE>(br.ReadBit());
    }
    return true;
}
} // namespace SPL_H264
