// The header records on the libx264 streams of the test set, against ffmpeg's trace_headers log and ffprobe.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSEI.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSlice.h"
#include "streamlib/formats/h264/H264StateSlices.h"
#include "support/TestStreams.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
using nal_test::FieldList;
using nal_test::FieldMap;
using nal_test::Indexed;
using nal_test::TraceUnit;

// Given to TraceHeaders as the test for titles that name a whole NAL unit. Names of SEI messages,
// such as "Buffering Period", are deliberately not matched: they belong inside a unit, and the
// trace must end up with one entry per NAL unit.
bool IsUnitTitle(const std::string& s)
{
    return s == "Sequence Parameter Set" || s == "Picture Parameter Set" ||
           s == "Supplemental Enhancement Information" || s == "Slice Header" || s == "Access Unit Delimiter" ||
           s == "Filler Data" || s == "End of Sequence" || s == "End of Stream";
}

// The three fields that start every unit. The forbidden bit is entered as a constant 0, so for
// that one the comparison tests the trace against the standard's value and not against something
// the record has read.
void AddHeader(FieldMap& m, const H264HdrNU& h)
{
    m["forbidden_zero_bit"] = 0;
    m["nal_ref_idc"] = h.nal_ref_idc;
    m["nal_unit_type"] = h.nal_unit_type;
}

// Our records under ffmpeg's names.
FieldMap SpsFieldMap(const H264HdrSeqParSet& s)
{
    // Every field is entered whether or not the stream codes it, so a field that is absent from
    // the stream appears here with whatever value the record gives it. The keys have to match the
    // trace's spelling exactly, as they are the only link between the two sides.
    FieldMap m;
    AddHeader(m, s);
    m["profile_idc"] = s.profile_idc;
    m["constraint_set0_flag"] = s.constraint_set0_flag;
    m["constraint_set1_flag"] = s.constraint_set1_flag;
    m["constraint_set2_flag"] = s.constraint_set2_flag;
    m["constraint_set3_flag"] = s.constraint_set3_flag;
    m["constraint_set4_flag"] = s.constraint_set4_flag;
    m["constraint_set5_flag"] = s.constraint_set5_flag;
    m["reserved_zero_2bits"] = s.reserved_zero_2bits;
    m["level_idc"] = s.level_idc;
    m["seq_parameter_set_id"] = s.seq_parameter_set_id;
    m["chroma_format_idc"] = s.chroma_format_idc;
    m["separate_colour_plane_flag"] = s.separate_colour_plane_flag;
    m["bit_depth_luma_minus8"] = s.bit_depth_luma_minus8;
    m["bit_depth_chroma_minus8"] = s.bit_depth_chroma_minus8;
    m["qpprime_y_zero_transform_bypass_flag"] = s.qpprime_y_zero_transform_bypass_flag;
    m["seq_scaling_matrix_present_flag"] = s.seq_scaling_matrix_present_flag;
    // All twelve flags are entered, although H.264 codes only eight of them unless
    // chroma_format_idc is 3.
    for (size_t i = 0; i < 12; ++i)
        m[Indexed("seq_scaling_list_present_flag", i)] = s.seq_scaling_list_present_flag[i];
    m["log2_max_frame_num_minus4"] = s.log2_max_frame_num_minus4;
    m["pic_order_cnt_type"] = s.pic_order_cnt_type;
    m["log2_max_pic_order_cnt_lsb_minus4"] = s.log2_max_pic_order_cnt_lsb_minus4;
    m["delta_pic_order_always_zero_flag"] = s.delta_pic_order_always_zero_flag;
    m["offset_for_non_ref_pic"] = s.offset_for_non_ref_pic;
    m["offset_for_top_to_bottom_field"] = s.offset_for_top_to_bottom_field;
    m["num_ref_frames_in_pic_order_cnt_cycle"] = s.num_ref_frames_in_pic_order_cnt_cycle;
    // Only as many offsets as the cycle holds are entered; with a count of 0 there are none.
    for (size_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle; ++i)
        m[Indexed("offset_for_ref_frame", i)] = s.offset_for_ref_frame[i];
    m["max_num_ref_frames"] = s.max_num_ref_frames;
    // The two names differ here: the trace's has no "value" in it.
    m["gaps_in_frame_num_allowed_flag"] = s.gaps_in_frame_num_value_allowed_flag;
    m["pic_width_in_mbs_minus1"] = s.pic_width_in_mbs_minus1;
    m["pic_height_in_map_units_minus1"] = s.pic_height_in_map_units_minus1;
    m["frame_mbs_only_flag"] = s.frame_mbs_only_flag;
    m["mb_adaptive_frame_field_flag"] = s.mb_adaptive_frame_field_flag;
    m["direct_8x8_inference_flag"] = s.direct_8x8_inference_flag;
    m["frame_cropping_flag"] = s.frame_cropping_flag;
    m["frame_crop_left_offset"] = s.frame_crop_left_offset;
    m["frame_crop_right_offset"] = s.frame_crop_right_offset;
    m["frame_crop_top_offset"] = s.frame_crop_top_offset;
    m["frame_crop_bottom_offset"] = s.frame_crop_bottom_offset;
    m["vui_parameters_present_flag"] = s.vui_parameters_present_flag;
    nal_test::AddVideoUsability(m, s, s.matrix_coefficients);
    m["timing_info_present_flag"] = s.timing_info_present_flag;
    m["num_units_in_tick"] = s.num_units_in_tick;
    m["time_scale"] = s.time_scale;
    m["fixed_frame_rate_flag"] = s.fixed_frame_rate_flag;
    m["nal_hrd_parameters_present_flag"] = s.nal_hrd_parameters_present_flag;
    m["vcl_hrd_parameters_present_flag"] = s.vcl_hrd_parameters_present_flag;
    // ffmpeg names both HRDs alike; the streams carry at most one.
    const H264HRDParameters& hrd = s.nal_hrd_parameters_present_flag ? s.m_NalHrd : s.m_VclHrd;
    m["cpb_cnt_minus1"] = hrd.cpb_cnt_minus1;
    m["bit_rate_scale"] = hrd.bit_rate_scale;
    m["cpb_size_scale"] = hrd.cpb_size_scale;
    // The count is coded minus one, hence the <=: a value of 0 still means one entry. The second
    // condition keeps the index inside the arrays whatever count was read.
    for (size_t i = 0; i <= hrd.cpb_cnt_minus1 && i < kH264MaxCpbCount; ++i)
    {
        m[Indexed("bit_rate_value_minus1", i)] = hrd.bit_rate_value_minus1[i];
        m[Indexed("cpb_size_value_minus1", i)] = hrd.cpb_size_value_minus1[i];
        m[Indexed("cbr_flag", i)] = hrd.cbr_flag[i];
    }
    m["initial_cpb_removal_delay_length_minus1"] = hrd.initial_cpb_removal_delay_length_minus1;
    m["cpb_removal_delay_length_minus1"] = hrd.cpb_removal_delay_length_minus1;
    m["dpb_output_delay_length_minus1"] = hrd.dpb_output_delay_length_minus1;
    m["time_offset_length"] = hrd.time_offset_length;
    // This flag is taken from the SPS record itself and not from the HRD chosen above, since the
    // syntax has it once, after both HRDs.
    m["low_delay_hrd_flag"] = s.low_delay_hrd_flag;
    m["pic_struct_present_flag"] = s.pic_struct_present_flag;
    m["bitstream_restriction_flag"] = s.bitstream_restriction_flag;
    m["motion_vectors_over_pic_boundaries_flag"] = s.motion_vectors_over_pic_boundaries_flag;
    m["max_bytes_per_pic_denom"] = s.max_bytes_per_pic_denom;
    m["max_bits_per_mb_denom"] = s.max_bits_per_mb_denom;
    m["log2_max_mv_length_horizontal"] = s.log2_max_mv_length_horizontal;
    m["log2_max_mv_length_vertical"] = s.log2_max_mv_length_vertical;
    m["max_num_reorder_frames"] = s.max_num_reorder_frames;
    m["max_dec_frame_buffering"] = s.max_dec_frame_buffering;
    return m;
}

FieldMap PpsFieldMap(const H264HdrPictParSet& p)
{
    // Ends at redundant_pic_cnt_present_flag. What can follow it in a PPS, from
    // transform_8x8_mode_flag on, is listed in kNotRead instead; a field added to the record
    // should be entered here and taken out of that list.
    FieldMap m;
    AddHeader(m, p);
    m["pic_parameter_set_id"] = p.pic_parameter_set_id;
    m["seq_parameter_set_id"] = p.seq_parameter_set_id;
    m["entropy_coding_mode_flag"] = p.entropy_coding_mode_flag;
    m["bottom_field_pic_order_in_frame_present_flag"] = p.bottom_field_pic_order_in_frame_present_flag;
    m["num_slice_groups_minus1"] = p.num_slice_groups_minus1;
    m["slice_group_map_type"] = p.slice_group_map_type;
    m["slice_group_change_direction_flag"] = p.slice_group_change_direction_flag;
    m["slice_group_change_rate_minus1"] = p.slice_group_change_rate_minus1;
    m["pic_size_in_map_units_minus1"] = p.pic_size_in_map_units_minus1;
    m["num_ref_idx_l0_default_active_minus1"] = p.num_ref_idx_l0_default_active_minus1;
    m["num_ref_idx_l1_default_active_minus1"] = p.num_ref_idx_l1_default_active_minus1;
    m["weighted_pred_flag"] = p.weighted_pred_flag;
    m["weighted_bipred_idc"] = p.weighted_bipred_idc;
    m["pic_init_qp_minus26"] = p.pic_init_qp_minus26;
    m["pic_init_qs_minus26"] = p.pic_init_qs_minus26;
    m["chroma_qp_index_offset"] = p.chroma_qp_index_offset;
    m["deblocking_filter_control_present_flag"] = p.deblocking_filter_control_present_flag;
    m["constrained_intra_pred_flag"] = p.constrained_intra_pred_flag;
    m["redundant_pic_cnt_present_flag"] = p.redundant_pic_cnt_present_flag;
    return m;
}

FieldMap SliceFieldMap(const H264HdrSlice& s)
{
    // Ends at the active reference counts. The slice header syntax after them is left to
    // kSliceTail, so the two have to be changed together.
    FieldMap m;
    AddHeader(m, s);
    m["first_mb_in_slice"] = s.first_mb_in_slice;
    m["slice_type"] = s.slice_type;
    m["pic_parameter_set_id"] = s.pic_parameter_set_id;
    m["colour_plane_id"] = s.colour_plane_id;
    m["frame_num"] = s.frame_num;
    m["field_pic_flag"] = s.field_pic_flag;
    m["bottom_field_flag"] = s.bottom_field_flag;
    m["idr_pic_id"] = s.idr_pic_id;
    m["pic_order_cnt_lsb"] = s.pic_order_cnt_lsb;
    m["delta_pic_order_cnt_bottom"] = s.delta_pic_order_cnt_bottom;
    // The trace prints array elements with their index in the name, so the two deltas need a key
    // each.
    m["delta_pic_order_cnt[0]"] = s.delta_pic_order_cnt[0];
    m["delta_pic_order_cnt[1]"] = s.delta_pic_order_cnt[1];
    m["redundant_pic_cnt"] = s.redundant_pic_cnt;
    m["direct_spatial_mv_pred_flag"] = s.direct_spatial_mv_pred_flag;
    m["num_ref_idx_active_override_flag"] = s.num_ref_idx_active_override_flag;
    m["num_ref_idx_l0_active_minus1"] = s.num_ref_idx_l0_active_minus1;
    m["num_ref_idx_l1_active_minus1"] = s.num_ref_idx_l1_active_minus1;
    return m;
}

// The SEI messages by ffmpeg's names, with their payload types.
const std::map<std::string, UINT32> kMessageTypes = {
    {"Buffering Period", 0},     {"Picture Timing", 1},         {"Pan-Scan Rectangle", 2},
    {"User Data Registered", 4}, {"User Data Unregistered", 5}, {"Recovery Point", 6},
};

// Gives the fields of one SEI message under the trace's names. Types without a case here, such as
// 2 and 4, give an empty map: the caller still records that the message was present, but there are
// no values to compare.
FieldMap MessageFieldMap(const H264HdrSEI& sei, UINT32 type)
{
    FieldMap m;
    switch (type)
    {
    case 0:
    {
        const H264SEIBufferingPeriod& bp = sei.m_BufferingPeriod;
        m["seq_parameter_set_id"] = bp.seq_parameter_set_id;
        // The keys do not say which HRD a delay belongs to, so only one set can be entered. The
        // NAL delays win when there are any; otherwise the VCL ones are used, and with both counts
        // at 0 the loop adds nothing.
        const bool nal = bp.m_iNalCount > 0;
        const size_t count = static_cast<size_t>(nal ? bp.m_iNalCount : bp.m_iVclCount);
        for (size_t i = 0; i < count; ++i)
        {
            m[Indexed("initial_cpb_removal_delay", i)] =
                nal ? bp.nal_initial_cpb_removal_delay[i] : bp.vcl_initial_cpb_removal_delay[i];
            m[Indexed("initial_cpb_removal_delay_offset", i)] =
                nal ? bp.nal_initial_cpb_removal_delay_offset[i] : bp.vcl_initial_cpb_removal_delay_offset[i];
        }
        break;
    }
    case 1:
    {
        const H264SEIPicTiming& pt = sei.m_PicTiming;
        m["cpb_removal_delay"] = pt.cpb_removal_delay;
        m["dpb_output_delay"] = pt.dpb_output_delay;
        m["pic_struct"] = pt.pic_struct;
        // Enters only the NumClockTS timestamps that belong to the message's pic_struct. Each one
        // is entered in full, even when its clock_timestamp_flag is 0 and the stream codes nothing
        // more for it.
        for (size_t i = 0; i < static_cast<size_t>(pt.NumClockTS); ++i)
        {
            const H264SEIClockTimestamp& ts = pt.m_ClockTS[i];
            m[Indexed("clock_timestamp_flag", i)] = ts.clock_timestamp_flag;
            m[Indexed("ct_type", i)] = ts.ct_type;
            m[Indexed("nuit_field_based_flag", i)] = ts.nuit_field_based_flag;
            m[Indexed("counting_type", i)] = ts.counting_type;
            m[Indexed("full_timestamp_flag", i)] = ts.full_timestamp_flag;
            m[Indexed("discontinuity_flag", i)] = ts.discontinuity_flag;
            m[Indexed("cnt_dropped_flag", i)] = ts.cnt_dropped_flag;
            m[Indexed("n_frames", i)] = ts.n_frames;
            m[Indexed("seconds_value", i)] = ts.seconds_value;
            m[Indexed("minutes_value", i)] = ts.minutes_value;
            m[Indexed("hours_value", i)] = ts.hours_value;
            m[Indexed("time_offset", i)] = ts.time_offset;
        }
        break;
    }
    // Only the 16-byte identifier is compared. The bytes after it are printed as
    // user_data_payload_byte, which kNotRead leaves out.
    case 5:
        for (size_t i = 0; i < 16; ++i)
            m[Indexed("uuid_iso_iec_11578", i)] = sei.m_UserDataUnregistered.uuid_iso_iec_11578[i];
        break;
    case 6:
        m["recovery_frame_cnt"] = sei.m_RecoveryPoint.recovery_frame_cnt;
        m["exact_match_flag"] = sei.m_RecoveryPoint.exact_match_flag;
        m["broken_link_flag"] = sei.m_RecoveryPoint.broken_link_flag;
        m["changing_slice_group_idc"] = sei.m_RecoveryPoint.changing_slice_group_idc;
        break;
    default:
        break;
    }
    return m;
}

// What trace_headers prints that the records do not read: syntax after the fields they stop at, and the
// coding of the SEI message headers.
const std::set<std::string> kNotRead = {
    "rbsp_stop_one_bit",
    "rbsp_alignment_zero_bit",
    "transform_8x8_mode_flag",
    "pic_scaling_matrix_present_flag",
    "pic_scaling_list_present_flag",
    "second_chroma_qp_index_offset",
    "last_payload_type_byte",
    "last_payload_size_byte",
    "ff_byte",
    "bit_equal_to_one",
    "bit_equal_to_zero",
    "user_data_payload_byte",
};
// These are beginnings of names, not whole names: "slice_q" covers both slice_qp_delta and
// slice_qs_delta, and "luma_" covers the luma weights of the prediction table with any index.
const char* const kSliceTail[] = {
    "ref_pic_list_modification",
    "modification_of_pic_nums_idc",
    "abs_diff_pic_num",
    "long_term",
    "luma_",
    "chroma_",
    "memory_management",
    "adaptive_ref_pic_marking_mode_flag",
    "no_output_of_prior_pics_flag",
    "cabac_",
    "slice_q",
    "sp_for_switch_flag",
    "disable_deblocking_filter_idc",
    "slice_alpha",
    "slice_beta",
    "difference_of_pic_nums_minus1",
    "max_long_term",
    "slice_group_change_cycle",
};

// Says whether a field of the trace may be missing from our maps. A name that is neither here nor
// in a map should be treated as a gap in the records, so these lists must stay as narrow as they
// can be.
bool IsNotRead(const std::string& name, bool slice)
{
    if (kNotRead.count(name) != 0)
        return true;
    // The beginnings apply to slice headers only. In a parameter set "chroma_" would also match
    // chroma_format_idc and chroma_qp_index_offset, and those two would drop out of the comparison
    // unnoticed. The search from position 0 is a test for "starts with".
    if (slice)
        for (const char* prefix : kSliceTail)
            if (name.rfind(prefix, 0) == 0)
                return true;
    return false;
}

// Binds the slice flag into the filter that CompareFields calls with each name. The counter is the
// caller's and runs on over all units, so a caller that wants the count for one unit has to take a
// difference.
void Compare(const FieldList& trace, const FieldMap& ours, bool slice, const std::string& where, size_t& compared)
{
    nal_test::CompareFields(
        trace, ours, [slice](const std::string& name) { return IsNotRead(name, slice); }, where, compared);
}

// One entry per new picture, made at the first slice of it. The offset is therefore that of a
// slice unit and not of the parameter sets or SEI that may come before it.
struct Picture
{
    size_t offset;
    INT32 poc;
    bool idr;
};

// Everything read from the units of a stream, each unit with the data running to its own end or to the end of
// the file (as a parser hands it on): both give the same records.
struct Parsed
{
    // This vector and the next two run parallel to the list of NAL units: index i is the same unit
    // in all of them, with empty entries where a unit has nothing to give. The pictures and
    // durations have counts of their own.
    std::vector<FieldMap> units;
    std::vector<std::map<UINT32, FieldMap>> messages;
    // A mask with bit n set for payload type n: a unit with a buffering period (0) and a picture
    // timing (1) gives 3.
    std::vector<UINT64> payloadTypes;
    std::vector<Picture> pictures;
    std::vector<LONGLONG> durations;
    size_t slices = 0;
};

// Reads all units in stream order, keeping the parameter sets as a decoder would. Failures are
// reported with EXPECT because gtest's ASSERT macros return without a value and cannot be used in
// a function that returns one.
Parsed ParseStream(const Bytes& stream, const std::vector<NalUnit>& nals, bool toEndOfFile)
{
    Parsed out;
    // Sets are kept by their id, and a later one with the same id replaces the earlier. Slices
    // therefore have to be read in stream order, each against the sets in force at that point.
    std::map<UINT32, H264HdrSeqParSet> spsMap;
    std::map<UINT32, H264HdrPictParSet> ppsMap;
    // The last SPS read, whichever its id. SEI messages are read against it, because the lengths
    // of their delay fields come from the HRD parameters in the SPS.
    H264HdrSeqParSet current;
    H264StateSlices state;
    for (const NalUnit& n : nals)
    {
        const BYTE* data = stream.data() + n.offset;
        // With toEndOfFile the size runs over all the units that follow, so each Read has to find
        // the end of its own unit. For a unit at offset 1000 in a file of 50000 bytes it is 49000.
        const UINT32 size = static_cast<UINT32>(toEndOfFile ? stream.size() - n.offset : n.size);
        FieldMap fields;
        std::map<UINT32, FieldMap> messages;
        UINT64 types = 0;
        switch (n.type)
        {
        case 7:
        {
            H264HdrSeqParSet sps;
            EXPECT_TRUE(sps.Read(data, size)) << n.offset;
            fields = SpsFieldMap(sps);
            spsMap[sps.seq_parameter_set_id] = sps;
            current = sps;
            out.durations.push_back(sps.GetTimePerFrame());
            break;
        }
        case 8:
        {
            H264HdrPictParSet pps;
            EXPECT_TRUE(pps.Read(data, size)) << n.offset;
            fields = PpsFieldMap(pps);
            ppsMap[pps.pic_parameter_set_id] = pps;
            break;
        }
        case 6:
        {
            H264HdrSEI sei;
            EXPECT_TRUE(sei.Read(data, size, current)) << n.offset;
            AddHeader(fields, sei);
            types = sei.m_qwPayloadTypes;
            // Only messages that are present are entered. The record has members for all these
            // types, and without the check the absent ones would appear in the map as if they had
            // been read.
            for (const auto& [name, type] : kMessageTypes)
                if (sei.HasPayloadType(type))
                    messages[type] = MessageFieldMap(sei, type);
            break;
        }
        case 1:
        case 5:
        {
            // A slice header cannot be read in full without its parameter sets, and the id that
            // leads to them is inside it. The first pass reads just far enough to get
            // pic_parameter_set_id; a second record then reads the whole header with the PPS and
            // the SPS it names.
            H264HdrSlice first;
            EXPECT_TRUE(first.ReadFirstFields(data, size)) << n.offset;
            // Looking up an id that has not been read adds a default record under it. The lookup
            // itself does not fail, so a missing set shows only through the checks on the slice.
            const H264HdrPictParSet& pps = ppsMap[first.pic_parameter_set_id];
            const H264HdrSeqParSet& sps = spsMap[pps.seq_parameter_set_id];
            H264HdrSlice slice;
            EXPECT_TRUE(slice.Read(data, size, sps, pps)) << n.offset;
            EXPECT_EQ(slice.m_iTimePerFrame, sps.GetTimePerFrame());
            fields = SliceFieldMap(slice);
            // The slice has to be added before the state is asked about it: IsNewFrame and GetPOC
            // answer for the slice added last. Further slices of the same picture raise the slice
            // count but add no picture.
            state.AddSlice(slice);
            ++out.slices;
            if (state.IsNewFrame())
                out.pictures.push_back({n.offset, state.GetPOC(), slice.IsIDR()});
            break;
        }
        default:
            break;
        }
        // Done for every unit, also for types the switch passes over, such as delimiters. Leaving
        // one out would shift all later units against the trace.
        out.units.push_back(fields);
        out.messages.push_back(messages);
        out.payloadTypes.push_back(types);
    }
    return out;
}

// Frame pkt_pos in ffprobe's output (presentation) order.
std::vector<INT64> PresentationOrder(const std::string& path)
{
    // The csv writer with p=0 leaves out the section name, so that each line starts with the byte
    // position of the packet the frame came from.
    const std::string csv = kolbrin_test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pkt_pos -of csv=p=0 '" + path + "'");
    std::vector<INT64> order;
    std::istringstream in(csv);
    std::string line;
    // Lines that do not start with a digit, such as empty ones or "N/A", are passed over. The
    // conversion stops at the first character that is not a digit, so anything after the number on
    // a line does no harm.
    while (std::getline(in, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            order.push_back(std::strtoll(line.c_str(), nullptr, 10));
    return order;
}

// The parameter is the file name of a test stream; each name in the list at the end becomes a test
// of its own.
class H264RealStream : public ::testing::TestWithParam<const char*>
{
};

TEST_P(H264RealStream, HeadersPicturesAndOrderMatchFfmpeg)
{
    // The test is skipped, not failed, on a machine without the stream or without either of the
    // tools.
    KOLBRIN_STREAM_OR_SKIP(path, GetParam());
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const Bytes stream = kolbrin_test::ReadFile(path);
    const std::vector<NalUnit> nals = SplitNalUnits(stream);
    ASSERT_FALSE(nals.empty());

    // The same units are read twice, once with their exact sizes and once with data running on to
    // the end of the file. Only the first result is used in the checks against the tools, which is
    // enough once the two are shown to be equal.
    const Parsed parsed = ParseStream(stream, nals, false);
    const Parsed toEnd = ParseStream(stream, nals, true);
    EXPECT_EQ(parsed.units, toEnd.units);
    EXPECT_EQ(parsed.messages, toEnd.messages);
    EXPECT_EQ(parsed.payloadTypes, toEnd.payloadTypes);

    // Every field that trace_headers prints, unit by unit.
    const std::vector<TraceUnit> trace = nal_test::TraceHeaders(path, IsUnitTitle);
    // An ASSERT, because the loop below uses one index for both lists, and a single unit missing
    // on either side would make every later comparison meaningless.
    ASSERT_EQ(trace.size(), nals.size());
    size_t compared = 0;
    std::set<std::string> kinds;
    for (size_t i = 0; i < nals.size(); ++i)
    {
        const TraceUnit& t = trace[i];
        const std::string where = std::string(GetParam()) + " unit " + std::to_string(i) + " (" + t.kind + ")";
        kinds.insert(t.kind);
        const size_t before = compared;
        Compare(t.fields, parsed.units[i], t.kind == "Slice Header", where, compared);
        UINT64 traceTypes = 0;
        for (const auto& [name, fields] : t.messages)
        {
            const auto type = kMessageTypes.find(name);
            // A message name that is not in kMessageTypes stops the test, so a stream with a new
            // kind of message cannot pass without being looked at.
            ASSERT_NE(type, kMessageTypes.end()) << where << ": message " << name;
            traceTypes |= 1ull << type->second;
            const auto ours = parsed.messages[i].find(type->second);
            ASSERT_NE(ours, parsed.messages[i].end()) << where << ": " << name;
            Compare(fields, ours->second, false, where + " " + name, compared);
        }
        // The loop above shows that every message in the trace was read. Comparing the masks also
        // shows the reverse, that no type was reported which the trace does not have.
        EXPECT_EQ(parsed.payloadTypes[i], traceTypes) << where;
        // At least the NAL header and one field of each unit were compared.
        EXPECT_GE(compared - before, 4u) << where;
    }
    EXPECT_TRUE(kinds.count("Sequence Parameter Set") && kinds.count("Picture Parameter Set") &&
                kinds.count("Slice Header"));

    // One new picture per ffprobe packet, each in its packet.
    const std::vector<kolbrin_test::ProbePacket> packets = kolbrin_test::ReadProbePackets(path);
    // Has to hold before the loops below, which use a picture's index for its packet as well.
    ASSERT_EQ(parsed.pictures.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
    {
        // A packet runs to the start of the next, and the last one to the end of the file. The
        // picture's offset may lie beyond the packet's start, since parameter sets, SEI and
        // delimiters can come before its first slice.
        const INT64 end = i + 1 < packets.size() ? packets[i + 1].pos : static_cast<INT64>(stream.size());
        EXPECT_GE(static_cast<INT64>(parsed.pictures[i].offset), packets[i].pos) << i;
        EXPECT_LT(static_cast<INT64>(parsed.pictures[i].offset), end) << i;
    }

    // Within each coded video sequence (an IDR picture and those up to the next), the output counts sort the
    // pictures into the order in which ffprobe presents them.
    std::vector<size_t> byPoc(packets.size());
    // Starts as the decoding order, 0, 1, 2 and so on; the loop below reorders it one sequence at
    // a time.
    for (size_t i = 0; i < byPoc.size(); ++i)
        byPoc[i] = i;
    // Output counts start again at an IDR picture, so sorting across one would mix two sequences.
    // The inner loop starts at begin + 1: the first picture always opens a range, and the outer
    // loop moves on even when every picture is an IDR.
    for (size_t begin = 0; begin < byPoc.size();)
    {
        size_t end = begin + 1;
        while (end < byPoc.size() && !parsed.pictures[end].idr)
            ++end;
        // Pictures decoded with the counts 0, 8, 4, 2, 6 have the indices 0 to 4 and come out as
        // 0, 3, 2, 4, 1. The sort is stable, so pictures with equal counts stay in decoding order.
        std::stable_sort(byPoc.data() + begin, byPoc.data() + end,
                         [&](size_t a, size_t b) { return parsed.pictures[a].poc < parsed.pictures[b].poc; });
        begin = end;
    }
    // Packet positions identify the frames on both sides: ours are put in output order by the
    // counts, and ffprobe's pkt_pos values already come in that order.
    std::vector<INT64> ours;
    for (size_t i : byPoc)
        ours.push_back(packets[i].pos);
    EXPECT_EQ(ours, PresentationOrder(path));

    // The frame duration is 10^7 / ffprobe's frame rate.
    const std::vector<kolbrin_test::ProbeStream> streams = kolbrin_test::ReadProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    const std::string& rate = streams[0].r_frame_rate;
    // The rate is a fraction in text, such as "30000/1001". The first conversion stops at the
    // slash and the second starts just after it.
    const LONGLONG num = std::strtoll(rate.c_str(), nullptr, 10);
    const LONGLONG den = std::strtoll(rate.c_str() + rate.find('/') + 1, nullptr, 10);
    ASSERT_GT(num, 0);
    ASSERT_FALSE(parsed.durations.empty());
    // Checked for every SPS of the stream. Multiplying before dividing keeps the precision: 25/1
    // gives 400000, and 30000/1001 gives 333666, with the fraction cut off.
    for (LONGLONG d : parsed.durations)
        EXPECT_EQ(d, 10000000 * den / num);
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264RealStream,
                         ::testing::Values("h264_baseline.h264", "h264_main_bframes.h264", "h264_main_hrd.h264",
                                           "h264_high_bframes.h264", "h264_high_no_bframes.h264", "h264_bpyramid.h264",
                                           "h264_mbaff.h264", "h264_1080p.h264", "h264_open_gop.h264"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         {
                             // gtest wants unique test names made of letters, digits and, at most,
                             // underscores. The extension is cut at the dot and the underscores
                             // are removed, so "h264_main_hrd.h264" becomes "h264mainhrd". Two
                             // files whose names differ only in those parts would clash.
                             std::string name = param.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });
} // namespace
