/*
 * Turns plain field structs into HEVC NAL units for the tests. Each builder appends syntax
 * elements to an RbspWriter, with the order of calls being the order of bits, and passes the
 * finished RBSP to MakeNal for the header and start code; Sei and Aud supply their bytes directly.
 * The helpers for profile, ordering, HRD, VUI, scaling lists and reference picture sets append to
 * the caller's writer, so they must be called exactly where their syntax belongs. Field values are
 * not checked against the standard, which lets a test write counts and sizes that a reader has to
 * refuse.
 */
#include "HEVCTestUnits.h"

#include <algorithm>

namespace hevc_test
{
// The 6-bit layer id straddles the two bytes: its top bit ends the first, its low five bits start
// the second. Type 33 with the defaults gives 0x42 0x01. The type is not masked, so one above 63
// would reach the forbidden top bit.
Bytes MakeNal(UINT32 nalUnitType, const Bytes& rbsp, int startCode, UINT32 layerId, UINT32 temporalIdPlus1)
{
    const Bytes header = {static_cast<BYTE>((nalUnitType << 1) | ((layerId >> 5) & 1)),
                          static_cast<BYTE>(((layerId & 0x1F) << 3) | (temporalIdPlus1 & 7))};
    return nal_test::MakeNal(header, rbsp, startCode);
}

// The general part is always 96 bits: 8 for space, tier and profile, 32 compatibility flags, 48
// constraint bits and 8 for the level. What follows depends on maxSubLayersMinus1, which must be
// the value the calling parameter set wrote.
void PtlFields::Write(RbspWriter& w, UINT32 maxSubLayersMinus1) const
{
    w.U(general_profile_space, 2).U(general_tier_flag, 1).U(general_profile_idc, 5);
    w.U(general_profile_compatibility_flags, 32).U(constraints, 8);
    w.U(0, 40).U(general_level_idc, 8);
    for (UINT32 i = 0; i < maxSubLayersMinus1; ++i)
    {
        // A sub_layers list shorter than the count is allowed: the missing entries are written as
        // having neither profile nor level.
        const auto flags = i < sub_layers.size() ? sub_layers[i] : std::pair<BYTE, BYTE>(0, 0);
        w.U(flags.first, 1).U(flags.second, 1);
    }
    // Fills the flag pairs up to eight, so the block is 16 bits whenever there are sub-layers: two
    // of them give 2 flag pairs and 6 reserved pairs. Without sub-layers nothing is written.
    if (maxSubLayersMinus1 > 0)
        for (UINT32 i = maxSubLayersMinus1; i < 8; ++i)
            w.U(reserved_zero_2bits, 2);
    // The sub-layer data comes after all flags and their padding. A profile is 88 bits, more than
    // one 64-bit value holds, hence two writes of 44.
    for (UINT32 i = 0; i < maxSubLayersMinus1 && i < sub_layers.size(); ++i)
    {
        // A sub-layer profile of all ones and a level of 0x5A: any misplaced read shows in the fields after.
        if (sub_layers[i].first)
            w.U(~0ull, 44).U(~0ull, 44);
        if (sub_layers[i].second)
            w.U(0x5A, 8);
    }
}

namespace
{
// Writes as many entries as the list holds, without regard to the present flag or the sub-layer
// count. The caller has to keep them in step for a readable set.
void WriteOrdering(RbspWriter& w, const std::vector<OrderingFields>& ordering)
{
    for (const OrderingFields& o : ordering)
        w.UE(o.max_dec_pic_buffering_minus1).UE(o.max_num_reorder_pics).UE(o.max_latency_increase_plus1);
}

// Writes the common part once and then one block per entry of sub_layers. With nal and vcl both 0
// the common part is just those two bits, and the sub-layer blocks follow without any CPB entries.
void WriteHrd(RbspWriter& w, const HrdFields& h)
{
    w.U(h.nal, 1).U(h.vcl, 1);
    if (h.nal || h.vcl)
    {
        w.U(h.sub_pic_hrd_params_present_flag, 1);
        if (h.sub_pic_hrd_params_present_flag)
            w.U(h.tick_divisor_minus2, 8)
                .U(h.du_cpb_removal_delay_increment_length_minus1, 5)
                .U(h.sub_pic_cpb_params_in_pic_timing_sei_flag, 1)
                .U(h.dpb_output_delay_du_length_minus1, 5);
        w.U(h.bit_rate_scale, 4).U(h.cpb_size_scale, 4);
        if (h.sub_pic_hrd_params_present_flag)
            w.U(h.cpb_size_du_scale, 4);
        w.U(h.initial_cpb_removal_delay_length_minus1, 5)
            .U(h.au_cpb_removal_delay_length_minus1, 5)
            .U(h.dpb_output_delay_length_minus1, 5);
    }
    for (const SubLayerHrdFields& s : h.sub_layers)
    {
        w.U(s.fixed_pic_rate_general_flag, 1);
        // A general flag of 1 implies the within-CVS flag, so that bit is coded only when the
        // general flag is 0.
        if (!s.fixed_pic_rate_general_flag)
            w.U(s.fixed_pic_rate_within_cvs_flag, 1);
        const bool withinCvs = s.fixed_pic_rate_general_flag || s.fixed_pic_rate_within_cvs_flag;
        if (withinCvs)
            w.UE(s.elemental_duration_in_tc_minus1);
        else
            w.U(s.low_delay_hrd_flag, 1);
        // low_delay_hrd_flag reaches the stream only when the rate is not fixed within the CVS.
        // Otherwise the struct's value is ignored here too, so that the count below matches what
        // was written.
        const bool lowDelay = !withinCvs && s.low_delay_hrd_flag;
        if (!lowDelay)
            w.UE(s.cpb_cnt_minus1);
        // With low delay the CPB count is not coded and one entry is implied. Otherwise
        // cpb_cnt_minus1 = 2 means 3 entries.
        const UINT64 count = lowDelay ? 1 : s.cpb_cnt_minus1 + 1;
        // Setting entries makes the data disagree with the coded count, for example a large count
        // with few entries behind it.
        const UINT64 entries = s.entries == ~0ull ? count : s.entries;
        // NAL and VCL each have a full set of entries, so both flags together write the entries
        // twice.
        for (int set = 0; set < static_cast<int>(h.nal + h.vcl); ++set)
            for (UINT64 k = 0; k < entries; ++k)
            {
                // The first value grows with k, so the entries of one set can be told apart.
                w.UE(3124 + k).UE(9374);
                if (h.sub_pic_hrd_params_present_flag)
                    w.UE(77).UE(66);
                w.U(k & 1, 1);
            }
    }
}

// Each optional group is led by its presence bit, taken from a bool of the struct; the group's
// other fields are ignored when that bool is false. Groups nest: colour needs video_signal, and
// hrd needs timing.
void WriteVui(RbspWriter& w, const VuiFields& v)
{
    w.U(v.aspect_ratio_idc != 0 ? 1 : 0, 1);
    if (v.aspect_ratio_idc != 0)
    {
        w.U(v.aspect_ratio_idc, 8);
        // 255 is the extended value, the only one that carries an explicit width and height.
        if (v.aspect_ratio_idc == 255)
            w.U(v.sar_width, 16).U(v.sar_height, 16);
    }
    w.U(v.overscan ? 1 : 0, 1);
    if (v.overscan)
        w.U(v.overscan_appropriate_flag, 1);
    w.U(v.video_signal ? 1 : 0, 1);
    if (v.video_signal)
    {
        w.U(v.video_format, 3).U(v.video_full_range_flag, 1).U(v.colour ? 1 : 0, 1);
        if (v.colour)
            w.U(v.colour_primaries, 8).U(v.transfer_characteristics, 8).U(v.matrix_coeffs, 8);
    }
    w.U(v.chroma_loc ? 1 : 0, 1);
    if (v.chroma_loc)
        w.UE(v.chroma_sample_loc_type_top_field).UE(v.chroma_sample_loc_type_bottom_field);
    w.U(v.neutral_chroma_indication_flag, 1).U(v.field_seq_flag, 1).U(v.frame_field_info_present_flag, 1);
    w.U(v.default_display_window ? 1 : 0, 1);
    if (v.default_display_window)
        for (UINT64 o : v.def_disp_win_offsets)
            w.UE(o);
    w.U(v.timing ? 1 : 0, 1);
    if (v.timing)
    {
        w.U(v.vui_num_units_in_tick, 32).U(v.vui_time_scale, 32).U(v.vui_poc_proportional_to_timing_flag, 1);
        if (v.vui_poc_proportional_to_timing_flag)
            w.UE(v.vui_num_ticks_poc_diff_one_minus1);
        w.U(v.hrd ? 1 : 0, 1);
        if (v.hrd)
            WriteHrd(w, v.hrd_parameters);
    }
    // bitstream_restriction_flag with its fields, which the reader does not reach.
    w.U(1, 1).U(0, 3).UE(0).UE(0).UE(1).UE(15).UE(15);
}

// Covers 20 matrices: six for each of the first three sizes and two for 32x32.
void WriteScalingListData(RbspWriter& w, bool coded)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId)
        for (int matrixId = 0; matrixId < (sizeId == 3 ? 2 : 6); ++matrixId)
        {
            w.U(coded ? 1 : 0, 1);
            if (!coded)
            {
                // Writes the distance back to the matrix to copy: 1 for the one just before.
                // Matrix 0 of a size has none before it, so it gets 0, which selects the default
                // list.
                w.UE(matrixId > 0 ? 1 : 0);
                continue;
            }
            // The 16x16 and 32x32 sizes carry a separate DC coefficient ahead of their deltas.
            if (sizeId > 1)
                w.SE(8);
            // 4x4 matrices have 16 coefficients, and the larger sizes code 64. The deltas cycle
            // through -1, 0, 1, so the coefficients stay close to their start.
            for (int i = 0; i < (sizeId == 0 ? 16 : 64); ++i)
                w.SE(i % 3 - 1);
        }
}

// Set 0 has no set before it to predict from, so it gets no prediction flag and predict must stay
// false for it.
void WriteRps(RbspWriter& w, const RpsFields& r, size_t idx)
{
    if (idx != 0)
        w.U(r.predict ? 1 : 0, 1);
    if (r.predict)
    {
        w.U(1, 1).UE(0); // delta_rps_sign, abs_delta_rps_minus1
        for (const auto& [used, useDelta] : r.flags)
        {
            w.U(used, 1);
            // use_delta_flag is coded only for a picture that is not used; for a used one it is
            // implied, and the second value of the pair is ignored.
            if (!used)
                w.U(useDelta, 1);
        }
        return;
    }
    w.UE(r.num_negative_pics).UE(r.num_positive_pics);
    // The counts above are written as given, but the pictures stop at 64, so a test can claim a
    // huge count without building a huge unit.
    for (UINT64 i = 0; i < r.num_negative_pics + r.num_positive_pics && i < 64; ++i)
        w.UE(i).U(1, 1);
}
} // namespace

// The fields up to reserved_0xffff add up to 32 bits, so the profile block starts on a byte
// boundary.
Bytes Vps(const VpsFields& v, int startCode)
{
    RbspWriter w;
    w.U(v.vps_video_parameter_set_id, 4).U(v.base_layer_flags, 2).U(v.vps_max_layers_minus1, 6);
    w.U(v.vps_max_sub_layers_minus1, 3).U(v.vps_temporal_id_nesting_flag, 1).U(v.reserved_0xffff, 16);
    v.ptl.Write(w, v.vps_max_sub_layers_minus1);
    w.U(v.ordering_info_present, 1);
    WriteOrdering(w, v.ordering);
    w.U(v.vps_max_layer_id, 6).UE(v.vps_num_layer_sets_minus1);
    // Layer set 0 is implied and not coded, so the loop starts at 1. With vps_max_layer_id 1 and
    // two coded sets the flags are 1, 0 and then 0, 1. The limit of 4096 bounds the output for an
    // oversized count.
    for (UINT64 i = 1; i <= v.vps_num_layer_sets_minus1 && i < 4096; ++i)
        for (UINT32 j = 0; j <= v.vps_max_layer_id; ++j)
            w.U((i + j) & 1, 1);
    w.U(v.timing ? 1 : 0, 1);
    if (v.timing)
    {
        w.U(v.vps_num_units_in_tick, 32).U(v.vps_time_scale, 32).U(v.vps_poc_proportional_to_timing_flag, 1);
        if (v.vps_poc_proportional_to_timing_flag)
            w.UE(v.vps_num_ticks_poc_diff_one_minus1);
        // Just the count is written; no HRD structures follow it, even when it is not 0.
        w.UE(v.vps_num_hrd_parameters);
    }
    w.U(0, 1).Trailing(); // vps_extension_flag
    return MakeNal(32, w.Rbsp(), startCode);
}

Bytes Sps(const SpsFields& s, int startCode)
{
    RbspWriter w;
    w.U(s.sps_video_parameter_set_id, 4).U(s.sps_max_sub_layers_minus1, 3).U(s.sps_temporal_id_nesting_flag, 1);
    s.ptl.Write(w, s.sps_max_sub_layers_minus1);
    w.UE(s.sps_seq_parameter_set_id).UE(s.chroma_format_idc);
    if (s.chroma_format_idc == 3)
        w.U(s.separate_colour_plane_flag, 1);
    w.UE(s.pic_width_in_luma_samples).UE(s.pic_height_in_luma_samples).U(s.conformance_window ? 1 : 0, 1);
    if (s.conformance_window)
        for (UINT64 o : s.conf_win_offsets)
            w.UE(o);
    w.UE(s.bit_depth_luma_minus8).UE(s.bit_depth_chroma_minus8).UE(s.log2_max_pic_order_cnt_lsb_minus4);
    w.U(s.ordering_info_present, 1);
    WriteOrdering(w, s.ordering);
    w.UE(s.log2_min_luma_coding_block_size_minus3).UE(s.log2_diff_max_min_luma_coding_block_size);
    w.UE(s.log2_min_luma_transform_block_size_minus2).UE(s.log2_diff_max_min_luma_transform_block_size);
    w.UE(s.max_transform_hierarchy_depth_inter).UE(s.max_transform_hierarchy_depth_intra);
    w.U(s.scaling_list_enabled_flag, 1);
    if (s.scaling_list_enabled_flag)
    {
        w.U(s.scaling_list_data ? 1 : 0, 1);
        if (s.scaling_list_data)
            WriteScalingListData(w, s.scaling_list_coded);
    }
    w.U(0, 1).U(1, 1).U(s.pcm ? 1 : 0, 1); // amp_enabled_flag, sample_adaptive_offset_enabled_flag, pcm
    if (s.pcm)
        w.U(7, 4).U(7, 4).UE(0).UE(1).U(1, 1);
    // Unless a test sets the count, it is the number of sets in rps. A different value makes the
    // reader expect more or fewer sets than follow.
    w.UE(s.num_short_term_ref_pic_sets == ~0ull ? s.rps.size() : s.num_short_term_ref_pic_sets);
    for (size_t i = 0; i < s.rps.size(); ++i)
        WriteRps(w, s.rps[i], i);
    w.U(s.long_term ? 1 : 0, 1);
    if (s.long_term)
    {
        w.UE(s.num_long_term_ref_pics_sps);
        // Each long-term entry is as wide as the picture order count lsb: 4 + 4 = 8 bits by
        // default, giving 255, 254 and so on. The cap of 16 keeps the width and the shift in range
        // when a test writes a larger log2 value.
        const BYTE bits = static_cast<BYTE>(std::min<UINT64>(s.log2_max_pic_order_cnt_lsb_minus4 + 4, 16));
        for (UINT64 i = 0; i < s.num_long_term_ref_pics_sps && i < 64; ++i)
            w.U((1ull << bits) - 1 - i, bits).U(1, 1);
    }
    w.U(1, 1).U(1, 1).U(s.vui ? 1 : 0, 1); // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
    if (s.vui)
        WriteVui(w, s.vui_parameters);
    w.U(0, 1).Trailing(); // sps_extension_present_flag
    Bytes rbsp = w.Rbsp();
    // The cut comes after the trailing bits, so it gives an RBSP that ends in the middle of its
    // syntax. The min keeps the unsigned subtraction from wrapping: a cut beyond the size leaves
    // an empty RBSP behind the NAL header.
    rbsp.resize(rbsp.size() - std::min(s.cut, rbsp.size()));
    return MakeNal(33, rbsp, startCode);
}

// The dependent-segment flag, output flag and extra-bit count decide which fields a slice header
// has, so they must agree with the SliceFields written for the same test.
Bytes Pps(const PpsFields& p, int startCode)
{
    RbspWriter w;
    w.UE(p.pps_pic_parameter_set_id).UE(p.pps_seq_parameter_set_id);
    w.U(p.dependent_slice_segments_enabled_flag, 1).U(p.output_flag_present_flag, 1);
    w.U(p.num_extra_slice_header_bits, 3).U(p.sign_data_hiding_enabled_flag, 1).U(p.cabac_init_present_flag, 1);
    // num_ref_idx_l0/l1_default_active_minus1, init_qp_minus26 and a few flags, which the reader does not reach.
    w.UE(0).UE(0).SE(0).U(0x15, 8).Trailing();
    return MakeNal(34, w.Rbsp(), startCode);
}

bool IsTraceUnitTitle(const std::string& s)
{
    return s == "Video Parameter Set" || s == "Sequence Parameter Set" || s == "Picture Parameter Set" ||
           s == "Prefix Supplemental Enhancement Information" || s == "Suffix Supplemental Enhancement Information" ||
           s == "Slice Segment Header" || s == "Access Unit Delimiter" || s == "End of Sequence" ||
           s == "End of Bitstream" || s == "Filler Data";
}

// Presence and widths come from the struct alone, never from a parameter set. The flag for types
// 16 to 21 moves the PPS id by one bit: with id 0 a trailing picture starts 1 1 and an IDR 1 0 1.
Bytes Slice(const SliceFields& s, int startCode)
{
    RbspWriter w;
    w.U(s.first_slice_segment_in_pic_flag, 1);
    if (s.nal_unit_type >= 16 && s.nal_unit_type <= 21)
        w.U(s.no_output_of_prior_pics_flag, 1);
    w.UE(s.slice_pic_parameter_set_id);
    if (s.dependent_slice_segment_flag >= 0)
        w.U(static_cast<UINT64>(s.dependent_slice_segment_flag), 1);
    if (!s.first_slice_segment_in_pic_flag)
        w.U(s.slice_segment_address, s.address_bits);
    // Both -1 (bit not written) and 0 (written as independent) go on to the slice's own fields; a
    // value of 1 ends the header after the address.
    if (s.dependent_slice_segment_flag != 1)
    {
        w.U(0x55, s.extra_bits).UE(s.slice_type);
        if (s.pic_output_flag >= 0)
            w.U(static_cast<UINT64>(s.pic_output_flag), 1);
        if (s.colour_plane_id >= 0)
            w.U(static_cast<UINT64>(s.colour_plane_id), 2);
        // An IDR has no lsb, which a test expresses with lsb_bits 0.
        w.U(s.slice_pic_order_cnt_lsb, s.lsb_bits);
    }
    // Slice data: a pattern whose misread shows in every field.
    w.U(1, 1).U(0x5A5A5A5A, 32).U(0xA5A5A5A5, 32).U(0x5A5A5A5A, 32).U(0xA5A5A5A5, 32).U(0x3C3C3C3C, 32);
    w.U(0xC3C3C3C3, 32).U(0x5A5A5A5A, 32).U(0xA5A5A5A5, 32).Trailing();
    return MakeNal(s.nal_unit_type, w.Rbsp(), startCode);
}

Bytes Sei(const std::vector<SeiMessageFields>& messages, UINT32 nalUnitType, int startCode)
{
    Bytes rbsp;
    // Codes a number as 0xFF bytes plus a final byte below 0xFF: 300 becomes FF 2D. An exact
    // multiple still needs its last byte, so 255 becomes FF 00; hence the >= in the loop.
    auto run = [&rbsp](UINT64 value)
    {
        for (; value >= 0xFF; value -= 0xFF)
            rbsp.push_back(0xFF);
        rbsp.push_back(static_cast<BYTE>(value));
    };
    for (const SeiMessageFields& m : messages)
    {
        run(m.payloadType);
        // A size set by the test may differ from the bytes that follow, for example to run past
        // the end of the unit.
        run(m.payloadSize == ~0ull ? m.payload.size() : m.payloadSize);
        rbsp.insert(rbsp.end(), m.payload.begin(), m.payload.end());
    }
    // Messages are whole bytes, so the trailing bits are one full byte: the stop bit and seven
    // zeros.
    rbsp.push_back(0x80);
    return MakeNal(nalUnitType, rbsp, startCode);
}

// 0x50 is 010 for pic_type, then the stop bit and four zeros, so the whole RBSP is one byte.
Bytes Aud(int startCode)
{
    // pic_type 2 (I, P and B slices) and rbsp_trailing_bits.
    return MakeNal(35, {0x50}, startCode);
}
} // namespace hevc_test
