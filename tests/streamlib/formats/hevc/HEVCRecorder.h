// Test-side: what an HEVC stream publishes, recorded with the fields the tests compare.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "HEVCTestUnits.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStream.h"

namespace hevc_test
{
using namespace SPL_HEVC;
using nal_test::FieldMap;
using nal_test::Indexed;

using Plain = SPL::ParserProcessor<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>;
using InPlace = SPL::ParserProcessorInPlace<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>;

// One notification, copied into plain values so that it outlasts the stream and its records.
struct Event
{
    EHEVCStreamState state = HEVC_STATE_SPS;
    LONGLONG pos = 0;
    UINT32 type = 0;
    // The slice or SEI record, or a parameter set's id (and an SPS's width), under ffmpeg's names.
    FieldMap fields;
    // SEI: the first message's payload type.
    UINT32 payloadType = 0;
    // Compares every member, the position and the whole field map included. Two runs are equal
    // only if they publish the same things at the same positions.
    bool operator==(const Event&) const = default;
};

// All entries are made for every slice, whatever its flags, so a field the slice did not code
// appears with the value the record holds for it.
inline FieldMap SliceFieldMap(const HEVCHdrSlice& h)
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
inline FieldMap SeiFieldMap(const HEVCHdrSEI& h)
{
    FieldMap m;
    // Type 0 is a buffering period, 1 a picture timing and 6 a recovery point. Their fields are
    // entered only for their own type, so members that belong to another message never reach the
    // comparison.
    switch (h.payloadType)
    {
    case 0:
        m["bp_seq_parameter_set_id"] = h.bp_seq_parameter_set_id;
        m["irap_cpb_params_present_flag"] = h.irap_cpb_params_present_flag;
        m["cpb_delay_offset"] = h.cpb_delay_offset;
        m["dpb_delay_offset"] = h.dpb_delay_offset;
        m["concatenation_flag"] = h.concatenation_flag;
        m["au_cpb_removal_delay_delta_minus1"] = h.au_cpb_removal_delay_delta_minus1;
        // The count is stored minus one, hence <=. The second condition keeps the index inside the
        // record's arrays, which hold fewer entries than a stream may code: with cpb_cnt_minus1 at
        // 39 there are 40 coded entries, and the loop ends after kHEVCMaxCpbEntries.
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
    // Other types give an empty map; the event still tells them apart by payloadType.
    default:
        break;
    }
    return m;
}

// Subscribes to a stream and turns each notification into an Event, in order of arrival. The state
// picks the record type, and the values are copied out during the call.
class Recorder : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The cast is unchecked, so a Recorder may be subscribed only to an HEVCStream, as Events
        // does.
        auto* stream = static_cast<HEVCStream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        Event e;
        e.state = stream->GetState();
        e.pos = event->m_llPosition;
        // Each case must name the record type that belongs to its state, because Header casts
        // without a check. A new state needs its own case, or it is recorded with type 0 and no
        // fields.
        switch (e.state)
        {
        case HEVC_STATE_VPS:
            e.type = Header<HEVCHdrVPS>(event).nal_unit_type;
            e.fields["vps_video_parameter_set_id"] = Header<HEVCHdrVPS>(event).vps_video_parameter_set_id;
            break;
        case HEVC_STATE_SPS:
            e.type = Header<HEVCHdrSPS>(event).nal_unit_type;
            // Parameter sets are recorded by id, plus the width for an SPS, which is enough to
            // tell which set arrived. Their full contents are not compared through events.
            e.fields["sps_seq_parameter_set_id"] = Header<HEVCHdrSPS>(event).sps_seq_parameter_set_id;
            e.fields["pic_width_in_luma_samples"] = Header<HEVCHdrSPS>(event).pic_width_in_luma_samples;
            break;
        case HEVC_STATE_PPS:
            e.type = Header<HEVCHdrPPS>(event).nal_unit_type;
            e.fields["pps_pic_parameter_set_id"] = Header<HEVCHdrPPS>(event).pps_pic_parameter_set_id;
            break;
        case HEVC_STATE_SLICE:
            e.type = Header<HEVCHdrSlice>(event).nal_unit_type;
            e.fields = SliceFieldMap(Header<HEVCHdrSlice>(event));
            break;
        // Only the unit type is recorded here, and the field map stays empty.
        case HEVC_STATE_ACCESS_UD:
            e.type = Header<HEVCHdrAccessUD>(event).nal_unit_type;
            break;
        case HEVC_STATE_SEI:
            e.type = Header<HEVCHdrSEI>(event).nal_unit_type;
            e.payloadType = Header<HEVCHdrSEI>(event).payloadType;
            e.fields = SeiFieldMap(Header<HEVCHdrSEI>(event));
            break;
        }
        // Stands after the switch, so a notification is recorded whatever its state, and the
        // number of events equals the number of notifications.
        events.push_back(e);
    }

    std::vector<Event> events;

private:
    // Gives the record inside an event as type H. The reference points into the event, so Notify
    // uses it at once and does not keep it.
    template <class H> static const H& Header(SPL::BaseEvent* event)
    {
        return *static_cast<SPL::BaseEventParser<H>*>(event)->GetHeader();
    }
};

// The events of a new processor fed by feed.
template <class Processor, class Feed> std::vector<Event> Events(const nal_test::Bytes& stream, Feed feed)
{
    // The order matters: subscribing comes before feeding so that the first event is not missed,
    // and EndOfStream comes before the events are returned so that what it publishes is among
    // them. feed gets the processor and the stream, and decides how the bytes are cut up.
    auto processor = std::make_unique<Processor>();
    Recorder recorder;
    processor->GetStream().Subscribe(&recorder);
    feed(*processor, stream);
    processor->EndOfStream();
    return recorder.events;
}

// GoogleTest finds this by its name in the namespace of Event and uses it in failure messages. It
// prints the number of fields, not their values, so two events that differ only in a field value
// look alike.
inline void PrintTo(const Event& e, std::ostream* os)
{
    *os << "{state " << e.state << ", pos " << e.pos << ", type " << e.type << ", " << e.fields.size() << " fields}";
}
} // namespace hevc_test
