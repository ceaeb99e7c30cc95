// The HEVC parser, consumer and stream on the libx265 streams of the test set: every unit trace_headers lists
// (of the kinds the consumer reads) gives one event at its start code, with the slice and SEI fields ffmpeg
// prints, whole and in chunks.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../h264/H264Recorder.h"
#include "HEVCRecorder.h"
#include "support/TestStreams.h"

using namespace hevc_test;
using nal_test::FieldList;

namespace
{
bool IsRead(UINT32 type)
{
    return HEVCNalUnit::IsSliceType(type) || (type >= kHEVCNalVPS && type <= kHEVCNalAUD) ||
           type == kHEVCNalPrefixSEI || type == kHEVCNalSuffixSEI;
}

// The slice fields trace_headers prints that the record passes over; its fields end after
// slice_pic_order_cnt_lsb, or after slice_type and the flags after it for an IDR.
const std::set<std::string> kSliceNotKept = {"nuh_layer_id", "nuh_temporal_id_plus1", "no_output_of_prior_pics_flag",
                                             "slice_reserved_flag", "colour_plane_id"};

FieldList SliceHead(const FieldList& fields)
{
    static const std::set<std::string> head = {"forbidden_zero_bit",
                                               "nal_unit_type",
                                               "first_slice_segment_in_pic_flag",
                                               "slice_pic_parameter_set_id",
                                               "dependent_slice_segment_flag",
                                               "slice_segment_address",
                                               "slice_type",
                                               "pic_output_flag",
                                               "slice_pic_order_cnt_lsb"};
    FieldList out;
    for (const auto& f : fields)
    {
        if (head.count(f.first) == 0 && kSliceNotKept.count(f.first.substr(0, f.first.find('['))) == 0)
            break;
        out.push_back(f);
    }
    return out;
}

// payloadType of the first message: the 0xFF bytes before last_payload_type_byte, and that byte.
INT64 FirstPayloadType(const FieldList& unitFields)
{
    INT64 type = 0;
    for (const auto& [name, value] : unitFields)
    {
        type += value;
        if (name == "last_payload_type_byte")
            return type;
        if (name != "ff_byte")
            type -= value;
    }
    return -1;
}

class HEVCParserRealStream : public ::testing::TestWithParam<const char*>
{
};

TEST_P(HEVCParserRealStream, UnitsAreThoseTraceHeadersLists)
{
    KOLBRIN_STREAM_OR_SKIP(path, GetParam());
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const nal_test::Bytes stream = kolbrin_test::ReadFile(path);
    const std::vector<nal_test::NalUnit> nals = nal_test::SplitNalUnits(stream, nal_test::NalSyntax::HEVC);
    const std::vector<nal_test::TraceUnit> trace = nal_test::TraceHeaders(path, hevc_test::IsTraceUnitTitle);
    ASSERT_EQ(trace.size(), nals.size());

    const std::vector<Event> events = Events<Plain>(stream, [](Plain& p, const nal_test::Bytes& s)
                                                    { p.Process(0, s.data(), static_cast<UINT32>(s.size()), 0, 0); });
    size_t e = 0;
    std::set<std::string> messages;
    size_t slices = 0;
    for (size_t i = 0; i < nals.size(); ++i)
    {
        if (!IsRead(nals[i].type))
            continue;
        const std::string where = std::string(GetParam()) + " unit " + std::to_string(i) + " (" + trace[i].kind + ")";
        ASSERT_LT(e, events.size()) << where;
        const Event& ev = events[e++];
        EXPECT_EQ(ev.pos, static_cast<LONGLONG>(nals[i].offset)) << where;
        EXPECT_EQ(ev.type, nals[i].type) << where;
        size_t compared = 0;
        if (ev.state == HEVC_STATE_SLICE)
        {
            nal_test::CompareFields(
                SliceHead(trace[i].fields), ev.fields,
                [](const std::string& name) { return kSliceNotKept.count(name) != 0; }, where, compared);
            EXPECT_GE(compared, 5u) << where;
            ++slices;
        }
        else if (ev.state == HEVC_STATE_SEI && ev.type == kHEVCNalPrefixSEI)
        {
            ASSERT_FALSE(trace[i].messages.empty()) << where;
            const INT64 type = FirstPayloadType(trace[i].fields);
            EXPECT_EQ(ev.payloadType, type < 0xFF ? type : 0xFF) << where;
            const auto& [title, fields] = trace[i].messages[0];
            messages.insert(title);
            // The message's own fields, without the alignment bits after them.
            FieldList read;
            for (const auto& f : fields)
                if (f.first.rfind("bit_equal_to", 0) != 0 && f.first.rfind("rbsp_", 0) != 0 &&
                    f.first != "use_alt_cpb_params_flag")
                    read.push_back(f);
            if (ev.payloadType == 0 || ev.payloadType == 1 || ev.payloadType == 6)
            {
                nal_test::CompareFields(
                    read, ev.fields, [](const std::string&) { return false; }, where, compared);
                EXPECT_GE(compared, 2u) << where;
            }
        }
    }
    EXPECT_EQ(e, events.size());
    EXPECT_GT(slices, 20u);
    if (std::string(GetParam()) == "hevc_hrd_layers.hevc")
    {
        EXPECT_TRUE(messages.count("Buffering Period") && messages.count("Picture Timing"));
    }

    // In chunks, fed as a caller with a window feeds the plain processor and as the in-place one is fed: the
    // same events.
    for (size_t chunk : {1000u, 4099u})
    {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(Events<Plain>(stream,
                                [chunk](Plain& p, const nal_test::Bytes& s) { h264_test::FeedWindowed(p, s, chunk); }),
                  events);
        EXPECT_EQ(Events<InPlace>(stream,
                                  [chunk](InPlace& p, const nal_test::Bytes& s) { h264_test::FeedOnce(p, s, chunk); }),
                  events);
    }
}

INSTANTIATE_TEST_SUITE_P(Libx265, HEVCParserRealStream,
                         ::testing::Values("hevc_main.hevc", "hevc_main10.hevc", "hevc_hrd_layers.hevc",
                                           "hevc_rext444.hevc"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         {
                             std::string name = param.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });
} // namespace
