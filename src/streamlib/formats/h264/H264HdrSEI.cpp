/*
 * Decodes the messages of an SEI NAL unit into one record per payload type. The entry points check
 * for type 6, ReadMessages walks the messages, and ReadMessage notes each known type and decodes
 * its payload. Buffering period and picture timing take their field lengths from the SPS passed
 * in, so it must be the one in force. Those two are built in a local and copied when complete; the
 * other records are written in place. Reset clears the set of types but not the records, so check
 * HasPayloadType before using a record.
 */
#include "streamlib/formats/h264/H264HdrSEI.h"

#include "streamlib/formats/h264/SEIMessageReader.h"

namespace SPL_H264
{
namespace
{
// Table D-1: NumClockTS and the frames a picture lasts, by pic_struct 0 to 8.
constexpr INT32 kNumClockTS[9] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
// Both tables share the index: pic_struct 5 gives 3 timestamps and 1.5 frames.
constexpr float kFrameCountFactor[9] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.5f, 1.5f, 2.0f, 3.0f};

BYTE Bit(SPL::BitstreamReader& br) { return static_cast<BYTE>(br.ReadBit()); }
// n must be 8 or less, or the upper bits are lost in the cast.
BYTE Bits8(SPL::BitstreamReader& br, UINT32 n) { return static_cast<BYTE>(br.ReadBits(n)); }

// A list of ue(v) values of which only the last is kept. The count comes from the stream: the list ends where
// the data does, each value taking at least one bit.
void ReadLastUE(SPL::BitstreamReader& br, UINT64 count, UINT32& last)
{
    // The 64-bit count lets a caller pass a minus1 value plus one without wrapping to 0. With a
    // count of 0, last keeps its earlier value.
    for (UINT64 j = 0; j < count && br.HasMoreData(); ++j)
        last = br.ReadUE();
}
} // namespace

bool H264HdrSEI::Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet& sps)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 6))
        return false;
    return ReadMessages(data + m_cbStartCode + 1, size - m_cbStartCode - 1, sps);
}

bool H264HdrSEI::ReadNalUnit(const BYTE* nal, UINT32 size, const H264HdrSeqParSet& sps)
{
    Reset();
    if (!ReadNalUnitHeader(nal, size) || nal_unit_type != 6)
        return false;
    return ReadMessages(nal + 1, size - 1, sps);
}

bool H264HdrSEI::ReadMessages(const BYTE* rbsp, UINT32 size, const H264HdrSeqParSet& sps)
{
    // Callers may come here directly, without Reset, so the results of an earlier read are cleared
    // here too.
    m_bValid = 0;
    m_qwPayloadTypes = 0;
    if (rbsp == nullptr)
        return false;
    SEIMessageReader messages(rbsp, size);
    // Types of 46 and above are folded into 46 before the cast, so that narrowing cannot turn one
    // into a known type; ReadMessage then ignores them.
    for (SEIMessage m; messages.Next(m);)
        ReadMessage(m.payloadType < kH264SeiTypeCount ? static_cast<UINT32>(m.payloadType) : kH264SeiTypeCount,
                    m.payload, m.span, m.payloadSize, sps);
    // A NAL unit holding nothing but unknown types answers false, though its messages were walked.
    m_bValid = m_qwPayloadTypes != 0 ? 1 : 0;
    return m_bValid != 0;
}

// span sets how many bytes the bit reader may use, while payloadSize is the length that types 4
// and 5 count by. The two are separate values and must not be exchanged.
void H264HdrSEI::ReadMessage(UINT32 type, const BYTE* payload, UINT32 span, UINT32 payloadSize,
                             const H264HdrSeqParSet& sps)
{
    if (type >= kH264SeiTypeCount)
        return;
    // Set before decoding, so the bit tells that the message was met, not that its fields were all
    // read. The 64-bit constant is needed for types 32 to 45.
    m_qwPayloadTypes |= 1ull << type;
    // Each payload has its own reader, so a case may stop early or ignore the rest without
    // shifting the next message.
    SPL::BitstreamReader br(1);
    br.Init(payload, H264ReaderSize(span));
    switch (type)
    {
    case 0:
        ReadBufferingPeriod(br, sps);
        break;
    case 1:
        ReadPicTiming(br, sps);
        break;
    case 2:
    {
        H264SEIPanScanRect& r = m_PanScanRect;
        // Cleared first so that the break below leaves the record invalid.
        r.m_bValid = 0;
        r.pan_scan_rect_id = br.ReadUE();
        r.pan_scan_rect_cancel_flag = Bit(br);
        // A cancel message is valid too but leaves the offsets of an earlier one in place; test
        // the cancel flag before using them.
        if (!r.pan_scan_rect_cancel_flag)
        {
            r.pan_scan_cnt_minus1 = br.ReadUE();
            // The offset arrays hold 3 entries, so 2 is the largest index that may be filled.
            if (r.pan_scan_cnt_minus1 > 2)
                break;
            for (UINT32 i = 0; i <= r.pan_scan_cnt_minus1; ++i)
            {
                r.pan_scan_rect_left_offset[i] = br.ReadSE();
                r.pan_scan_rect_right_offset[i] = br.ReadSE();
                r.pan_scan_rect_top_offset[i] = br.ReadSE();
                r.pan_scan_rect_bottom_offset[i] = br.ReadSE();
            }
            r.pan_scan_rect_repetition_period = br.ReadUE();
        }
        r.m_bValid = 1;
        break;
    }
    case 4:
    {
        H264SEIUserDataRegistered& u = m_UserDataRegistered;
        u.itu_t_t35_country_code = Bits8(br, 8);
        // Counts the bytes already taken. With payloadSize 10 and no extension byte, used is 1, 64
        // bits are skipped and the tenth byte is read as the last.
        UINT32 used = 1;
        if (u.itu_t_t35_country_code == 0xFF)
        {
            u.itu_t_t35_country_code_extension_byte = Bits8(br, 8);
            ++used;
        }
        if (payloadSize > used)
        {
            // A payload of more than 512 MiB does not fit one 32-bit skip.
            for (UINT64 bits = (static_cast<UINT64>(payloadSize) - used - 1) * 8; bits != 0;)
            {
                const UINT32 step = static_cast<UINT32>(bits < 0x80000000u ? bits : 0x80000000u);
                br.SkipBits(step);
                bits -= step;
            }
            u.m_bLastPayloadByte = Bits8(br, 8);
        }
        break;
    }
    case 5:
        // A payload too short for the 16 bytes leaves the earlier identifier unchanged.
        if (payloadSize >= 16)
        {
            for (BYTE& b : m_UserDataUnregistered.uuid_iso_iec_11578)
                b = Bits8(br, 8);
        }
        break;
    case 6:
        m_RecoveryPoint.recovery_frame_cnt = br.ReadUE();
        m_RecoveryPoint.exact_match_flag = Bit(br);
        m_RecoveryPoint.broken_link_flag = Bit(br);
        m_RecoveryPoint.changing_slice_group_idc = Bits8(br, 2);
        break;
    case 9:
        m_SceneInfo.scene_info_present_flag = Bit(br);
        if (m_SceneInfo.scene_info_present_flag)
        {
            m_SceneInfo.scene_id = br.ReadUE();
            m_SceneInfo.scene_transition_type = br.ReadUE();
            // second_scene_id is coded for transition types above 3; for the others it keeps its
            // earlier value.
            if (m_SceneInfo.scene_transition_type > 3)
                m_SceneInfo.second_scene_id = br.ReadUE();
        }
        break;
    case 18: // motion-constrained slice group set: num_slice_groups_in_set_minus1, not kept
        br.ReadUE();
        break;
    case 24:
        ReadScalabilityInfo(br);
        break;
    case 25:
        m_dwSubPicLayerId = br.ReadUE();
        break;
    case 29:
        m_dwLayerDependencyChangeLayerId = br.ReadUE();
        m_bLayerDependencyChangeIdValid = m_dwLayerDependencyChangeLayerId < 2048 ? 1 : 0;
        break;
    case 32:
        num_info_entries_minus1 = br.ReadUE();
        // Up to 8 entries are read, for values 0 to 7. A larger value stays stored with no entries
        // read, so check it before using it as a bound on the arrays.
        if (num_info_entries_minus1 < kH264MaxQualityLayerEntries)
        {
            for (UINT32 i = 0; i <= num_info_entries_minus1; ++i)
            {
                entry_dependency_id[i] = Bits8(br, 3);
                quality_layer_crc[i] = br.ReadBits(16);
            }
        }
        break;
    case 36:
        m_dwParallelDecodingSpsId = br.ReadUE();
        break;
    case 43:
        num_operation_points = br.ReadUE();
        break;
    default:
        break;
    }
}

void H264HdrSEI::ReadBufferingPeriod(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps)
{
    // The early returns here leave the previous m_BufferingPeriod standing, unlike ReadPicTiming,
    // which clears its record first.
    if (!sps.IsValid() || !sps.vui_parameters_present_flag)
        return;
    H264SEIBufferingPeriod bp;
    bp.seq_parameter_set_id = br.ReadUE();
    struct Side
    {
        bool present;
        const H264HRDParameters& hrd;
        INT32& count;
        UINT32* delay;
        UINT32* offset;
    };
    // Ties each HRD to the arrays it fills so that one loop serves both. The NAL entry must stay
    // first, as its delays come first in the payload.
    const Side sides[2] = {
        {sps.HasNalHrd(), sps.m_NalHrd, bp.m_iNalCount, bp.nal_initial_cpb_removal_delay,
         bp.nal_initial_cpb_removal_delay_offset},
        {sps.HasVclHrd(), sps.m_VclHrd, bp.m_iVclCount, bp.vcl_initial_cpb_removal_delay,
         bp.vcl_initial_cpb_removal_delay_offset},
    };
    for (const Side& side : sides)
    {
        if (!side.present)
            continue;
        const UINT32 length = side.hrd.initial_cpb_removal_delay_length_minus1;
        // A count too large for the arrays gives 0 entries; cpb_cnt_minus1 = 0 gives 1.
        const UINT32 entries = side.hrd.cpb_cnt_minus1 < kH264MaxCpbCount ? side.hrd.cpb_cnt_minus1 + 1 : 0;
        for (UINT32 i = 0; i < entries; ++i)
        {
            if (br.GetBytesLeft() < 4 || length > 31)
                return;
            side.delay[i] = br.ReadBits(length + 1);
            side.offset[i] = br.ReadBits(length + 1);
        }
        // Reached once every pair of this side is read, so count matches the filled entries.
        side.count = static_cast<INT32>(entries);
    }
    bp.m_bValid = 1;
    m_BufferingPeriod = bp;
}

void H264HdrSEI::ReadPicTiming(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps)
{
    // Cleared before any check, so that after a failed read the timing of an earlier picture
    // cannot pass for this one: m_bValid is 0 and pic_struct is -1.
    m_PicTiming = H264SEIPicTiming();
    if (!sps.IsValid())
        return;
    H264SEIPicTiming pt;
    pt.pic_struct_present_flag = sps.HasPicStruct() ? 1 : 0;
    // D.2.3: the delays are coded when either HRD is present, with the NAL HRD's lengths first.
    const H264HRDParameters* hrd = sps.HasNalHrd() ? &sps.m_NalHrd : sps.HasVclHrd() ? &sps.m_VclHrd : nullptr;
    if (hrd != nullptr)
    {
        // The coded lengths are one below the real ones, so 31 means 32 bits, the most that the
        // UINT32 fields hold.
        if (hrd->cpb_removal_delay_length_minus1 > 31 || hrd->dpb_output_delay_length_minus1 > 31)
            return;
        pt.cpb_removal_delay = br.ReadBits(hrd->cpb_removal_delay_length_minus1 + 1);
        pt.dpb_output_delay = br.ReadBits(hrd->dpb_output_delay_length_minus1 + 1);
    }
    if (pt.pic_struct_present_flag)
    {
        if (br.GetBitsLeft() < 4)
            return;
        pt.pic_struct = static_cast<INT32>(br.ReadBits(4));
        // Values 9 to 15 are outside the tables and give no timestamps and a factor of 1. The
        // largest table entry, 3, matches the size of m_ClockTS.
        pt.NumClockTS = pt.pic_struct < 9 ? kNumClockTS[pt.pic_struct] : 0;
        pt.m_fFrameCountFactor = pt.pic_struct < 9 ? kFrameCountFactor[pt.pic_struct] : 1.0f;
        const UINT32 timeOffsetLength = hrd != nullptr ? hrd->time_offset_length : 0;
        // If the data ends early the message still counts as valid: NumClockTS keeps the table's
        // value, and timestamps not reached have clock_timestamp_flag 0.
        for (INT32 i = 0; i < pt.NumClockTS && br.HasMoreData(); ++i)
        {
            H264SEIClockTimestamp& ts = pt.m_ClockTS[i];
            ts.clock_timestamp_flag = Bit(br);
            if (!ts.clock_timestamp_flag)
                continue;
            ts.ct_type = Bits8(br, 2);
            ts.nuit_field_based_flag = Bit(br);
            ts.counting_type = Bits8(br, 5);
            ts.full_timestamp_flag = Bit(br);
            ts.discontinuity_flag = Bit(br);
            ts.cnt_dropped_flag = Bit(br);
            ts.n_frames = Bits8(br, 8);
            // A full timestamp codes all three values without their flags, so seconds_flag,
            // minutes_flag and hours_flag stay 0; test full_timestamp_flag before relying on them.
            if (ts.full_timestamp_flag)
            {
                ts.seconds_value = Bits8(br, 6);
                ts.minutes_value = Bits8(br, 6);
                ts.hours_value = Bits8(br, 5);
            }
            else
            {
                // Each unit is coded only if the smaller one is: no minutes without seconds, no
                // hours without minutes.
                ts.seconds_flag = Bit(br);
                if (ts.seconds_flag)
                {
                    ts.seconds_value = Bits8(br, 6);
                    ts.minutes_flag = Bit(br);
                    if (ts.minutes_flag)
                    {
                        ts.minutes_value = Bits8(br, 6);
                        ts.hours_flag = Bit(br);
                        if (ts.hours_flag)
                            ts.hours_value = Bits8(br, 5);
                    }
                }
            }
            if (timeOffsetLength > 0)
            {
                // Returning here drops the whole message, including the delays already read,
                // because pt is not copied.
                if (timeOffsetLength > 32)
                    return;
                ts.time_offset = br.ReadBits(timeOffsetLength);
            }
        }
    }
    else
    {
        // Replaces the initial -1, which is thereby left to mean that no message was read.
        pt.pic_struct = 0;
        pt.m_fFrameCountFactor = 1.0f;
    }
    pt.m_bValid = 1;
    m_PicTiming = pt;
}

// Writes straight into m_ScalabilityInfo, which has no valid flag. The presence flags near the
// start of a layer decide which later blocks are coded, so each block must be read in place and in
// full, or the layers after it are misread.
void H264HdrSEI::ReadScalabilityInfo(SPL::BitstreamReader& br)
{
    H264SEIScalabilityInfo& si = m_ScalabilityInfo;
    si.temporal_id_nesting_flag = Bit(br);
    si.priority_layer_info_present_flag = Bit(br);
    si.priority_id_setting_flag = Bit(br);
    const UINT32 layers = br.ReadUE();
    // Keeps the coded value, which can go beyond the 32 entries of m_Layers; a loop over the
    // layers needs its own bound.
    si.num_layers_minus1 = static_cast<INT32>(layers);
    // Only the first 32 layers are read; the message is not followed further.
    const UINT64 count = static_cast<UINT64>(layers) + 1;
    // The sum is made in 64 bits, so a coded 0xFFFFFFFF becomes 2^32 rather than 0.
    for (UINT64 i = 0; i < count && i < kH264MaxScalabilityLayers && br.HasMoreData(); ++i)
    {
        H264SEIScalabilityLayer& l = si.m_Layers[i];
        const UINT32 layerId = br.ReadUE();
        l.layer_id = static_cast<BYTE>(layerId);
        l.priority_id = Bits8(br, 6);
        l.discardable_flag = Bit(br);
        l.dependency_id = Bits8(br, 3);
        l.quality_id = Bits8(br, 4);
        l.temporal_id = Bits8(br, 3);
        l.sub_pic_layer_flag = Bit(br);
        l.sub_region_layer_flag = Bit(br);
        l.iroi_division_info_present_flag = Bit(br);
        l.profile_level_info_present_flag = Bit(br);
        l.bitrate_info_present_flag = Bit(br);
        l.frm_rate_info_present_flag = Bit(br);
        l.frm_size_info_present_flag = Bit(br);
        l.layer_dependency_info_present_flag = Bit(br);
        l.parameter_sets_info_present_flag = Bit(br);
        l.bitstream_restriction_info_present_flag = Bit(br);
        l.exact_inter_layer_pred_flag = Bit(br);
        if (l.sub_pic_layer_flag || l.iroi_division_info_present_flag)
            l.exact_sample_value_match_flag = Bit(br);
        l.layer_conversion_flag = Bit(br);
        l.layer_output_flag = Bit(br);
        if (l.profile_level_info_present_flag)
            l.layer_profile_level_idc = br.ReadBits(24);
        if (l.bitrate_info_present_flag)
        {
            l.avg_bitrate = br.ReadBits(16);
            l.max_bitrate_layer = br.ReadBits(16);
            l.max_bitrate_layer_representation = br.ReadBits(16);
            l.max_bitrate_calc_window = br.ReadBits(16);
        }
        if (l.frm_rate_info_present_flag)
        {
            l.constant_frm_rate_idc = Bits8(br, 2);
            l.avg_frm_rate = br.ReadBits(16);
        }
        // The frame size is also coded when the layer has IROI division info, even if its own flag
        // is 0.
        if (l.frm_size_info_present_flag || l.iroi_division_info_present_flag)
        {
            l.frm_width_in_mbs_minus1 = br.ReadUE();
            l.frm_height_in_mbs_minus1 = br.ReadUE();
        }
        if (l.sub_region_layer_flag)
        {
            l.base_region_layer_id = br.ReadUE();
            l.dynamic_rect_flag = Bit(br);
            if (!l.dynamic_rect_flag)
            {
                l.horizontal_offset = br.ReadBits(16);
                l.vertical_offset = br.ReadBits(16);
                l.region_width = br.ReadBits(16);
                l.region_height = br.ReadBits(16);
            }
        }
        if (l.sub_pic_layer_flag)
            l.roi_id = br.ReadUE();
        if (l.iroi_division_info_present_flag)
        {
            l.iroi_grid_flag = Bit(br);
            if (l.iroi_grid_flag)
            {
                l.grid_width_in_mbs_minus1 = br.ReadUE();
                l.grid_height_in_mbs_minus1 = br.ReadUE();
            }
            else
            {
                l.num_rois_minus1 = br.ReadUE();
                // A 32-bit j could never pass a num_rois_minus1 of 0xFFFFFFFF; the data check ends
                // such a loop. Each region overwrites the one before.
                for (UINT64 j = 0; j <= l.num_rois_minus1 && br.HasMoreData(); ++j)
                {
                    l.first_mb_in_roi = br.ReadUE();
                    l.roi_width_in_mbs_minus1 = br.ReadUE();
                    l.roi_height_in_mbs_minus1 = br.ReadUE();
                }
            }
        }
        // A layer codes either its own list or a delta in its place, so one branch always reads
        // something. The parameter sets below follow the same pattern.
        if (l.layer_dependency_info_present_flag)
        {
            l.num_directly_dependent_layers = br.ReadUE();
            ReadLastUE(br, l.num_directly_dependent_layers, l.directly_dependent_layer_id_delta_minus1);
        }
        else
            l.layer_dependency_info_src_layer_id_delta = br.ReadUE();
        if (l.parameter_sets_info_present_flag)
        {
            l.num_seq_parameter_sets = br.ReadUE();
            ReadLastUE(br, l.num_seq_parameter_sets, l.seq_parameter_set_id_delta);
            l.num_subset_seq_parameter_sets = br.ReadUE();
            ReadLastUE(br, l.num_subset_seq_parameter_sets, l.subset_seq_parameter_set_id_delta);
            l.num_pic_parameter_sets_minus1 = br.ReadUE();
            ReadLastUE(br, static_cast<UINT64>(l.num_pic_parameter_sets_minus1) + 1, l.pic_parameter_set_id_delta);
        }
        else
            l.parameter_sets_info_src_layer_id_delta = br.ReadUE();
        if (l.bitstream_restriction_info_present_flag)
        {
            l.motion_vectors_over_pic_boundaries_flag = Bit(br);
            l.max_bytes_per_pic_denom = br.ReadUE();
            l.max_bits_per_mb_denom = br.ReadUE();
            l.log2_max_mv_length_horizontal = br.ReadUE();
            l.log2_max_mv_length_vertical = br.ReadUE();
            l.max_num_reorder_frames = br.ReadUE();
            l.max_dec_frame_buffering = br.ReadUE();
        }
        if (l.layer_conversion_flag)
        {
            l.conversion_type_idc = br.ReadUE();
            // Both passes fill the same fields. If the second has flag 0, rewriting_info_flag ends
            // as 0 while the profile and bitrates of the first pass remain.
            for (int j = 0; j < 2; ++j)
            {
                l.rewriting_info_flag = Bit(br);
                if (l.rewriting_info_flag)
                {
                    l.rewriting_profile_level_idc = br.ReadBits(24);
                    l.rewriting_avg_bitrate = br.ReadBits(16);
                    l.rewriting_max_bitrate = br.ReadBits(16);
                }
            }
        }
    }
}
} // namespace SPL_H264
