// The HEVC consumer, stream and descriptor on crafted streams: which units give events, with which parameter
// sets, whatever the chunking, and what detection makes of a stream's first units.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../h264/H264Recorder.h"
#include "HEVCRecorder.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"

using namespace hevc_test;
using h264_test::Join;

namespace
{
// The units a processor's consumer makes of data handed over whole.
std::vector<Event> Parse(Plain& processor, const Bytes& stream)
{
    Recorder recorder;
    processor.GetStream().Subscribe(&recorder);
    processor.Process(0, stream.data(), static_cast<UINT32>(stream.size()), 0, 0);
    processor.GetStream().Unsubscribe(&recorder);
    return recorder.events;
}

std::vector<Event> Parse(const Bytes& stream)
{
    Plain processor;
    return Parse(processor, stream);
}

SliceFields TrailSlice(UINT32 lsb, UINT32 address = 0)
{
    SliceFields s;
    s.first_slice_segment_in_pic_flag = address == 0 ? 1 : 0;
    s.slice_segment_address = address;
    s.slice_pic_order_cnt_lsb = lsb;
    return s;
}

SliceFields IdrSlice()
{
    SliceFields s;
    s.nal_unit_type = 19;
    s.slice_type = 2;
    s.lsb_bits = 0;
    return s;
}

// The SEI payload of a recovery point: recovery_poc_cnt 0, both flags 1.
const Bytes kRecovery = {0xF0};
// A last unit that gives no event: a filler long enough to lie past the parser's minimum tail, so that the
// units before it are found.
const Bytes kEnd = MakeNal(38, Bytes(40, 0xFF));

// A stream with every unit kind, and units of both start-code lengths; its last unit is long enough to lie
// past a parser's minimum tail.
struct Sample
{
    std::vector<Bytes> units = {Aud(3),
                                Vps({}),
                                Sps({}),
                                Pps({}, 3),
                                Sei({{6, kRecovery}}),
                                Slice(IdrSlice()),
                                Sei({{132, Bytes(8, 0x44)}}, 40),
                                Slice(TrailSlice(4)),
                                Slice(TrailSlice(4, 7), 3),
                                MakeNal(36, {}),
                                Slice(TrailSlice(9))};
    std::vector<LONGLONG> offsets;
    Bytes bytes;
    Sample()
    {
        for (const Bytes& u : units)
        {
            offsets.push_back(static_cast<LONGLONG>(bytes.size()));
            bytes.insert(bytes.end(), u.begin(), u.end());
        }
    }
};

TEST(HEVCParserConsumer, PublishesEveryKindAtItsStartCode)
{
    const Sample s;
    struct Expected
    {
        EHEVCStreamState state;
        size_t unit;
        UINT32 type;
        const char* field = nullptr;
        INT64 value = 0;
    };
    const std::vector<Expected> expected = {
        {HEVC_STATE_ACCESS_UD, 0, 35},
        {HEVC_STATE_VPS, 1, 32, "vps_video_parameter_set_id", 0},
        {HEVC_STATE_SPS, 2, 33, "pic_width_in_luma_samples", 320},
        {HEVC_STATE_PPS, 3, 34, "pps_pic_parameter_set_id", 0},
        {HEVC_STATE_SEI, 4, 39, "recovery_poc_cnt", 0},
        {HEVC_STATE_SLICE, 5, 19, "slice_type", 2},
        {HEVC_STATE_SEI, 6, 40},
        {HEVC_STATE_SLICE, 7, 1, "slice_pic_order_cnt_lsb", 4},
        {HEVC_STATE_SLICE, 8, 1, "slice_segment_address", 7},
        {HEVC_STATE_SLICE, 10, 1, "slice_pic_order_cnt_lsb", 9},
    };
    const std::vector<Event> events = Parse(s.bytes);
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Expected& x = expected[i];
        EXPECT_EQ(events[i].state, x.state);
        EXPECT_EQ(events[i].pos, s.offsets[x.unit]);
        EXPECT_EQ(events[i].type, x.type);
        if (x.field != nullptr)
        {
            EXPECT_EQ(events[i].fields.at(x.field), x.value);
        }
    }
    EXPECT_EQ(events[4].payloadType, 6u);
    EXPECT_EQ(events[6].payloadType, 0xFFu);

    // Every chunking gives the same units: a plain processor presented again with what it did not process, and
    // the in-place processor, which keeps its own copy.
    for (size_t chunk : {1u, 2u, 5u, 17u, 40u, 64u, 333u})
    {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(Events<Plain>(s.bytes, [chunk](Plain& p, const Bytes& b) { h264_test::FeedWindowed(p, b, chunk); }),
                  events);
        EXPECT_EQ(Events<InPlace>(s.bytes, [chunk](InPlace& p, const Bytes& b) { h264_test::FeedOnce(p, b, chunk); }),
                  events);
    }
}

// A parameter set or SEI unit is read only once the start code after it is in the data; a slice is read from
// what is there.
TEST(HEVCParserConsumer, WaitsForTheEndOfParameterSetsAndSei)
{
    const Bytes next = Aud();
    const Bytes slice = Slice(TrailSlice(3));
    const std::vector<std::pair<const char*, Bytes>> units = {{"vps", Vps({})},
                                                              {"sps", Sps({})},
                                                              {"pps", Pps({})},
                                                              {"prefix sei", Sei({{6, kRecovery}})},
                                                              {"suffix sei", Sei({{6, kRecovery}}, 40)}};
    for (const auto& [name, unit] : units)
    {
        SCOPED_TRACE(name);
        HEVCParserConsumer consumer;
        const Exact alone(unit);
        EXPECT_EQ(consumer.OnSyntaxUnit(0, alone.data(), alone.size()), nullptr);
        EXPECT_TRUE(consumer.IsIncomplete());
        const Exact cut(Bytes(unit.begin(), unit.end() - 1));
        EXPECT_EQ(consumer.OnSyntaxUnit(0, cut.data(), cut.size()), nullptr);
        EXPECT_TRUE(consumer.IsIncomplete());
        const Exact whole(Join({unit, next}));
        SPL::BaseEvent* event = consumer.OnSyntaxUnit(100, whole.data(), whole.size());
        ASSERT_NE(event, nullptr);
        EXPECT_FALSE(consumer.IsIncomplete());
        EXPECT_EQ(event->m_llPosition, 100);
        EXPECT_EQ(event->m_pData, whole.data());
        EXPECT_EQ(event->m_dwLength, whole.size());
        consumer.Reset();
        EXPECT_FALSE(consumer.IsIncomplete());
    }
    Plain processor;
    Parse(processor, Join({Vps({}), Sps({}), Pps({}), kEnd}));
    const Exact alone(slice);
    EXPECT_NE(processor.GetConsumer().OnSyntaxUnit(0, alone.data(), alone.size()), nullptr);
    EXPECT_FALSE(processor.GetConsumer().IsIncomplete());
}

// Parameter sets go into the maps by id; a slice is read with the PPS it names, that PPS's SPS and that SPS's
// VPS, or not at all.
TEST(HEVCParserConsumer, ReadsSlicesWithTheParameterSetsTheyName)
{
    const Bytes sets = Join({Vps({}), Sps({}), Pps({})});

    // A second SPS with id 0, 1920x1080 (30 x 17 CTBs, a 9-bit address), replaces the first: the slice after it
    // reads its address with 9 bits.
    SpsFields hd;
    hd.pic_width_in_luma_samples = 1920;
    hd.pic_height_in_luma_samples = 1080;
    SliceFields wide = TrailSlice(21, 300);
    wide.address_bits = 9;
    std::vector<Event> units = Parse(Join({sets, Slice(TrailSlice(5, 19)), Sps(hd), Slice(wide), kEnd}));
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[3].fields.at("slice_segment_address"), 19);
    EXPECT_EQ(units[4].fields.at("pic_width_in_luma_samples"), 1920);
    EXPECT_EQ(units[5].state, HEVC_STATE_SLICE);
    EXPECT_EQ(units[5].fields.at("slice_segment_address"), 300);
    EXPECT_EQ(units[5].fields.at("slice_pic_order_cnt_lsb"), 21);

    // Without its PPS, SPS or VPS a slice gives nothing; a parameter set that fails its read changes nothing.
    PpsFields toSps5;
    toSps5.pps_pic_parameter_set_id = 1;
    toSps5.pps_seq_parameter_set_id = 5;
    SliceFields toPps1 = TrailSlice(2);
    toPps1.slice_pic_parameter_set_id = 1;
    SpsFields toVps3;
    toVps3.sps_seq_parameter_set_id = 2;
    toVps3.sps_video_parameter_set_id = 3;
    PpsFields toSps2;
    toSps2.pps_pic_parameter_set_id = 2;
    toSps2.pps_seq_parameter_set_id = 2;
    SliceFields toPps2 = TrailSlice(3);
    toPps2.slice_pic_parameter_set_id = 2;
    SpsFields badId;
    badId.sps_seq_parameter_set_id = 16;
    Plain processor;
    const HEVCParserConsumer& consumer = processor.GetConsumer();
    units = Parse(processor, Join({Slice(TrailSlice(1)), sets, Pps(toSps5), Slice(toPps1), Sps(toVps3), Pps(toSps2),
                                   Slice(toPps2), Sps(badId), Slice(TrailSlice(4)), kEnd}));
    std::vector<EHEVCStreamState> states;
    for (const Event& e : units)
        states.push_back(e.state);
    const std::vector<EHEVCStreamState> expected = {HEVC_STATE_VPS, HEVC_STATE_SPS, HEVC_STATE_PPS,  HEVC_STATE_PPS,
                                                    HEVC_STATE_SPS, HEVC_STATE_PPS, HEVC_STATE_SLICE};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(units[6].fields.at("slice_pic_order_cnt_lsb"), 4);
    EXPECT_EQ(consumer.m_mapVPS.size(), 1u);
    EXPECT_EQ(consumer.m_mapSPS.size(), 2u);
    EXPECT_EQ(consumer.m_mapPPS.size(), 3u);
    // The current SPS is the last that read.
    EXPECT_EQ(consumer.m_SPS.sps_seq_parameter_set_id, 2u);
    EXPECT_TRUE(consumer.m_SPS.IsValid());
}

TEST(HEVCParserConsumer, CopiesOnlyTheMaps)
{
    Plain processor;
    const HEVCParserConsumer& original = processor.GetConsumer();
    Parse(processor, Join({Vps({}), Sps({}), Pps({}), kEnd}));
    ASSERT_TRUE(original.m_SPS.IsValid());
    HEVCParserConsumer copy(original);
    EXPECT_FALSE(copy.m_SPS.IsValid());
    EXPECT_FALSE(copy.m_VPS.IsValid());
    EXPECT_EQ(copy.m_mapSPS.size(), 1u);
    EXPECT_EQ(copy.m_evSPS.GetHeader(), &copy.m_SPS);
    const Exact slice(Slice(TrailSlice(6)));
    SPL::BaseEvent* event = copy.OnSyntaxUnit(0, slice.data(), slice.size());
    ASSERT_EQ(event, &copy.m_evSlice);
    EXPECT_EQ(copy.m_Slice.slice_pic_order_cnt_lsb, 6u);

    // Assignment empties the maps first.
    Plain another;
    HEVCParserConsumer& other = another.GetConsumer();
    PpsFields pps7;
    pps7.pps_pic_parameter_set_id = 7;
    Parse(another, Join({Pps(pps7), kEnd}));
    other = original;
    EXPECT_EQ(other.m_mapPPS.size(), 1u);
    EXPECT_EQ(other.m_mapPPS.count(0), 1u);
}

TEST(HEVCParserConsumer, TakesDetectedParameterSetsIntoItsMaps)
{
    HEVCDescriptor descriptor;
    const Bytes stream = Join({Vps({}), Sps({}), Pps({}), Slice(IdrSlice()), Slice(TrailSlice(2))});
    ASSERT_TRUE(descriptor.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    Plain processor;
    HEVCParserConsumer& consumer = processor.GetConsumer();
    PpsFields pps7;
    pps7.pps_pic_parameter_set_id = 7;
    Parse(processor, Join({Pps(pps7), kEnd}));
    consumer.SetParameterSets(descriptor);
    EXPECT_EQ(consumer.m_mapPPS.size(), 2u);
    EXPECT_EQ(consumer.m_PPS.pps_pic_parameter_set_id, 7u) << "the current records do not change";
    EXPECT_FALSE(consumer.m_SPS.IsValid());
    const std::vector<Event> units = Parse(processor, Join({Slice(TrailSlice(8)), kEnd}));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].state, HEVC_STATE_SLICE);
    EXPECT_EQ(units[0].fields.at("slice_pic_order_cnt_lsb"), 8);

    // A descriptor that never read enters nothing.
    HEVCParserConsumer empty;
    empty.SetParameterSets(HEVCDescriptor());
    EXPECT_TRUE(empty.m_mapVPS.empty() && empty.m_mapSPS.empty() && empty.m_mapPPS.empty());
}

TEST(HEVCStream, SkipsTheStartCodeAndRefusesOtherEvents)
{
    HEVCStream stream;
    SPL::SkipInfo info;
    HEVCHdrAccessUD aud;
    const Exact three(Aud(3));
    ASSERT_TRUE(aud.Read(three.data(), three.size()));
    HEVCEventAccessUD event(&aud);
    EXPECT_TRUE(stream.OnEvent(&event, &info));
    EXPECT_EQ(info.skip, 3u);
    EXPECT_EQ(stream.GetState(), HEVC_STATE_ACCESS_UD);
    EXPECT_EQ(stream.GetEvent(), &event);
    SPL::BaseEvent foreign;
    info.skip = 9;
    EXPECT_FALSE(stream.OnEvent(&foreign, &info));
    EXPECT_EQ(info.skip, 9u);
}

struct DetectCase
{
    const char* name;
    std::vector<Bytes> units;
    bool answer;
    bool detected;
    // The configuration: from unit configBegin up to unit configEnd.
    size_t configBegin = 0;
    size_t configEnd = 0;
};

TEST(HEVCDescriptor, DetectsParameterSetsFollowedByASlice)
{
    const Bytes vps = Vps({}), sps = Sps({}), pps = Pps({}), aud = Aud(), sei = Sei({{6, kRecovery}});
    const Bytes idr = Slice(IdrSlice()), trail = Slice(TrailSlice(1));
    const Bytes tail = Slice(TrailSlice(2));
    SpsFields badSpsFields;
    badSpsFields.pic_width_in_luma_samples = 16;
    const Bytes badSps = Sps(badSpsFields);
    Bytes forbidden = aud;
    forbidden[4] |= 0x80;
    const std::vector<DetectCase> cases = {
        {"delimiter, parameter sets, SEI, IDR", {aud, vps, sps, pps, sei, idr, tail}, true, true, 1, 5},
        {"SPS as the fifth unit after the VPS", {vps, aud, aud, aud, aud, sps, pps, idr, tail}, true, true, 0, 7},
        {"VPS followed by five other units", {vps, aud, aud, aud, aud, aud, sps, pps, idr, tail}, false, false},
        {"PPS as the sixth unit after the SPS", {vps, sps, sei, sei, sei, sei, sei, pps, idr, tail}, true, true, 0, 8},
        {"a seventh unit before the PPS", {vps, sps, sei, sei, sei, sei, sei, sei, pps, idr, tail}, false, false},
        {"unit with the forbidden bit before the SPS", {vps, forbidden, sps, pps, idr, tail}, false, false},
        {"SPS that fails: the next VPS starts again",
         {vps, badSps, pps, idr, vps, sps, pps, trail, tail},
         true,
         true,
         4,
         7},
        {"no slice after the parameter sets", {vps, sps, pps, sei, aud, aud}, false, false},
        {"slices only, too few", {idr, trail, trail, tail}, false, false},
    };
    for (const DetectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes stream;
        std::vector<size_t> offsets;
        for (const Bytes& u : c.units)
        {
            offsets.push_back(stream.size());
            stream.insert(stream.end(), u.begin(), u.end());
        }
        const Exact exact(stream);
        HEVCDescriptor d;
        ASSERT_EQ(d.Detect(exact.data(), exact.size()), c.answer);
        EXPECT_EQ(d.IsDetected(), c.detected);
        if (!c.detected)
        {
            EXPECT_EQ(d.GetDataSize(), 0u);
            continue;
        }
        EXPECT_TRUE(d.m_VPS.IsValid() && d.m_SPS.IsValid() && d.m_PPS.IsValid());
        ASSERT_EQ(d.GetDataSize(), offsets[c.configEnd] - offsets[c.configBegin]);
        EXPECT_TRUE(std::equal(d.GetData(), d.GetData() + d.GetDataSize(), stream.data() + offsets[c.configBegin]));

        // A copy and a clone carry the records and the configuration.
        const HEVCDescriptor copy(d);
        std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
        auto* typed = dynamic_cast<HEVCDescriptor*>(clone.get());
        ASSERT_NE(typed, nullptr);
        for (const HEVCDescriptor* x : {&copy, static_cast<const HEVCDescriptor*>(typed)})
        {
            EXPECT_TRUE(x->IsDetected());
            EXPECT_EQ(x->GetDataSize(), d.GetDataSize());
            EXPECT_EQ(x->m_SPS.pic_width_in_luma_samples, 320u);
            EXPECT_EQ(x->m_PPS.IsValid(), true);
            EXPECT_EQ(x->m_VPS.IsValid(), true);
        }
    }
}

// Without parameter sets: at least 351 slice segments whose first fields read, 6 of them IRAP, and none that
// fails. The answer is true, but the descriptor is not detected.
TEST(HEVCDescriptor, AcceptsManyGoodSlicesWithoutParameterSets)
{
    const Bytes trail = Slice(TrailSlice(1)), cra = Slice(
                                                  []
                                                  {
                                                      SliceFields s;
                                                      s.nal_unit_type = 21;
                                                      s.slice_type = 2;
                                                      return s;
                                                  }());
    SliceFields badFields;
    badFields.slice_pic_parameter_set_id = 64;
    const Bytes bad = Slice(badFields);
    auto stream = [&](size_t trails, size_t cras, bool withBad)
    {
        Bytes s;
        for (size_t i = 0; i < trails + cras; ++i)
        {
            const Bytes& u = i % 40 == 0 && i / 40 < cras ? cra : trail;
            s.insert(s.end(), u.begin(), u.end());
        }
        if (withBad)
            s.insert(s.begin(), bad.begin(), bad.end());
        // A last unit long enough to lie past the parser's minimum tail is not counted.
        const Bytes end = MakeNal(38, Bytes(40, 0xFF));
        s.insert(s.end(), end.begin(), end.end());
        return s;
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool answer;
    };
    const std::vector<Case> cases = {
        {"400 slices, 10 IRAP", stream(390, 10, false), true},
        {"351 slices, 6 IRAP", stream(345, 6, false), true},
        {"350 slices, 6 IRAP", stream(344, 6, false), false},
        {"400 slices, 5 IRAP", stream(395, 5, false), false},
        {"400 slices and one that fails", stream(390, 10, true), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact exact(c.bytes);
        HEVCDescriptor d;
        EXPECT_EQ(d.Detect(exact.data(), exact.size()), c.answer);
        EXPECT_FALSE(d.IsDetected());
        EXPECT_EQ(d.GetDataSize(), 0u);
    }
}
} // namespace
