/*
 * Parses a sequence parameter set into an HEVCHdrSPS and derives the frame duration from its VUI
 * timing. ParseSPS walks the unit in coded order. Most codes have variable length or depend on
 * earlier flags, so even fields that are not kept must be read to reach the next one. Values that
 * later serve as array bounds, shift counts or bit widths are range-checked before that use, and a
 * bad one ends the parse with false. ReadVui and ReadHrd fill the optional tail, whose flags and
 * lengths HEVCHdrSEI uses to read its messages. m_bValid is set last.
 */
#include "streamlib/formats/hevc/HEVCHdrSPS.h"

#include "streamlib/Logging.h"
#include "streamlib/formats/hevc/HEVCReader.h"

namespace SPL_HEVC
{
namespace
{
// Keeps an oversized value recognisably large: a plain cast would turn 256 into 0, while this
// gives 255.
BYTE Saturated(UINT64 value)
{
    return static_cast<BYTE>(value > 0xFF ? 0xFF : value);
}
// Same idea for 32 bits: a sum of 4294967296 or more becomes 4294967295 and does not wrap to a
// small number.
UINT32 Clamped(UINT64 value)
{
    return static_cast<UINT32>(value > 0xFFFFFFFFu ? 0xFFFFFFFFu : value);
}

// scaling_list_data (7.3.4): read to pass over it; the lists are not kept.
void SkipScalingListData(SPL::BitstreamReader& br)
{
    for (UINT32 sizeId = 0; sizeId < 4; ++sizeId)
    {
        // The 32x32 size has two matrices, the smaller sizes six each, so at most 6 + 6 + 6 + 2 =
        // 20 are passed over.
        const UINT32 matrices = sizeId == 3 ? 2 : 6;
        for (UINT32 matrixId = 0; matrixId < matrices; ++matrixId)
        {
            if (!br.ReadBit()) // scaling_list_pred_mode_flag
            {
                br.ReadUE(); // scaling_list_pred_matrix_id_delta
                continue;
            }
            // A 4x4 matrix codes 16 coefficients. The larger ones code 64, which stand for an 8x8
            // grid that is scaled up; from 16x16 on the DC value is coded separately ahead of
            // them.
            const UINT32 coefNum = sizeId == 0 ? 16 : 64;
            if (sizeId > 1)
                br.ReadSE(); // scaling_list_dc_coef_minus8
            for (UINT32 i = 0; i < coefNum; ++i)
                br.ReadSE(); // scaling_list_delta_coef
        }
    }
}

// st_ref_pic_set (7.3.7) of an SPS: idx below num, numDeltaPocs the counts of the sets read before it. The pictures
// are passed over; the set's picture count is kept for a later set that predicts from it.
bool SkipShortTermRefPicSet(SPL::BitstreamReader& br, UINT32 idx, UINT32 num,
                            UINT32 (&numDeltaPocs)[kHEVCMaxShortTermRefPicSets])
{
    // The first set has no earlier set to predict from, so the flag is not coded for it and no bit
    // may be taken.
    const BYTE interRefPicSetPrediction = idx != 0 ? static_cast<BYTE>(br.ReadBit()) : 0;
    if (interRefPicSetPrediction)
    {
        // Only a slice header's own set (idx equal to num) codes delta_idx_minus1; in the SPS it is 0.
        if (idx >= num)
            return false;
        br.ReadBit(); // delta_rps_sign
        br.ReadUE();  // abs_delta_rps_minus1
        UINT32 count = 0;
        // j runs over the reference set's pictures and the reference picture itself.
        for (UINT32 j = 0; j <= numDeltaPocs[idx - 1]; ++j)
        {
            // The second flag is coded only when the first is 0. If the reference set has 3
            // pictures, the loop runs 4 times; flag bits 1, 01, 00, 1 then give a count of 3.
            // Reading the second bit every time would shift everything after it.
            const UINT32 usedByCurrPic = br.ReadBit();
            const UINT32 useDelta = usedByCurrPic ? 1 : br.ReadBit();
            if (usedByCurrPic || useDelta)
                ++count;
        }
        // A predicted set is bounded like a coded one; every set's count bounds the next set's loop.
        if (count > kHEVCMaxDeltaPocs)
            return false;
        // Stored for the next set, which may predict from this one and then takes its loop length
        // from here.
        numDeltaPocs[idx] = count;
        return true;
    }
    // Held at 64 bits so that two huge codes cannot wrap to a small sum and pass the limit.
    const UINT64 numNegativePics = br.ReadUE();
    const UINT64 numPositivePics = br.ReadUE();
    if (numNegativePics + numPositivePics > kHEVCMaxDeltaPocs)
        return false;
    numDeltaPocs[idx] = static_cast<UINT32>(numNegativePics + numPositivePics);
    // One loop serves both lists, since negative and positive entries have the same two fields and
    // nothing of them is kept: 2 negative and 1 positive picture make 3 turns.
    for (UINT32 i = 0; i < numDeltaPocs[idx]; ++i)
    {
        br.ReadUE();  // delta_poc_s0_minus1 or delta_poc_s1_minus1
        br.ReadBit(); // used_by_curr_pic_s0_flag or used_by_curr_pic_s1_flag
    }
    return true;
}

// A VUI or HRD that an SPS does not carry reads as zeros (E.3.1: its presence flags are then inferred 0), not as
// what an earlier SPS read into the record left there.
void ClearHrd(HEVCHdrSPS& s)
{
    s.nal_hrd_parameters_present_flag = 0;
    s.vcl_hrd_parameters_present_flag = 0;
    s.sub_pic_hrd_params_present_flag = 0;
    s.tick_divisor_minus2 = 0;
    s.du_cpb_removal_delay_increment_length_minus1 = 0;
    s.sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
    s.dpb_output_delay_du_length_minus1 = 0;
    s.bit_rate_scale = 0;
    s.cpb_size_scale = 0;
    s.cpb_size_du_scale = 0;
    s.initial_cpb_removal_delay_length_minus1 = 0;
    s.au_cpb_removal_delay_length_minus1 = 0;
    s.dpb_output_delay_length_minus1 = 0;
    for (UINT32 i = 0; i < 8; ++i)
    {
        s.fixed_pic_rate_general_flag[i] = 0;
        s.fixed_pic_rate_within_cvs_flag[i] = 0;
        s.elemental_duration_in_tc_minus1[i] = 0;
        s.low_delay_hrd_flag[i] = 0;
        s.cpb_cnt_minus1[i] = 0;
    }
}

// Ends in ClearHrd, so an SPS without a VUI loses its HRD fields too and the SEI reader finds the
// presence flags at 0. A VUI field added to the record has to be cleared here as well, or it would
// carry over from an earlier SPS.
void ClearVui(HEVCHdrSPS& s)
{
    s.aspect_ratio_info_present_flag = 0;
    s.aspect_ratio_idc = 0;
    s.sar_width = 0;
    s.sar_height = 0;
    s.overscan_info_present_flag = 0;
    s.overscan_appropriate_flag = 0;
    s.video_signal_type_present_flag = 0;
    s.video_format = 0;
    s.video_full_range_flag = 0;
    s.colour_description_present_flag = 0;
    s.colour_primaries = 0;
    s.transfer_characteristics = 0;
    s.matrix_coeffs = 0;
    s.chroma_loc_info_present_flag = 0;
    s.chroma_sample_loc_type_top_field = 0;
    s.chroma_sample_loc_type_bottom_field = 0;
    s.neutral_chroma_indication_flag = 0;
    s.field_seq_flag = 0;
    s.frame_field_info_present_flag = 0;
    s.default_display_window_flag = 0;
    s.def_disp_win_left_offset = 0;
    s.def_disp_win_right_offset = 0;
    s.def_disp_win_top_offset = 0;
    s.def_disp_win_bottom_offset = 0;
    s.vui_timing_info_present_flag = 0;
    s.vui_num_units_in_tick = 0;
    s.vui_time_scale = 0;
    s.vui_poc_proportional_to_timing_flag = 0;
    s.vui_num_ticks_poc_diff_one_minus1 = 0;
    s.vui_hrd_parameters_present_flag = 0;
    ClearHrd(s);
}

// hrd_parameters (E.2.2) with commonInfPresentFlag 1. What the syntax leaves out reads as 0, except the inferred
// fixed_pic_rate_within_cvs_flag.
void ReadHrd(SPL::BitstreamReader& br, HEVCHdrSPS& s, UINT32 maxSubLayersMinus1)
{
    // Sets the defaults that the branches below rely on: low_delay_hrd_flag, for one, must be 0
    // where it is not coded, because it decides whether cpb_cnt_minus1 is read.
    ClearHrd(s);
    s.nal_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    s.vcl_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.nal_hrd_parameters_present_flag || s.vcl_hrd_parameters_present_flag)
    {
        s.sub_pic_hrd_params_present_flag = static_cast<BYTE>(br.ReadBit());
        if (s.sub_pic_hrd_params_present_flag)
        {
            s.tick_divisor_minus2 = static_cast<BYTE>(br.ReadBits(8));
            s.du_cpb_removal_delay_increment_length_minus1 = static_cast<BYTE>(br.ReadBits(5));
            s.sub_pic_cpb_params_in_pic_timing_sei_flag = static_cast<BYTE>(br.ReadBit());
            s.dpb_output_delay_du_length_minus1 = static_cast<BYTE>(br.ReadBits(5));
        }
        s.bit_rate_scale = static_cast<BYTE>(br.ReadBits(4));
        s.cpb_size_scale = static_cast<BYTE>(br.ReadBits(4));
        if (s.sub_pic_hrd_params_present_flag)
            s.cpb_size_du_scale = static_cast<BYTE>(br.ReadBits(4));
        s.initial_cpb_removal_delay_length_minus1 = static_cast<BYTE>(br.ReadBits(5));
        s.au_cpb_removal_delay_length_minus1 = static_cast<BYTE>(br.ReadBits(5));
        s.dpb_output_delay_length_minus1 = static_cast<BYTE>(br.ReadBits(5));
    }
    // 0, 1 or 2: the sub-layer entries are coded once for the NAL parameters and once more for the
    // VCL parameters.
    const UINT32 sets = (s.nal_hrd_parameters_present_flag ? 1 : 0) + (s.vcl_hrd_parameters_present_flag ? 1 : 0);
    // maxSubLayersMinus1 comes from a 3-bit code and is at most 7; the second condition ties the
    // loop to the size of the arrays.
    for (UINT32 i = 0; i <= maxSubLayersMinus1 && i < 8; ++i)
    {
        s.fixed_pic_rate_general_flag[i] = static_cast<BYTE>(br.ReadBit());
        // A general flag of 1 implies this one, and no bit is coded for it then.
        s.fixed_pic_rate_within_cvs_flag[i] = s.fixed_pic_rate_general_flag[i] ? 1 : static_cast<BYTE>(br.ReadBit());
        if (s.fixed_pic_rate_within_cvs_flag[i])
            s.elemental_duration_in_tc_minus1[i] = br.ReadUE();
        else
            s.low_delay_hrd_flag[i] = static_cast<BYTE>(br.ReadBit());
        // The count is coded only when low delay is off, which includes the case above where that
        // flag was not coded. Otherwise it stays 0, meaning one entry.
        if (!s.low_delay_hrd_flag[i])
            s.cpb_cnt_minus1[i] = Saturated(br.ReadUE());
        // sub_layer_hrd_parameters (E.2.3) of the NAL and of the VCL parameters, passed over.
        const UINT32 entries = (static_cast<UINT32>(s.cpb_cnt_minus1[i]) + 1) * sets;
        // With cpb_cnt_minus1 3 and both parameter sets, (3 + 1) * 2 = 8 entries are passed over.
        // As the count is a saturated byte, the loop ends after at most 256 * 2 = 512 turns,
        // whatever the stream holds.
        for (UINT32 k = 0; k < entries; ++k)
        {
            br.ReadUE(); // bit_rate_value_minus1
            br.ReadUE(); // cpb_size_value_minus1
            if (s.sub_pic_hrd_params_present_flag)
            {
                br.ReadUE(); // cpb_size_du_value_minus1
                br.ReadUE(); // bit_rate_du_value_minus1
            }
            br.ReadBit(); // cbr_flag
        }
    }
}

void ReadVui(SPL::BitstreamReader& br, HEVCHdrSPS& s)
{
    // Clearing first lets each branch below write just what is coded; a field whose flag is 0 then
    // reads as 0.
    ClearVui(s);
    s.aspect_ratio_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.aspect_ratio_info_present_flag)
    {
        s.aspect_ratio_idc = static_cast<BYTE>(br.ReadBits(8));
        // E.3.1: 255 is EXTENDED_SAR.
        if (s.aspect_ratio_idc == 255)
        {
            s.sar_width = static_cast<UINT16>(br.ReadBits(16));
            s.sar_height = static_cast<UINT16>(br.ReadBits(16));
        }
    }
    s.overscan_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.overscan_info_present_flag)
        s.overscan_appropriate_flag = static_cast<BYTE>(br.ReadBit());
    s.video_signal_type_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.video_signal_type_present_flag)
    {
        s.video_format = static_cast<BYTE>(br.ReadBits(3));
        s.video_full_range_flag = static_cast<BYTE>(br.ReadBit());
        s.colour_description_present_flag = static_cast<BYTE>(br.ReadBit());
        if (s.colour_description_present_flag)
        {
            s.colour_primaries = static_cast<BYTE>(br.ReadBits(8));
            s.transfer_characteristics = static_cast<BYTE>(br.ReadBits(8));
            s.matrix_coeffs = static_cast<BYTE>(br.ReadBits(8));
        }
    }
    s.chroma_loc_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.chroma_loc_info_present_flag)
    {
        s.chroma_sample_loc_type_top_field = br.ReadUE();
        s.chroma_sample_loc_type_bottom_field = br.ReadUE();
    }
    s.neutral_chroma_indication_flag = static_cast<BYTE>(br.ReadBit());
    s.field_seq_flag = static_cast<BYTE>(br.ReadBit());
    s.frame_field_info_present_flag = static_cast<BYTE>(br.ReadBit());
    s.default_display_window_flag = static_cast<BYTE>(br.ReadBit());
    if (s.default_display_window_flag)
    {
        s.def_disp_win_left_offset = br.ReadUE();
        s.def_disp_win_right_offset = br.ReadUE();
        s.def_disp_win_top_offset = br.ReadUE();
        s.def_disp_win_bottom_offset = br.ReadUE();
    }
    s.vui_timing_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (s.vui_timing_info_present_flag)
    {
        // Both are full 32-bit values, so products and doubled values made from them need 64 bits,
        // as in HasTimingInfo and GetTimePerFrame.
        s.vui_num_units_in_tick = br.ReadBits(32);
        s.vui_time_scale = br.ReadBits(32);
        s.vui_poc_proportional_to_timing_flag = static_cast<BYTE>(br.ReadBit());
        if (s.vui_poc_proportional_to_timing_flag)
            s.vui_num_ticks_poc_diff_one_minus1 = br.ReadUE();
        // Coded only within the timing info. Without timing it keeps the 0 from ClearVui, and
        // ReadHrd is not called.
        s.vui_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    }
    // sps_max_sub_layers is at least 1, because ParseSPS adds 1 to the coded value, so the
    // subtraction cannot wrap.
    if (s.vui_hrd_parameters_present_flag)
        ReadHrd(br, s, s.sps_max_sub_layers - 1u);
}
} // namespace

// Fields are written as they are read, before the range checks that follow them. After a false
// return the record can therefore hold part of the new SPS next to older values, and its contents
// must not be used.
bool ParseSPS(HEVCHdrSPS& sps, const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br(1);
    if (!OpenParameterSet(sps, data, size, kHEVCNalSPS, br))
        return false;
    sps.sps_video_parameter_set_id = static_cast<BYTE>(br.ReadBits(4));
    sps.sps_max_sub_layers = static_cast<BYTE>(br.ReadBits(3) + 1);
    sps.sps_temporal_id_nesting_flag = static_cast<BYTE>(br.ReadBit());
    // The sub-layer count must be known by now: the length of this structure depends on it, and a
    // wrong count would misplace every field that follows.
    sps.profile_tier_level.Read(br, sps.sps_max_sub_layers);

    sps.sps_seq_parameter_set_id = br.ReadUE();
    if (sps.sps_seq_parameter_set_id > kHEVCMaxSpsId)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"SPL_HEVC::ParseSPS BAD sps_id %d",
                static_cast<int>(sps.sps_seq_parameter_set_id));
        return false;
    }
    const UINT32 chromaFormat = br.ReadUE();
    sps.chroma_format_idc = static_cast<INT32>(chromaFormat);
    // Coded only for chroma format 3 (4:4:4); for other formats the next bit already belongs to
    // the picture width.
    sps.separate_colour_plane_flag = chromaFormat == 3 ? static_cast<BYTE>(br.ReadBit()) : 0;
    sps.pic_width_in_luma_samples = br.ReadUE();
    sps.pic_height_in_luma_samples = br.ReadUE();
    sps.conformance_window_flag = static_cast<BYTE>(br.ReadBit());
    // Reset explicitly, since an SPS without a window would otherwise keep the offsets of an
    // earlier one.
    sps.conf_win_left_offset = 0;
    sps.conf_win_right_offset = 0;
    sps.conf_win_top_offset = 0;
    sps.conf_win_bottom_offset = 0;
    if (sps.conformance_window_flag)
    {
        // Stored as coded, in chroma sample units, and not subtracted from the picture size. In
        // 4:2:0 a coded height of 1088 with a bottom offset of 4 shows 1088 - 2 * 4 = 1080 lines.
        sps.conf_win_left_offset = br.ReadUE();
        sps.conf_win_right_offset = br.ReadUE();
        sps.conf_win_top_offset = br.ReadUE();
        sps.conf_win_bottom_offset = br.ReadUE();
    }
    // A code of 2 gives 10-bit samples.
    sps.BitDepthY = Saturated(static_cast<UINT64>(br.ReadUE()) + 8);
    sps.BitDepthC = Saturated(static_cast<UINT64>(br.ReadUE()) + 8);
    // The derived sizes are summed at 64 bits, so that no huge code wraps into the range checked below.
    const UINT64 log2MaxPocLsb = static_cast<UINT64>(br.ReadUE()) + 4;
    sps.log2_max_pic_order_cnt_lsb = Clamped(log2MaxPocLsb);

    // The flag says whether the ordering values are coded for each sub-layer or only once, for the
    // highest.
    const BYTE orderingInfoPresent = static_cast<BYTE>(br.ReadBit());
    ReadSubLayerOrdering(br, orderingInfoPresent, sps.sps_max_sub_layers, sps.sps_max_dec_pic_buffering_minus1,
                         sps.sps_max_num_reorder_pics, sps.sps_max_latency_increase_plus1);

    const UINT64 minCbLog2 = static_cast<UINT64>(br.ReadUE()) + 3;
    // Codes 0 and 3 give 3 and then 6, a 64x64 CTB. At 32 bits, 13 plus a difference of 4294967288
    // would wrap to 5 and pass the range check; here it stays 4294967301 and is refused.
    const UINT64 ctbLog2 = minCbLog2 + br.ReadUE();
    sps.MinCbLog2SizeY = Clamped(minCbLog2);
    sps.CtbLog2SizeY = Clamped(ctbLog2);
    // Codes 0 and 3 give 2 and 5, transforms from 4x4 to 32x32.
    const UINT64 minTrafoLog2 = static_cast<UINT64>(br.ReadUE()) + 2;
    sps.Log2MinTrafoSize = Clamped(minTrafoLog2);
    sps.Log2MaxTrafoSize = Clamped(minTrafoLog2 + br.ReadUE());
    sps.max_transform_hierarchy_depth_inter_plus1 = Clamped(static_cast<UINT64>(br.ReadUE()) + 1);
    sps.max_transform_hierarchy_depth_intra_plus1 = Clamped(static_cast<UINT64>(br.ReadUE()) + 1);

    if (sps.pic_width_in_luma_samples < kHEVCMinPicSize || sps.pic_width_in_luma_samples > kHEVCMaxPicSize)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"SPL_HEVC::ParseSPS BAD m_pic_width_in_luma_samples %d",
                static_cast<int>(sps.pic_width_in_luma_samples));
        return false;
    }
    if (sps.pic_height_in_luma_samples < kHEVCMinPicSize || sps.pic_height_in_luma_samples > kHEVCMaxPicSize)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"SPL_HEVC::ParseSPS BAD m_pic_height_in_luma_samples %d",
                static_cast<int>(sps.pic_height_in_luma_samples));
        return false;
    }
    // The slice header shifts by CtbLog2SizeY and reads log2_max_pic_order_cnt_lsb bits: both stay within the
    // standard's ranges or the SPS is not used.
    if (ctbLog2 < kHEVCMinCtbLog2SizeY || ctbLog2 > kHEVCMaxCtbLog2SizeY)
        return false;
    if (log2MaxPocLsb < kHEVCMinLog2MaxPocLsb || log2MaxPocLsb > kHEVCMaxLog2MaxPocLsb)
        return false;
    // Must stay behind the range check, as a shift of a 32-bit value by 32 or more is undefined.
    // The values 4, 5 and 6 give 16, 32 and 64.
    sps.CtbSizeY = 1u << sps.CtbLog2SizeY;
    sps.CtbSizeYHeight = sps.CtbSizeY;

    sps.scaling_list_enabled_flag = static_cast<BYTE>(br.ReadBit());
    // Lists can be enabled without being sent, in which case no list data follows and the default
    // lists apply.
    sps.sps_scaling_list_data_present_flag = sps.scaling_list_enabled_flag ? static_cast<BYTE>(br.ReadBit()) : 0;
    if (sps.sps_scaling_list_data_present_flag)
        SkipScalingListData(br);
    br.ReadBit();     // amp_enabled_flag
    br.ReadBit();     // sample_adaptive_offset_enabled_flag
    // The PCM fields follow only when this bit is 1; the 8 bits skipped first are two 4-bit
    // depths.
    if (br.ReadBit()) // pcm_enabled_flag
    {
        br.SkipBits(8); // pcm_sample_bit_depth_luma_minus1, pcm_sample_bit_depth_chroma_minus1
        br.ReadUE();    // log2_min_pcm_luma_coding_block_size_minus3
        br.ReadUE();    // log2_diff_max_min_pcm_luma_coding_block_size
        br.ReadBit();   // pcm_loop_filter_disabled_flag
    }

    sps.num_short_term_ref_pic_sets = br.ReadUE();
    // Checked before the loop, because the index of each set also indexes numDeltaPocs, which has
    // 64 elements.
    if (sps.num_short_term_ref_pic_sets > kHEVCMaxShortTermRefPicSets)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"SPL_HEVC::ParseSPS BAD m_num_short_term_ref_pic_sets %d",
                static_cast<int>(sps.num_short_term_ref_pic_sets));
        return false;
    }
    UINT32 numDeltaPocs[kHEVCMaxShortTermRefPicSets] = {};
    for (UINT32 i = 0; i < sps.num_short_term_ref_pic_sets; ++i)
        if (!SkipShortTermRefPicSet(br, i, sps.num_short_term_ref_pic_sets, numDeltaPocs))
            return false;
    if (br.ReadBit()) // long_term_ref_pics_present_flag
    {
        const UINT32 numLongTerm = br.ReadUE();
        // With both factors limited, the skip is at most 32 * (16 + 1) = 544 bits and the product
        // cannot overflow.
        if (numLongTerm > kHEVCMaxLongTermRefPicsSps)
            return false;
        // lt_ref_pic_poc_lsb_sps is u(v) of log2_max_pic_order_cnt_lsb bits, and used_by_curr_pic_lt_sps_flag.
        br.SkipBits(numLongTerm * (sps.log2_max_pic_order_cnt_lsb + 1));
    }
    br.ReadBit(); // sps_temporal_mvp_enabled_flag
    br.ReadBit(); // strong_intra_smoothing_enabled_flag
    sps.vui_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    if (sps.vui_parameters_present_flag)
        ReadVui(br, sps);
    else
        ClearVui(sps);
    // Reached only when every check has passed, so a valid record has its CTB size and POC width
    // in range.
    sps.m_bValid = 1;
    return true;
}

// Tells whether the VUI timing yields a usable duration. A zero scale would divide by zero, and
// zero units would give a duration of 0. With 1001 / 30000 the quotient is 2002 / 30000 = 0, which
// is accepted; 107 / 1 gives 214 and is refused, so ticks of 107 seconds or more fall back to the
// default.
bool HEVCHdrSPS::HasTimingInfo() const
{
    if (!IsValid() || !vui_parameters_present_flag || !vui_timing_info_present_flag || vui_time_scale == 0 ||
        vui_num_units_in_tick == 0)
        return false;
    // The guard on the full product: a tick of 2^31 or more must not wrap into a small quotient. A quotient
    // below 214 keeps the duration below 2^31 100-ns units.
    return 2 * static_cast<UINT64>(vui_num_units_in_tick) / vui_time_scale < 214;
}

// Multiplies before dividing, at 64 bits, to keep the fraction: 1001 * 10000000 / 30000 = 333666,
// rounded down, and 1 / 25 gives 400000. The result fits 32 bits because HasTimingInfo has bounded
// it. An SPS that is not valid gets the default too, so the result is never 0 for want of timing.
UINT32 HEVCHdrSPS::GetTimePerFrame() const
{
    // E.3.1: a picture lasts one clock tick of vui_num_units_in_tick / vui_time_scale seconds.
    if (HasTimingInfo())
        return static_cast<UINT32>(static_cast<UINT64>(vui_num_units_in_tick) * 10000000u / vui_time_scale);
    return kHEVCDefaultTimePerFrame;
}
} // namespace SPL_HEVC
