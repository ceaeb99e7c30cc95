// The parameter-set records on the libx265 streams of the test set, against ffmpeg's trace_headers log and
// ffprobe.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HEVCTestUnits.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCHdrVPS.h"
#include "support/TestStreams.h"

using namespace SPL_HEVC;
using nal_test::FieldList;
using nal_test::FieldMap;
using nal_test::Indexed;

namespace
{
// Enters the two header fields the maps can answer for. The forbidden bit is a constant 0, not a
// value from the record. nuh_layer_id and nuh_temporal_id_plus1 stay out of the map and are listed
// in kNotKept instead.
void AddHeader(FieldMap& m, const HEVCNalUnit& u)
{
    m["forbidden_zero_bit"] = 0;
    m["nal_unit_type"] = u.nal_unit_type;
}

// maxSubLayers is the count itself, not the coded minus1 value. Both VpsFieldMap and SpsFieldMap
// pass the count from their own record.
void AddPtl(FieldMap& m, const HEVCProfileTierLevel& p, UINT32 maxSubLayers)
{
    m["general_profile_space"] = p.general_profile_space;
    m["general_tier_flag"] = p.general_tier_flag;
    m["general_profile_idc"] = p.general_profile_idc;
    // The 32 flags are packed with flag 0 in the top bit, so flag j is bit 31 - j. A stream that
    // sets flag 1 has bit 30 set, and j = 1 shifts by 30 to reach it.
    for (size_t j = 0; j < 32; ++j)
        m[Indexed("general_profile_compatibility_flag", j)] = (p.general_profile_compatibility_flags >> (31 - j)) & 1;
    m["general_progressive_source_flag"] = p.general_progressive_source_flag;
    m["general_interlaced_source_flag"] = p.general_interlaced_source_flag;
    m["general_non_packed_constraint_flag"] = p.general_non_packed_constraint_flag;
    m["general_frame_only_constraint_flag"] = p.general_frame_only_constraint_flag;
    m["general_level_idc"] = p.general_level_idc;
    // Sub-layer flags are coded for every sub-layer except the highest, whose profile and level
    // are the general ones. Three sub-layers give entries 0 and 1, one gives none. Writing the
    // test as i + 1 < maxSubLayers also keeps a count of 0 from wrapping round, as an unsigned
    // maxSubLayers - 1 would.
    for (size_t i = 0; i + 1 < maxSubLayers; ++i)
    {
        m[Indexed("sub_layer_profile_present_flag", i)] = p.sub_layer_profile_present_flag[i];
        m[Indexed("sub_layer_level_present_flag", i)] = p.sub_layer_level_present_flag[i];
    }
}

// Serves both the VPS and the SPS, whose ordering fields differ only in their prefix. The arrays
// are taken by reference with their size of 8, so an array of another length does not compile, and
// maxSubLayers must not exceed 8.
void AddOrdering(FieldMap& m, const char* prefix, const UINT32 (&dec)[8], const UINT32 (&reorder)[8],
                 const UINT32 (&latency)[8], UINT32 maxSubLayers)
{
    // A std::string is needed for the + below, since two C strings cannot be added.
    const std::string p = prefix;
    for (size_t i = 0; i < maxSubLayers; ++i)
    {
        // The joined name is a temporary that lives until the end of the statement, so its c_str()
        // is valid while Indexed runs.
        m[Indexed((p + "_max_dec_pic_buffering_minus1").c_str(), i)] = dec[i];
        m[Indexed((p + "_max_num_reorder_pics").c_str(), i)] = reorder[i];
        m[Indexed((p + "_max_latency_increase_plus1").c_str(), i)] = latency[i];
    }
}

// Our records under ffmpeg's names.
FieldMap VpsFieldMap(const HEVCHdrVPS& v)
{
    FieldMap m;
    AddHeader(m, v);
    m["vps_video_parameter_set_id"] = v.vps_video_parameter_set_id;
    // A VPS reads only with these values.
    m["vps_base_layer_internal_flag"] = 1;
    m["vps_base_layer_available_flag"] = 1;
    m["vps_max_layers_minus1"] = 0;
    m["vps_reserved_0xffff_16bits"] = 0xFFFF;
    // The record holds the count and the trace holds the coded value, so one is taken off: a
    // single sub-layer is compared as 0. The number of layer sets below is handled in the same
    // way.
    m["vps_max_sub_layers_minus1"] = v.vps_max_sub_layers - 1;
    m["vps_temporal_id_nesting_flag"] = v.vps_temporal_id_nesting_flag;
    AddPtl(m, v.profile_tier_level, v.vps_max_sub_layers);
    m["vps_sub_layer_ordering_info_present_flag"] = v.vps_sub_layer_ordering_info_present_flag;
    AddOrdering(m, "vps", v.vps_max_dec_pic_buffering_minus1, v.vps_max_num_reorder_pics,
                v.vps_max_latency_increase_plus1, v.vps_max_sub_layers);
    m["vps_max_layer_id"] = v.vps_max_layer_id;
    m["vps_num_layer_sets_minus1"] = v.vps_num_layer_sets - 1;
    m["vps_timing_info_present_flag"] = v.vps_timing_info_present_flag;
    m["vps_num_units_in_tick"] = v.vps_num_units_in_tick;
    m["vps_time_scale"] = v.vps_time_scale;
    m["vps_poc_proportional_to_timing_flag"] = v.vps_poc_proportional_to_timing_flag;
    m["vps_num_ticks_poc_diff_one_minus1"] = v.vps_num_ticks_poc_diff_one_minus1;
    m["vps_num_hrd_parameters"] = v.vps_num_hrd_parameters;
    return m;
}

// Several members of the SPS record are derived sizes and depths, not the coded syntax elements.
// This map undoes each derivation, so a wrong offset in the parser shows up as a mismatch with the
// trace. If a member changes its meaning in the record, its inverse here has to change too.
FieldMap SpsFieldMap(const HEVCHdrSPS& s)
{
    FieldMap m;
    AddHeader(m, s);
    m["sps_video_parameter_set_id"] = s.sps_video_parameter_set_id;
    m["sps_max_sub_layers_minus1"] = s.sps_max_sub_layers - 1;
    m["sps_temporal_id_nesting_flag"] = s.sps_temporal_id_nesting_flag;
    AddPtl(m, s.profile_tier_level, s.sps_max_sub_layers);
    m["sps_seq_parameter_set_id"] = s.sps_seq_parameter_set_id;
    m["chroma_format_idc"] = s.chroma_format_idc;
    m["separate_colour_plane_flag"] = s.separate_colour_plane_flag;
    m["pic_width_in_luma_samples"] = s.pic_width_in_luma_samples;
    m["pic_height_in_luma_samples"] = s.pic_height_in_luma_samples;
    m["conformance_window_flag"] = s.conformance_window_flag;
    m["conf_win_left_offset"] = s.conf_win_left_offset;
    m["conf_win_right_offset"] = s.conf_win_right_offset;
    m["conf_win_top_offset"] = s.conf_win_top_offset;
    m["conf_win_bottom_offset"] = s.conf_win_bottom_offset;
    // A 10-bit stream has BitDepthY 10 and is compared as 2, an 8-bit one as 0.
    m["bit_depth_luma_minus8"] = s.BitDepthY - 8;
    m["bit_depth_chroma_minus8"] = s.BitDepthC - 8;
    m["log2_max_pic_order_cnt_lsb_minus4"] = s.log2_max_pic_order_cnt_lsb - 4;
    AddOrdering(m, "sps", s.sps_max_dec_pic_buffering_minus1, s.sps_max_num_reorder_pics,
                s.sps_max_latency_increase_plus1, s.sps_max_sub_layers);
    // Block sizes are kept as absolute log2 values, while the stream codes the minimum and then
    // the difference. With 8x8 minimum blocks and 64x64 tree blocks the record has 3 and 6, which
    // gives 0 here and 3 on the next line.
    m["log2_min_luma_coding_block_size_minus3"] = s.MinCbLog2SizeY - 3;
    m["log2_diff_max_min_luma_coding_block_size"] = s.CtbLog2SizeY - s.MinCbLog2SizeY;
    // The same scheme with a base of 2: transform sizes from 4x4 to 32x32 are 2 and 5 in the
    // record, and 0 and 3 in the map.
    m["log2_min_luma_transform_block_size_minus2"] = s.Log2MinTrafoSize - 2;
    m["log2_diff_max_min_luma_transform_block_size"] = s.Log2MaxTrafoSize - s.Log2MinTrafoSize;
    m["max_transform_hierarchy_depth_inter"] = s.max_transform_hierarchy_depth_inter_plus1 - 1;
    m["max_transform_hierarchy_depth_intra"] = s.max_transform_hierarchy_depth_intra_plus1 - 1;
    m["scaling_list_enabled_flag"] = s.scaling_list_enabled_flag;
    m["sps_scaling_list_data_present_flag"] = s.sps_scaling_list_data_present_flag;
    m["num_short_term_ref_pic_sets"] = s.num_short_term_ref_pic_sets;
    m["vui_parameters_present_flag"] = s.vui_parameters_present_flag;
    nal_test::AddVideoUsability(m, s, s.matrix_coeffs);
    m["neutral_chroma_indication_flag"] = s.neutral_chroma_indication_flag;
    m["field_seq_flag"] = s.field_seq_flag;
    m["frame_field_info_present_flag"] = s.frame_field_info_present_flag;
    m["default_display_window_flag"] = s.default_display_window_flag;
    m["def_disp_win_left_offset"] = s.def_disp_win_left_offset;
    m["def_disp_win_right_offset"] = s.def_disp_win_right_offset;
    m["def_disp_win_top_offset"] = s.def_disp_win_top_offset;
    m["def_disp_win_bottom_offset"] = s.def_disp_win_bottom_offset;
    m["vui_timing_info_present_flag"] = s.vui_timing_info_present_flag;
    m["vui_num_units_in_tick"] = s.vui_num_units_in_tick;
    m["vui_time_scale"] = s.vui_time_scale;
    m["vui_poc_proportional_to_timing_flag"] = s.vui_poc_proportional_to_timing_flag;
    m["vui_num_ticks_poc_diff_one_minus1"] = s.vui_num_ticks_poc_diff_one_minus1;
    m["vui_hrd_parameters_present_flag"] = s.vui_hrd_parameters_present_flag;
    m["nal_hrd_parameters_present_flag"] = s.nal_hrd_parameters_present_flag;
    m["vcl_hrd_parameters_present_flag"] = s.vcl_hrd_parameters_present_flag;
    m["sub_pic_hrd_params_present_flag"] = s.sub_pic_hrd_params_present_flag;
    m["tick_divisor_minus2"] = s.tick_divisor_minus2;
    m["du_cpb_removal_delay_increment_length_minus1"] = s.du_cpb_removal_delay_increment_length_minus1;
    m["sub_pic_cpb_params_in_pic_timing_sei_flag"] = s.sub_pic_cpb_params_in_pic_timing_sei_flag;
    m["dpb_output_delay_du_length_minus1"] = s.dpb_output_delay_du_length_minus1;
    m["bit_rate_scale"] = s.bit_rate_scale;
    m["cpb_size_scale"] = s.cpb_size_scale;
    m["cpb_size_du_scale"] = s.cpb_size_du_scale;
    m["initial_cpb_removal_delay_length_minus1"] = s.initial_cpb_removal_delay_length_minus1;
    m["au_cpb_removal_delay_length_minus1"] = s.au_cpb_removal_delay_length_minus1;
    m["dpb_output_delay_length_minus1"] = s.dpb_output_delay_length_minus1;
    // HRD parameters carry a set of these for each sub-layer, the highest included, so this loop
    // runs to the full count, unlike the one in AddPtl. The bit rates and buffer sizes of the
    // single CPB entries are not mapped; their names are in kNotKept.
    for (size_t i = 0; i < s.sps_max_sub_layers; ++i)
    {
        m[Indexed("fixed_pic_rate_general_flag", i)] = s.fixed_pic_rate_general_flag[i];
        m[Indexed("fixed_pic_rate_within_cvs_flag", i)] = s.fixed_pic_rate_within_cvs_flag[i];
        m[Indexed("elemental_duration_in_tc_minus1", i)] = s.elemental_duration_in_tc_minus1[i];
        m[Indexed("low_delay_hrd_flag", i)] = s.low_delay_hrd_flag[i];
        m[Indexed("cpb_cnt_minus1", i)] = s.cpb_cnt_minus1[i];
    }
    return m;
}

// The map ends at cabac_init_present_flag, the same field after which TailStart cuts a PPS. It has
// nine entries with the two from AddHeader, and the test asks for at least nine compared fields. A
// further PPS field therefore means changing all three places.
FieldMap PpsFieldMap(const HEVCHdrPPS& p)
{
    FieldMap m;
    AddHeader(m, p);
    m["pps_pic_parameter_set_id"] = p.pps_pic_parameter_set_id;
    m["pps_seq_parameter_set_id"] = p.pps_seq_parameter_set_id;
    m["dependent_slice_segments_enabled_flag"] = p.dependent_slice_segments_enabled_flag;
    m["output_flag_present_flag"] = p.output_flag_present_flag;
    m["num_extra_slice_header_bits"] = p.num_extra_slice_header_bits;
    m["sign_data_hiding_enabled_flag"] = p.sign_data_hiding_enabled_flag;
    m["cabac_init_present_flag"] = p.cabac_init_present_flag;
    return m;
}

// What trace_headers prints that the records read without keeping, or pass over.
const std::set<std::string> kNotKept = {
    "nuh_layer_id",
    "nuh_temporal_id_plus1",
    "general_reserved_zero_7bits",
    "general_reserved_zero_34bits",
    "general_reserved_zero_35bits",
    "general_reserved_zero_43bits",
    "general_one_picture_only_constraint_flag",
    "general_intra_constraint_flag",
    "general_lower_bit_rate_constraint_flag",
    "general_max_12bit_constraint_flag",
    "general_max_10bit_constraint_flag",
    "general_max_8bit_constraint_flag",
    "general_max_422chroma_constraint_flag",
    "general_max_420chroma_constraint_flag",
    "general_max_monochrome_constraint_flag",
    "general_inbld_flag",
    "reserved_zero_2bits",
    "layer_id_included_flag",
    "sps_sub_layer_ordering_info_present_flag",
    "scaling_list_pred_mode_flag",
    "scaling_list_pred_matrix_id_delta",
    "scaling_list_dc_coef_minus8",
    "scaling_list_delta_coef",
    "amp_enabled_flag",
    "sample_adaptive_offset_enabled_flag",
    "pcm_enabled_flag",
    "inter_ref_pic_set_prediction_flag",
    "delta_rps_sign",
    "abs_delta_rps_minus1",
    "used_by_curr_pic_flag",
    "use_delta_flag",
    "num_negative_pics",
    "num_positive_pics",
    "delta_poc_s0_minus1",
    "used_by_curr_pic_s0_flag",
    "delta_poc_s1_minus1",
    "used_by_curr_pic_s1_flag",
    "long_term_ref_pics_present_flag",
    "sps_temporal_mvp_enabled_flag",
    "strong_intra_smoothing_enabled_flag",
    "bit_rate_value_minus1",
    "cpb_size_value_minus1",
    "cpb_size_du_value_minus1",
    "bit_rate_du_value_minus1",
    "cbr_flag",
};

// Where each record stops reading: the first field of the tail it leaves unread.
size_t TailStart(const FieldList& fields, UINT32 type)
{
    // The fields are searched in the order in which they were printed, so the earliest marker
    // decides.
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const std::string& name = fields[i].first;
        // A VPS or SPS stops in front of its marker. The SPS has two because
        // bitstream_restriction_flag belongs to the VUI and is there only when the VUI is; without
        // a VUI, sps_extension_present_flag ends the comparison.
        if ((type == kHEVCNalVPS && name == "vps_extension_flag") ||
            (type == kHEVCNalSPS && (name == "bitstream_restriction_flag" || name == "sps_extension_present_flag")))
            return i;
        // This marker is itself a kept field, so the tail begins one past it and the flag is still
        // compared.
        if (type == kHEVCNalPPS && name == "cabac_init_present_flag")
            return i + 1;
    }
    // With no marker the whole list counts as read, and the caller's check that the tail lies
    // below the size then fails.
    return fields.size();
}

// A unit that is not a parameter set keeps its type and an empty map.
struct ParsedUnit
{
    UINT32 type = 0;
    FieldMap fields;
};

// units has one entry per NAL unit in stream order, so an index into it also fits the list of NAL
// units it was made from. sps and vps hold the records themselves, for checks on values that need
// more than the field map.
struct Parsed
{
    std::vector<ParsedUnit> units;
    std::vector<HEVCHdrSPS> sps;
    std::vector<HEVCHdrVPS> vps;
};

// Each unit with the data running to its own end or to the end of the file (as a parser hands it on): both
// give the same records.
Parsed ParseStream(const nal_test::Bytes& stream, const std::vector<nal_test::NalUnit>& nals, bool toEndOfFile)
{
    Parsed out;
    for (const nal_test::NalUnit& n : nals)
    {
        const BYTE* data = stream.data() + n.offset;
        // For a unit of 40 bytes at offset 100 in a 1000-byte stream the size is 40, or 900 when
        // the data runs to the end of the file. In the second case the parser has to find the
        // unit's end by itself.
        const UINT32 size = static_cast<UINT32>(toEndOfFile ? stream.size() - n.offset : n.size);
        ParsedUnit u;
        u.type = n.type;
        if (n.type == kHEVCNalVPS)
        {
            HEVCHdrVPS v;
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns one. After a failure the unit is still added, which keeps
            // the indices in step; the message gives its offset in the stream.
            EXPECT_TRUE(ParseVPS(v, data, size)) << n.offset;
            u.fields = VpsFieldMap(v);
            out.vps.push_back(v);
        }
        else if (n.type == kHEVCNalSPS)
        {
            HEVCHdrSPS s;
            EXPECT_TRUE(ParseSPS(s, data, size)) << n.offset;
            u.fields = SpsFieldMap(s);
            out.sps.push_back(s);
        }
        else if (n.type == kHEVCNalPPS)
        {
            HEVCHdrPPS p;
            EXPECT_TRUE(ParsePPS(p, data, size)) << n.offset;
            // No PPS record is collected, since the checks after the trace comparison use only the
            // SPS and VPS.
            u.fields = PpsFieldMap(p);
        }
        // Done for every unit, slices and SEI included. Leaving them out would shift the index
        // against the trace.
        out.units.push_back(u);
    }
    return out;
}

// Returns one stream property as the text ffprobe prints, for the first video stream.
std::string ProbeEntry(const std::string& path, const std::string& entry)
{
    // csv=p=0 leaves out the section name, so that only the value is printed.
    std::string value = kolbrin_test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + entry +
                                                 " -of csv=p=0 '" + path + "'");
    // The line end has to go before the text is compared: "93\n" becomes "93".
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// Holds no state; it only gives the test its parameter, the name of a stream file.
class HEVCRealStream : public ::testing::TestWithParam<const char*>
{
};

// Runs in three stages: the two ways of bounding a unit are compared with each other, then the
// records with the trace, then values derived from the SPS with ffprobe. The first two stages
// depend on unit i being the same unit in every list, which is why the sizes are asserted before
// any indexing.
TEST_P(HEVCRealStream, ParameterSetsMatchFfmpeg)
{
    // The macro also declares path, which the rest of the test uses.
    KOLBRIN_STREAM_OR_SKIP(path, GetParam());
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const nal_test::Bytes stream = kolbrin_test::ReadFile(path);
    const std::vector<nal_test::NalUnit> nals = nal_test::SplitNalUnits(stream, nal_test::NalSyntax::HEVC);
    ASSERT_FALSE(nals.empty());
    const Parsed parsed = ParseStream(stream, nals, false);
    const Parsed toEnd = ParseStream(stream, nals, true);
    ASSERT_EQ(parsed.units.size(), toEnd.units.size());
    for (size_t i = 0; i < parsed.units.size(); ++i)
        EXPECT_EQ(parsed.units[i].fields, toEnd.units[i].fields) << i;

    // Every field that trace_headers prints for the parameter sets, up to where the records stop reading.
    const std::vector<nal_test::TraceUnit> trace = nal_test::TraceHeaders(path, hevc_test::IsTraceUnitTitle);
    // The trace must have one entry for each NAL unit. One title missed or counted twice would set
    // every later unit against the wrong fields.
    ASSERT_EQ(trace.size(), nals.size());
    std::set<UINT32> kinds;
    for (size_t i = 0; i < nals.size(); ++i)
    {
        const UINT32 type = parsed.units[i].type;
        if (type != kHEVCNalVPS && type != kHEVCNalSPS && type != kHEVCNalPPS)
            continue;
        // Remembers which kinds were seen, so that the check after the loop can tell a stream with
        // all three from one where units were passed over.
        kinds.insert(type);
        const std::string where = std::string(GetParam()) + " unit " + std::to_string(i) + " (" + trace[i].kind + ")";
        const FieldList& fields = trace[i].fields;
        const size_t tail = TailStart(fields, type);
        // Fails when TailStart found no marker, and also when a PPS has nothing after its last
        // kept field. Either would mean that the end of the compared range was not really seen in
        // the trace.
        ASSERT_LT(tail, fields.size()) << where << ": no field after the records' last";
        size_t compared = 0;
        // Only the fields in front of the tail are handed over, and the predicate names those that
        // have no counterpart in the record.
        nal_test::CompareFields(
            FieldList(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(tail)), parsed.units[i].fields,
            [](const std::string& name) { return kNotKept.count(name) != 0; }, where, compared);
        // Guards against a comparison that passes because it compared next to nothing. Nine is
        // every entry of PpsFieldMap; for a VPS or SPS the 32 compatibility flags alone are more
        // than 30.
        EXPECT_GE(compared, type == kHEVCNalPPS ? 9u : 30u) << where;
    }
    // Without this a stream whose parameter sets were not recognised would skip the loop body and
    // pass.
    EXPECT_EQ(kinds.size(), 3u);

    // Frame duration 10^7 / ffprobe's frame rate; size, profile and level as ffprobe has them.
    const std::vector<kolbrin_test::ProbeStream> streams = kolbrin_test::ReadProbeStreams(path);
    ASSERT_EQ(streams.size(), 1u);
    // The rate is a fraction in text, such as "25/1" or "30000/1001".
    const std::string& rate = streams[0].r_frame_rate;
    // strtoull stops at the slash, so this reads the numerator; the next line starts just behind
    // the slash for the denominator.
    const UINT64 num = std::strtoull(rate.c_str(), nullptr, 10);
    const UINT64 den = std::strtoull(rate.c_str() + rate.find('/') + 1, nullptr, 10);
    // num is the divisor in the frame duration below, so a zero must end the test here.
    ASSERT_GT(num, 0u);
    const std::string level = ProbeEntry(path, "level");
    ASSERT_FALSE(parsed.sps.empty());
    for (const HEVCHdrSPS& s : parsed.sps)
    {
        EXPECT_TRUE(s.HasTimingInfo());
        // Durations are in units of 100 ns, and multiplying first keeps the precision. 25/1 gives
        // 400000; 30000/1001 gives 10010000000 / 30000, cut to 333666, so the record has to round
        // down as well.
        EXPECT_EQ(s.GetTimePerFrame(), 10000000 * den / num);
        // 6.2 Table 6-1: chroma subsampling of the conformance window offsets.
        const UINT32 subWidth = s.chroma_format_idc == 1 || s.chroma_format_idc == 2 ? 2 : 1;
        // Only 4:2:0 halves the height; 4:2:2 halves the width alone, and 4:4:4 neither.
        const UINT32 subHeight = s.chroma_format_idc == 1 ? 2 : 1;
        EXPECT_EQ(static_cast<int>(s.pic_width_in_luma_samples -
                                   subWidth * (s.conf_win_left_offset + s.conf_win_right_offset)),
                  streams[0].width);
        // The offsets count chroma units and are scaled to luma samples before they are taken off.
        // A 4:2:0 picture coded with 1088 lines and a bottom offset of 4 shows 1088 - 2 * 4 =
        // 1080.
        EXPECT_EQ(static_cast<int>(s.pic_height_in_luma_samples -
                                   subHeight * (s.conf_win_top_offset + s.conf_win_bottom_offset)),
                  streams[0].height);
        // The names are spelled as ffprobe prints them. Any other profile becomes "?", which fails
        // the comparison instead of passing unnoticed.
        const char* profile = s.profile_tier_level.general_profile_idc == 1   ? "Main"
                              : s.profile_tier_level.general_profile_idc == 2 ? "Main 10"
                              : s.profile_tier_level.general_profile_idc == 4 ? "Rext"
                                                                              : "?";
        EXPECT_EQ(streams[0].profile, profile);
        // Both sides are the coded level number, 30 times the level, so level 3.1 is compared as
        // "93".
        EXPECT_EQ(std::to_string(s.profile_tier_level.general_level_idc), level);
    }
    // sps[0] exists because the list was asserted not to be empty above.
    for (const HEVCHdrVPS& v : parsed.vps)
        EXPECT_EQ(v.profile_tier_level.general_level_idc, parsed.sps[0].profile_tier_level.general_level_idc);
}

INSTANTIATE_TEST_SUITE_P(Libx265, HEVCRealStream,
                         ::testing::Values("hevc_main.hevc", "hevc_main10.hevc", "hevc_hrd_layers.hevc",
                                           "hevc_rext444.hevc"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         {
                             // A test name may hold only letters, digits and underscores, and
                             // underscores are discouraged. The extension is cut off and the
                             // underscores removed: "hevc_hrd_layers.hevc" becomes
                             // "hevchrdlayers". The results must stay distinct, since names within
                             // a suite may not repeat.
                             std::string name = param.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });
} // namespace
