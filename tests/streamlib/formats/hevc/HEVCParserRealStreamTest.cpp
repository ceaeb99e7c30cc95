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
#include "HEVCTestUnits.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStream.h"
#include "support/TestStreams.h"

using namespace SPL_HEVC;
using nal_test::FieldList;
using nal_test::FieldMap;
using nal_test::Indexed;

namespace
{
using Plain = SPL::ParserProcessor<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>;
using InPlace = SPL::ParserProcessorInPlace<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>;

struct Event
{
    EHEVCStreamState state = HEVC_STATE_SPS;
    LONGLONG pos = 0;
    UINT32 type = 0;
    // The slice or SEI record under ffmpeg's names; empty for the other kinds.
    FieldMap fields;
    // SEI: the first message's payload type.
    UINT32 payloadType = 0;
    bool operator==(const Event&) const = default;
};

FieldMap SliceFields(const HEVCHdrSlice& h)
{
    FieldMap m;
    m["forbidden_zero_bit"] = 0;
    m["nal_unit_type"] = h.nal_unit_type;
    m["first_slice_segment_in_pic_flag"] = h.first_slice_segment_in_pic_flag;
    m["slice_pic_parameter_set_id"] = h.slice_pic_parameter_set_id;
    m["dependent_slice_segment_flag"] = h.dependent_slice_segment_flag;
    m["slice_segment_address"] = h.slice_segment_address;
    m["slice_type"] = h.slice_type;
    m["pic_output_flag"] = h.pic_output_flag;
    m["slice_pic_order_cnt_lsb"] = h.slice_pic_order_cnt_lsb;
    return m;
}

// The first message's fields under ffmpeg's names, by its type.
FieldMap SeiFields(const HEVCHdrSEI& h)
{
    FieldMap m;
    switch (h.payloadType)
    {
    case 0:
        m["bp_seq_parameter_set_id"] = h.bp_seq_parameter_set_id;
        m["irap_cpb_params_present_flag"] = h.irap_cpb_params_present_flag;
        m["cpb_delay_offset"] = h.cpb_delay_offset;
        m["dpb_delay_offset"] = h.dpb_delay_offset;
        m["concatenation_flag"] = h.concatenation_flag;
        m["au_cpb_removal_delay_delta_minus1"] = h.au_cpb_removal_delay_delta_minus1;
        for (size_t i = 0; i <= h.cpb_cnt_minus1 && i < kHEVCMaxCpbEntries; ++i)
        {
            m[Indexed("nal_initial_cpb_removal_delay", i)] = h.nal_initial_cpb_removal_delay[i];
            m[Indexed("nal_initial_cpb_removal_offset", i)] = h.nal_initial_cpb_removal_offset[i];
            m[Indexed("nal_initial_alt_cpb_removal_delay", i)] = h.nal_initial_alt_cpb_removal_delay[i];
            m[Indexed("nal_initial_alt_cpb_removal_offset", i)] = h.nal_initial_alt_cpb_removal_offset[i];
            m[Indexed("vcl_initial_cpb_removal_delay", i)] = h.vcl_initial_cpb_removal_delay[i];
            m[Indexed("vcl_initial_cpb_removal_offset", i)] = h.vcl_initial_cpb_removal_offset[i];
        }
        break;
    case 1:
        m["pic_struct"] = h.pic_struct;
        m["source_scan_type"] = h.source_scan_type;
        m["duplicate_flag"] = h.duplicate_flag;
        m["au_cpb_removal_delay_minus1"] = h.au_cpb_removal_delay_minus1;
        m["pic_dpb_output_delay"] = h.pic_dpb_output_delay;
        m["pic_dpb_output_du_delay"] = h.pic_dpb_output_du_delay;
        break;
    case 6:
        m["recovery_poc_cnt"] = h.recovery_poc_cnt;
        m["exact_match_flag"] = h.exact_match_flag;
        m["broken_link_flag"] = h.broken_link_flag;
        break;
    default:
        break;
    }
    return m;
}

class Recorder : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<HEVCStream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        Event e;
        e.state = stream->GetState();
        e.pos = event->m_llPosition;
        switch (e.state)
        {
        case HEVC_STATE_VPS:
            e.type = Header<HEVCHdrVPS>(event).nal_unit_type;
            break;
        case HEVC_STATE_SPS:
            e.type = Header<HEVCHdrSPS>(event).nal_unit_type;
            break;
        case HEVC_STATE_PPS:
            e.type = Header<HEVCHdrPPS>(event).nal_unit_type;
            break;
        case HEVC_STATE_SLICE:
            e.type = Header<HEVCHdrSlice>(event).nal_unit_type;
            e.fields = SliceFields(Header<HEVCHdrSlice>(event));
            break;
        case HEVC_STATE_ACCESS_UD:
            e.type = Header<HEVCHdrAccessUD>(event).nal_unit_type;
            break;
        case HEVC_STATE_SEI:
            e.type = Header<HEVCHdrSEI>(event).nal_unit_type;
            e.payloadType = Header<HEVCHdrSEI>(event).payloadType;
            e.fields = SeiFields(Header<HEVCHdrSEI>(event));
            break;
        }
        events.push_back(e);
    }

    std::vector<Event> events;

private:
    template <class H>
    static const H& Header(SPL::BaseEvent* event)
    {
        return *static_cast<SPL::BaseEventParser<H>*>(event)->GetHeader();
    }
};

template <class Processor, class Feed>
std::vector<Event> Events(const nal_test::Bytes& stream, Feed feed)
{
    auto processor = std::make_unique<Processor>();
    Recorder recorder;
    processor->GetStream().Subscribe(&recorder);
    feed(*processor, stream);
    processor->EndOfStream();
    return recorder.events;
}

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
    static const std::set<std::string> head = {
        "forbidden_zero_bit",         "nal_unit_type",         "first_slice_segment_in_pic_flag",
        "slice_pic_parameter_set_id", "dependent_slice_segment_flag", "slice_segment_address",
        "slice_type",                 "pic_output_flag",       "slice_pic_order_cnt_lsb"};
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

    const std::vector<Event> events = Events<Plain>(
        stream, [](Plain& p, const nal_test::Bytes& s)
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
        EXPECT_EQ(Events<Plain>(stream, [chunk](Plain& p, const nal_test::Bytes& s)
                             { h264_test::FeedWindowed(p, s, chunk); }),
                  events);
        EXPECT_EQ(Events<InPlace>(stream, [chunk](InPlace& p, const nal_test::Bytes& s)
                               { h264_test::FeedOnce(p, s, chunk); }),
                  events);
    }
}

INSTANTIATE_TEST_SUITE_P(Libx265, HEVCParserRealStream,
                         ::testing::Values("hevc_main.hevc", "hevc_main10.hevc", "hevc_hrd_layers.hevc",
                                           "hevc_rext444.hevc"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });
} // namespace
