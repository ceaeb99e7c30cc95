// The consumer and the stream over crafted start-code streams: which event each unit gives, the parameter-set
// maps, units cut by the end of the data, and the length-prefixed reads.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "H264Recorder.h"
#include "H264TestUnits.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
using Plain = SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream>;
using InPlace = SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream>;

Bytes Aud(int startCode = 4) { return MakeNal(0, 9, {0xF0}, startCode); }
Bytes Filler() { return MakeNal(0, 12, {0xFF, 0xFF, 0xFF, 0x80}); }
Bytes Prefix() { return MakeNal(3, 14, {0xC0, 0x10, 0x07, 0x80}); }
Bytes EndOfSequence() { return MakeNal(0, 10, {}); }
// recovery_point: recovery_frame_cnt 0, exact_match_flag 0, broken_link_flag 0, changing_slice_group_idc 0.
Bytes RecoverySei(int startCode = 4) { return MakeNal(0, 6, {6, 1, 0x84, 0x80}, startCode); }
// user_data_unregistered with n payload bytes: a long SEI.
Bytes UserDataSei(size_t n)
{
    // The size is written as one byte, so n must stay below 255: 0xFF would mean that the size
    // goes on in the next byte.
    Bytes rbsp = {5, static_cast<BYTE>(n)};
    // For n = 90 the bytes run from 0x10 to 0x69. None is zero, so the payload cannot imitate a
    // start code.
    for (size_t i = 0; i < n; ++i)
        rbsp.push_back(static_cast<BYTE>(0x10 + i));
    rbsp.push_back(0x80);
    return MakeNal(0, 6, rbsp);
}
// Bytes after the last unit, so that it lies outside the scanner's minimum tail.
Bytes Tail() { return Bytes(H264Parser::MINIMUM_TAIL + 8, 0x5A); }

SliceFields IdrSlice(UINT32 frameNum = 0)
{
    SliceFields s;
    s.nal_unit_type = 5;
    s.slice_type = 7;
    s.frame_num = frameNum;
    return s;
}

// Keeps the default NAL type, 1. frameNum has to fit the SPS the slice is written with: at most 15
// for the default 4 bits.
SliceFields PSlice(UINT32 frameNum, UINT32 lsb)
{
    SliceFields s;
    s.frame_num = frameNum;
    s.pic_order_cnt_lsb = lsb;
    return s;
}

// Feeds the stream through a new processor and returns what was published. Each call starts
// without parameter sets, so the stream must bring its own. A chunk of 0 means the whole stream in
// one piece.
std::vector<Published> RunPlain(const Bytes& stream, size_t chunk = 0)
{
    Plain processor;
    Recorder recorder;
    processor.GetStream().Subscribe(&recorder);
    FeedWindowed(processor, stream, chunk == 0 ? stream.size() : chunk);
    return recorder.units;
}

TEST(H264ParserConsumer, GivesEachKindItsEvent)
{
    const SpsFields sps;
    const PpsFields pps;
    // Start codes of 3 and 4 bytes are mixed, so the positions checked below hold for both
    // lengths.
    const Bytes aud = Aud(3), spsUnit = Sps(sps, 3), ppsUnit = Pps(pps), sei = RecoverySei();
    const Bytes idr = Slice(IdrSlice(), sps, pps), filler = Filler(), prefix = Prefix(), eos = EndOfSequence();
    const Bytes p = Slice(PSlice(1, 2), sps, pps);
    const Bytes stream = Join({aud, spsUnit, ppsUnit, sei, idr, filler, prefix, eos, p, Tail()});
    const std::vector<Published> units = RunPlain(stream);
    const std::vector<E_H264StreamState> expected = {H264_STATE_ACCESS_UD, H264_STATE_SPS,    H264_STATE_PPS,
                                                     H264_STATE_SEI,       H264_STATE_SLICE,  H264_STATE_FILLER,
                                                     H264_STATE_NAL_PREV,  H264_STATE_SLICE};
    ASSERT_EQ(States(units), expected);
    // Each at its start code; the end of sequence unit reads as no kind and gives nothing.
    const BYTE types[] = {9, 7, 8, 6, 5, 12, 14, 1};
    size_t pos = 0;
    // The end of sequence unit has no entry of its own. Its bytes are added to the prefix unit's,
    // so that the next position lands on the P slice.
    const size_t sizes[] = {aud.size(), spsUnit.size(), ppsUnit.size(), sei.size(), idr.size(), filler.size(),
                            prefix.size() + eos.size(), p.size()};
    // The assertion on the states has fixed the count at eight, so the index stays inside both
    // arrays.
    for (size_t i = 0; i < units.size(); ++i)
    {
        EXPECT_EQ(units[i].pos, static_cast<LONGLONG>(pos)) << i;
        EXPECT_EQ(units[i].nal_unit_type, types[i]) << i;
        // The length runs to the end of the data handed over.
        EXPECT_EQ(units[i].length, stream.size() - pos) << i;
        pos += sizes[i];
    }
    // For an SEI, a is a bit mask of the payload types found: recovery point is type 6, hence bit
    // 6. For a slice, a is frame_num and b is pic_order_cnt_lsb, here the 1 and 2 given to PSlice.
    EXPECT_EQ(units[3].a, 1ull << 6);
    EXPECT_EQ(units[7].a, 1u);
    EXPECT_EQ(units[7].b, 2u);
}

TEST(H264Stream, PublishesTheKindAndSkipsTheStartCode)
{
    H264ParserConsumer consumer;
    H264Stream stream;
    Recorder recorder;
    stream.Subscribe(&recorder);
    for (int startCode : {3, 4})
    {
        // The access unit delimiter is there to end the SPS. Without a start code after it the
        // consumer would return null and wait for more data.
        const Bytes unit = Join({Sps(SpsFields(), startCode), Aud()});
        SPL::BaseEvent* event = consumer.OnSyntaxUnit(100, unit.data(), static_cast<UINT32>(unit.size()));
        ASSERT_NE(event, nullptr);
        SPL::SkipInfo info;
        EXPECT_TRUE(stream.OnEvent(event, &info));
        // The skip equals the length of the start code, 3 or 4, so parsing resumes at the NAL
        // header and does not find the same unit again.
        EXPECT_EQ(info.skip, static_cast<UINT32>(startCode));
        EXPECT_EQ(stream.GetState(), H264_STATE_SPS);
        EXPECT_EQ(stream.GetEvent(), event);
    }
    // An event of no H.264 kind is not handled.
    SPL::BaseEvent other;
    SPL::SkipInfo info;
    EXPECT_FALSE(stream.OnEvent(&other, &info));
    // One unit for each start code length; the unhandled event must not reach the subscriber.
    EXPECT_EQ(recorder.units.size(), 2u);
}

TEST(H264ParserConsumer, AParameterSetReplacesTheOneOfItsId)
{
    // Frame numbers of 4 bits, then of 8 bits under the same SPS id: a slice after the second SPS is read with
    // it, as a stream spliced to another SPS must be.
    SpsFields sps4;
    // The two widths make a wrong SPS visible. 200 is 11001000 in 8 bits; read with the 4-bit SPS,
    // the slice would give 1100, which is 12.
    SpsFields sps8;
    sps8.log2_max_frame_num_minus4 = 4;
    sps8.pic_width_in_mbs_minus1 = 44;
    const PpsFields pps;
    const Bytes stream = Join({Sps(sps4), Pps(pps), Slice(IdrSlice(0), sps4, pps), Slice(PSlice(9, 2), sps4, pps),
                               Sps(sps8), Pps(pps), Slice(IdrSlice(0), sps8, pps), Slice(PSlice(200, 2), sps8, pps),
                               Tail()});
    Plain processor;
    Recorder recorder;
    processor.GetStream().Subscribe(&recorder);
    FeedWindowed(processor, stream, stream.size());
    std::vector<UINT64> frameNums;
    for (const Published& p : recorder.units)
        if (p.state == H264_STATE_SLICE)
            frameNums.push_back(p.a);
    EXPECT_EQ(frameNums, (std::vector<UINT64>{0, 9, 0, 200}));
    const H264ParserConsumer& consumer = processor.GetConsumer();
    // Both SPS have id 0, so the second overwrites the first in the map and does not add an entry.
    // m_SPS, the current one, must follow it as well.
    ASSERT_EQ(consumer.m_mapSPS.size(), 1u);
    EXPECT_EQ(consumer.m_mapSPS.at(0).pic_width_in_mbs_minus1, 44u);
    EXPECT_EQ(consumer.m_SPS.pic_width_in_mbs_minus1, 44u);

    // A PPS of a known id that now names another SPS sends the slices to that SPS.
    SpsFields sps1 = sps8;
    sps1.seq_parameter_set_id = 1;
    PpsFields pps1;
    pps1.seq_parameter_set_id = 1;
    // Both SPS arrive before the first slice, and the 8-bit one is the later. Reading 3 correctly
    // shows that the slice goes through its PPS to SPS 0 and does not take the latest SPS. Then
    // the PPS is sent again, now naming SPS 1, and 130 needs the 8-bit width; 4 bits would give 8.
    const Bytes switched = Join({Sps(sps4), Sps(sps1), Pps(pps), Slice(PSlice(3, 0), sps4, pps), Pps(pps1),
                                 Slice(PSlice(130, 0), sps1, pps1), Tail()});
    frameNums.clear();
    for (const Published& p : RunPlain(switched))
        if (p.state == H264_STATE_SLICE)
            frameNums.push_back(p.a);
    EXPECT_EQ(frameNums, (std::vector<UINT64>{3, 130}));
}

TEST(H264ParserConsumer, ASliceWithoutItsParameterSetsGivesNothing)
{
    const SpsFields sps;
    PpsFields pps3;
    pps3.pic_parameter_set_id = 3;
    PpsFields ppsOfSps5;
    ppsOfSps5.pic_parameter_set_id = 4;
    ppsOfSps5.seq_parameter_set_id = 5;
    SliceFields toPps7 = PSlice(1, 2);
    toPps7.pic_parameter_set_id = 7;
    SliceFields toPps4 = PSlice(1, 2);
    toPps4.pic_parameter_set_id = 4;
    SliceFields toPps3 = PSlice(1, 2);
    toPps3.pic_parameter_set_id = 3;
    // The first slice names a PPS that was not sent, the second a PPS whose SPS 5 was not sent,
    // and the third has both. Just the third gives an event, which also shows that the two
    // failures do not spoil the slice after them.
    const Bytes stream = Join({Sps(sps), Pps(pps3), Pps(ppsOfSps5), Slice(toPps7, sps, pps3),
                               Slice(toPps4, sps, ppsOfSps5), Slice(toPps3, sps, pps3), Tail()});
    const std::vector<E_H264StreamState> expected = {H264_STATE_SPS, H264_STATE_PPS, H264_STATE_PPS,
                                                     H264_STATE_SLICE};
    EXPECT_EQ(States(RunPlain(stream)), expected);
}

// An SPS with VUI and HRD, a long SEI and a PPS, each cut at every byte by the end of a chunk: each is read once
// and whole, never from the part present.
TEST(H264ParserConsumer, ReadsParameterSetsAndSeiWhole)
{
    SpsFields sps;
    sps.vui = true;
    sps.timing = true;
    sps.num_units_in_tick = 1001;
    sps.time_scale = 48000;
    sps.nal_hrd = true;
    sps.pic_width_in_mbs_minus1 = 119;
    const PpsFields pps;
    const Bytes stream = Join({Sps(sps), UserDataSei(90), Pps(pps), Slice(IdrSlice(), sps, pps),
                               Slice(PSlice(1, 4), sps, pps), Tail()});
    // An event's length runs to the end of the data handed over, so it changes with the chunk
    // size. It has to be dropped before runs can be compared.
    const std::vector<Published> whole = WithoutLengths(RunPlain(stream));
    ASSERT_EQ(whole.size(), 5u);
    // Width is (119 + 1) macroblocks of 16 pixels, 1920. Frame duration is two ticks in units of
    // 100 ns: 2 * 1001 * 10000000 / 48000 = 417083.3, cut to 417083.
    EXPECT_EQ(whole[0].b, 1920u);
    EXPECT_EQ(whole[0].c, 417083u);
    EXPECT_EQ(whole[0].d, 1u);
    EXPECT_EQ(whole[1].a, 1ull << 5);
    // A chunk of 1 puts a boundary at every byte; the larger sizes move the cuts through start
    // codes, headers and payloads. Processor and recorder are new in each round, so no parameter
    // sets carry over and hide a failed read.
    for (size_t chunk = 1; chunk < 64; ++chunk)
    {
        EXPECT_EQ(WithoutLengths(RunPlain(stream, chunk)), whole) << "plain, chunk " << chunk;
        InPlace inPlace;
        Recorder recorder;
        inPlace.GetStream().Subscribe(&recorder);
        FeedOnce(inPlace, stream, chunk);
        EXPECT_EQ(WithoutLengths(recorder.units), whole) << "in place, chunk " << chunk;
    }

    // Without a start code after it the unit is left for more data; a slice is read from what is there.
    H264ParserConsumer consumer;
    // The same consumer takes each unit twice, first alone and then followed by a start code, so
    // the incomplete flag must be cleared again by the successful read. The loop also leaves the
    // SPS and PPS stored, which the slice below depends on.
    for (const Bytes& unit : {Sps(sps), UserDataSei(90), Pps(pps)})
    {
        EXPECT_EQ(consumer.OnSyntaxUnit(0, unit.data(), static_cast<UINT32>(unit.size())), nullptr);
        EXPECT_TRUE(consumer.IsIncomplete());
        const Bytes followed = Join({unit, Aud()});
        EXPECT_NE(consumer.OnSyntaxUnit(0, followed.data(), static_cast<UINT32>(followed.size())), nullptr);
        EXPECT_FALSE(consumer.IsIncomplete());
    }
    const Bytes slice = Slice(IdrSlice(), sps, pps);
    EXPECT_NE(consumer.OnSyntaxUnit(0, slice.data(), static_cast<UINT32>(slice.size())), nullptr);
    EXPECT_FALSE(consumer.IsIncomplete());
    // One byte does not hold even a start code. It must not raise the flag that asks for the rest
    // of a parameter set or SEI.
    consumer.OnSyntaxUnit(0, slice.data(), 1);
    EXPECT_FALSE(consumer.IsIncomplete());
}

TEST(H264ParserConsumer, DetectedParameterSetsLetSlicesReadFirst)
{
    const SpsFields sps;
    const PpsFields pps;
    const Bytes head = Join({Sps(sps), Pps(pps), Slice(IdrSlice(), sps, pps), Slice(PSlice(1, 2), sps, pps), Tail()});
    H264StreamDescriptor descriptor;
    ASSERT_TRUE(descriptor.Detect(head.data(), static_cast<UINT32>(head.size()), false, true));

    // An SPS under id 1 goes through the processor before the detected sets are applied.
    // SetParameterSets must replace what was there: afterwards the map holds id 0 alone.
    SpsFields other = sps;
    other.seq_parameter_set_id = 1;
    Plain processor;
    Recorder recorder;
    processor.GetStream().Subscribe(&recorder);
    const Bytes before = Join({Sps(other), Aud()});
    FeedWindowed(processor, before, before.size());
    H264ParserConsumer& consumer = processor.GetConsumer();
    consumer.SetParameterSets(descriptor);
    ASSERT_EQ(consumer.m_mapSPS.size(), 1u);
    EXPECT_EQ(consumer.m_mapSPS.count(0), 1u);
    EXPECT_EQ(consumer.m_mapPPS.size(), 1u);
    EXPECT_TRUE(consumer.m_SPS.IsValid());

    // Drops whatever the earlier feed published, so that the slices are compared on their own.
    recorder.units.clear();
    // No SPS or PPS is sent with these slices, so they can be read only through the sets taken
    // from the descriptor.
    const Bytes slices = Join({Slice(PSlice(2, 4), sps, pps), Slice(PSlice(3, 6), sps, pps), Tail()});
    FeedWindowed(processor, slices, slices.size());
    EXPECT_EQ(States(recorder.units), (std::vector<E_H264StreamState>{H264_STATE_SLICE, H264_STATE_SLICE}));
}

TEST(H264ParserConsumer, ACopyKeepsTheParameterSets)
{
    const SpsFields sps;
    const PpsFields pps;
    H264ParserConsumer consumer;
    const Bytes sets = Join({Sps(sps), Pps(pps), Aud()});
    ASSERT_NE(consumer.OnSyntaxUnit(0, sets.data(), static_cast<UINT32>(sets.size())), nullptr);
    // A call reads just the unit at the start of its data, so the PPS needs a second call that
    // begins at its own start code. The delimiter at the end lets the PPS be read as complete.
    const size_t ppsAt = Sps(sps).size();
    ASSERT_NE(consumer.OnSyntaxUnit(0, sets.data() + ppsAt, static_cast<UINT32>(sets.size() - ppsAt)), nullptr);

    // Copy construction and assignment are separate paths, and both have to carry the maps and the
    // current sets. The slice below is sent without any sets, so it reads only if they were
    // carried over.
    H264ParserConsumer copy(consumer);
    H264ParserConsumer assigned;
    assigned = consumer;
    const Bytes slice = Slice(PSlice(5, 2), sps, pps);
    for (H264ParserConsumer* c : {&copy, &assigned})
    {
        EXPECT_TRUE(c->m_SPS.IsValid());
        EXPECT_TRUE(c->m_PPS.IsValid());
        EXPECT_EQ(c->m_mapSPS.size(), 1u);
        EXPECT_EQ(c->m_mapPPS.size(), 1u);
        // The cast gives null for a missing event and for one of another kind, so the assertion
        // below covers both.
        auto* event =
            dynamic_cast<H264EventSlice*>(c->OnSyntaxUnit(0, slice.data(), static_cast<UINT32>(slice.size())));
        ASSERT_NE(event, nullptr);
        // The events of a copy point at its own records.
        EXPECT_EQ(event->GetHeader(), &c->m_Slice);
        EXPECT_EQ(c->m_Slice.frame_num, 5u);
    }
}

TEST(H264ParserConsumer, LengthPrefixedUnitsUseTheCurrentParameterSets)
{
    const SpsFields sps;
    const PpsFields pps;
    // Strips the start code, which is 4 bytes in units built with the default, and leaves the bare
    // NAL unit that OnNalUnit takes.
    auto nal = [](const Bytes& unit) { return Bytes(unit.begin() + 4, unit.end()); };
    H264ParserConsumer consumer;
    auto read = [&](const Bytes& n) { return consumer.OnNalUnit(77, n.data(), static_cast<UINT32>(n.size())); };
    // Kept in a named variable because the event's data pointer is later compared with this
    // buffer.
    const Bytes slice = nal(Slice(PSlice(6, 2), sps, pps));
    const Bytes sei = nal(RecoverySei());
    // Neither a slice nor an SEI reads before the parameter sets.
    EXPECT_EQ(read(slice), nullptr);
    EXPECT_EQ(read(sei), nullptr);
    EXPECT_NE(dynamic_cast<H264EventSeqParSet*>(read(nal(Sps(sps)))), nullptr);
    // An SPS alone is not enough for a slice, which also needs a PPS, while the SEI on the next
    // line already reads with just the SPS.
    EXPECT_EQ(read(slice), nullptr);
    EXPECT_NE(dynamic_cast<H264EventSEI*>(read(sei)), nullptr);
    EXPECT_NE(dynamic_cast<H264EventPictParSet*>(read(nal(Pps(pps)))), nullptr);
    SPL::BaseEvent* event = read(slice);
    ASSERT_NE(dynamic_cast<H264EventSlice*>(event), nullptr);
    EXPECT_EQ(event->m_llPosition, 77);
    EXPECT_EQ(event->m_pData, slice.data());
    EXPECT_EQ(event->m_dwLength, slice.size());
    EXPECT_EQ(consumer.m_Slice.frame_num, 6u);
    // There is no start code in front of the unit, so there is nothing to skip before the header.
    EXPECT_EQ(consumer.m_Slice.m_cbStartCode, 0);
    EXPECT_NE(dynamic_cast<H264EventAccessUD*>(read(nal(Aud()))), nullptr);
    // The maps are left alone.
    EXPECT_TRUE(consumer.m_mapSPS.empty());
    EXPECT_TRUE(consumer.m_mapPPS.empty());
    // Filler gives an event when found by start code but nothing here. An empty unit must also
    // give null, without a header byte being read.
    EXPECT_EQ(read(nal(Filler())), nullptr);
    EXPECT_EQ(read(Bytes()), nullptr);
}
} // namespace
