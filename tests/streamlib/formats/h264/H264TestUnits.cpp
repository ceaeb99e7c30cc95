/*
 * Turns plain field structures into H.264 parameter sets and slices, bit by bit, for tests to feed
 * to the reader. SpsRbsp, Pps and Slice write their fields in syntax order through an RbspWriter,
 * and MakeNal puts the header byte in front and wraps the result. Conditional fields follow the
 * flags in the structures, and Slice also depends on the SPS and PPS passed to it, so these must
 * be the ones the reader will use. Values are not checked against the standard, which lets tests
 * code streams that are out of range; only some loops and bit widths are capped.
 */
#include "H264TestUnits.h"

#include <algorithm>

namespace h264_test
{
// Header byte: two bits of nal_ref_idc above five bits of type, so 3 and 7 give 0x67. Keep
// nal_ref_idc at 3 or less and the type below 32, or the fields run into each other or into the
// top bit, which must be 0.
Bytes MakeNal(BYTE nalRefIdc, BYTE nalUnitType, const Bytes& rbsp, int startCode)
{
    return nal_test::MakeNal({static_cast<BYTE>((nalRefIdc << 5) | nalUnitType)}, rbsp, startCode);
}
} // namespace h264_test

namespace h264_test
{
void HrdFields::Write(RbspWriter& w) const
{
    w.UE(cpb_cnt_minus1).U(1, 4).U(4, 4);
    // The count is coded as given, but at most 64 entries follow, so a huge count makes a short,
    // inconsistent unit instead of an endless loop.
    for (UINT64 i = 0; i <= cpb_cnt_minus1 && i < 64; ++i)
        w.UE(bit_rate_value_minus1).UE(cpb_size_value_minus1).U(0, 1);
    w.U(initial_cpb_removal_delay_length_minus1, 5)
        .U(cpb_removal_delay_length_minus1, 5)
        .U(dpb_output_delay_length_minus1, 5)
        .U(time_offset_length, 5);
}

Bytes SpsRbsp(const SpsFields& s)
{
    RbspWriter w;
    w.U(s.profile_idc, 8).U(s.constraints, 8).U(s.level_idc, 8).UE(s.seq_parameter_set_id);
    // Only these profiles code the chroma format and scaling lists. For others, such as 66, the
    // chroma and scaling settings of the structure have no effect.
    switch (s.profile_idc)
    {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 144:
        w.UE(s.chroma_format_idc);
        if (s.chroma_format_idc == 3)
            w.U(s.separate_colour_plane_flag, 1);
        w.UE(0).UE(0).U(0, 1).U(s.scaling_matrix ? 1 : 0, 1);
        if (s.scaling_matrix)
        {
            const size_t lists = s.chroma_format_idc == 3 ? 12 : 8;
            for (size_t i = 0; i < lists; ++i)
            {
                // Lists that are missing from the vector or empty are coded as not present. The
                // deltas of a present list go out unchecked, so their number must match what a
                // reader will consume.
                const bool present = i < s.scaling_lists.size() && !s.scaling_lists[i].empty();
                w.U(present ? 1 : 0, 1);
                if (present)
                    for (INT64 d : s.scaling_lists[i])
                        w.SE(d);
            }
        }
        break;
    default:
        break;
    }
    w.UE(s.log2_max_frame_num_minus4).UE(s.pic_order_cnt_type);
    if (s.pic_order_cnt_type == 0)
        w.UE(s.log2_max_pic_order_cnt_lsb_minus4);
    else if (s.pic_order_cnt_type == 1)
    {
        w.U(s.delta_pic_order_always_zero_flag, 1).SE(s.offset_for_non_ref_pic).SE(s.offset_for_top_to_bottom_field);
        // The count and the entries come from separate members, so a test can make them disagree.
        w.UE(s.num_ref_frames_in_pic_order_cnt_cycle);
        for (INT64 o : s.cycle)
            w.SE(o);
    }
    w.UE(s.max_num_ref_frames).U(s.gaps_in_frame_num_value_allowed_flag, 1);
    w.UE(s.pic_width_in_mbs_minus1).UE(s.pic_height_in_map_units_minus1).U(s.frame_mbs_only_flag, 1);
    if (!s.frame_mbs_only_flag)
        w.U(s.mb_adaptive_frame_field_flag, 1);
    w.U(1, 1).U(s.frame_cropping_flag, 1);
    if (s.frame_cropping_flag)
        w.UE(s.frame_crop_left_offset).UE(s.frame_crop_right_offset).UE(s.frame_crop_top_offset).UE(
            s.frame_crop_bottom_offset);
    w.U(s.vui ? 1 : 0, 1);
    if (s.vui)
    {
        w.U(1, 1).U(1, 8); // aspect_ratio_idc 1
        w.U(0, 1).U(0, 1).U(0, 1);
        w.U(s.timing ? 1 : 0, 1);
        if (s.timing)
            w.U(s.num_units_in_tick, 32).U(s.time_scale, 32).U(0, 1);
        w.U(s.nal_hrd ? 1 : 0, 1);
        if (s.nal_hrd)
            s.hrd.Write(w);
        w.U(0, 1); // vcl_hrd_parameters_present_flag
        // low_delay_hrd_flag is coded if either HRD is present; the VCL one never is, so nal_hrd
        // alone decides.
        if (s.nal_hrd)
            w.U(0, 1);
        w.U(s.pic_struct_present_flag, 1).U(s.bitstream_restriction ? 1 : 0, 1);
        if (s.bitstream_restriction)
            w.U(1, 1).UE(0).UE(0).UE(9).UE(9).UE(2).UE(4);
    }
    w.Trailing();
    Bytes rbsp = w.Rbsp();
    // Cuts bytes off the end, trailing bits included, to give a truncated unit. The min keeps the
    // subtraction from wrapping: a cut larger than the RBSP leaves it empty.
    rbsp.resize(rbsp.size() - std::min(s.cut, rbsp.size()));
    return rbsp;
}

Bytes Sps(const SpsFields& s, int startCode) { return MakeNal(3, 7, SpsRbsp(s), startCode); }

Bytes Pps(const PpsFields& p)
{
    RbspWriter w;
    w.UE(p.pic_parameter_set_id).UE(p.seq_parameter_set_id).U(p.entropy_coding_mode_flag, 1);
    w.U(p.bottom_field_pic_order_in_frame_present_flag, 1).UE(p.num_slice_groups_minus1);
    if (p.num_slice_groups_minus1 > 0)
    {
        w.UE(p.slice_group_map_type);
        switch (p.slice_group_map_type)
        {
        case 0:
            // Type 0 codes a run length for each group, hence the inclusive bound. Type 2 codes a
            // rectangle for each group except the last, which takes the remaining area.
            for (UINT64 i = 0; i <= p.num_slice_groups_minus1; ++i)
                w.UE(10 + i);
            break;
        case 2:
            for (UINT64 i = 0; i < p.num_slice_groups_minus1; ++i)
                w.UE(i).UE(100 + i);
            break;
        case 3:
        case 4:
        case 5:
            w.U(1, 1).UE(7);
            break;
        case 6:
        {
            w.UE(p.pic_size_in_map_units_minus1);
            BYTE bits = 1;
            // Finds the bits needed for a group number, at least 1: three groups need 2 bits,
            // since 1 << 1 is less than 3 and 1 << 2 is not.
            while ((1ull << bits) < p.num_slice_groups_minus1 + 1)
                ++bits;
            // Stops after 4096 entries even if the coded size is larger.
            for (UINT64 i = 0; i <= p.pic_size_in_map_units_minus1 && i < 4096; ++i)
                w.U(i % (p.num_slice_groups_minus1 + 1), bits);
            break;
        }
        default:
            break;
        }
    }
    w.UE(p.num_ref_idx_l0_default_active_minus1).UE(p.num_ref_idx_l1_default_active_minus1);
    w.U(p.weighted_pred_flag, 1).U(p.weighted_bipred_idc, 2);
    w.SE(p.pic_init_qp_minus26).SE(p.pic_init_qs_minus26).SE(p.chroma_qp_index_offset);
    w.U(1, 1).U(0, 1).U(p.redundant_pic_cnt_present_flag, 1);
    w.U(1, 1).U(0, 1); // transform_8x8_mode_flag, pic_scaling_matrix_present_flag: not read
    w.Trailing();
    return MakeNal(3, 8, w.Rbsp());
}

Bytes Slice(const SliceFields& s, const SpsFields& sps, const PpsFields& pps)
{
    RbspWriter w;
    w.UE(s.first_mb_in_slice).UE(s.slice_type).UE(s.pic_parameter_set_id);
    if (sps.separate_colour_plane_flag)
        w.U(s.colour_plane_id, 2);
    // The reader keeps at most 28 of either length.
    w.U(s.frame_num, static_cast<BYTE>(std::min<UINT64>(sps.log2_max_frame_num_minus4, 28) + 4));
    if (!sps.frame_mbs_only_flag)
    {
        w.U(s.field_pic_flag, 1);
        if (s.field_pic_flag)
            w.U(s.bottom_field_flag, 1);
    }
    if (s.nal_unit_type == 5)
        w.UE(s.idr_pic_id);
    if (sps.pic_order_cnt_type == 0)
    {
        w.U(s.pic_order_cnt_lsb, static_cast<BYTE>(std::min<UINT64>(sps.log2_max_pic_order_cnt_lsb_minus4, 28) + 4));
        // The bottom delta exists only for frames; a field carries its own order count.
        if (pps.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag)
            w.SE(s.delta_pic_order_cnt_bottom);
    }
    if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag)
    {
        w.SE(s.delta_pic_order_cnt[0]);
        if (pps.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag)
            w.SE(s.delta_pic_order_cnt[1]);
    }
    if (pps.redundant_pic_cnt_present_flag)
        w.UE(s.redundant_pic_cnt);
    // Types 5 to 9 repeat 0 to 4 with the promise that the whole picture uses one type, so 7
    // becomes 2 (I) and 5 becomes 0 (P).
    const UINT64 t = s.slice_type % 5;
    if (t == 1)
        w.U(1, 1);
    // P, B and SP slices refer to other pictures; only B has the second list.
    if (t == 0 || t == 1 || t == 3)
    {
        w.U(s.num_ref_idx_active_override_flag, 1);
        if (s.num_ref_idx_active_override_flag)
        {
            w.UE(s.num_ref_idx_l0_active_minus1);
            if (t == 1)
                w.UE(s.num_ref_idx_l1_active_minus1);
        }
    }
    // The rest of the header: a few bits so that the unit is not empty after the fields read.
    w.U(0x5A, 8).Trailing();
    return MakeNal(s.nal_ref_idc, s.nal_unit_type, w.Rbsp());
}
} // namespace h264_test
