// The core's containers, stream detectors and carrier templates through a recording stream factory: the
// calculated times the templates give with every PTS, the hooks that only transport PIDs reach (PID keys, PMT
// descriptors), a stream the factory refuses, and the copies of a parsed container for the scan parsers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAGenerator.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "core/streams/ContainerProcessors.h"
#include "core/streams/DCommonStreamDetector.h"
#include "core/streams/DStreamH264.h"
#include "core/streams/DStreamVES.h"
#include "platform/MulDiv.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "support/ProbedStreams.h"
#include "support/RecordingStreamFactory.h"
#include "support/TestStreams.h"
#include "streamlib/formats/h264/H264TestUnits.h"
#include "streamlib/formats/mpv/VESUnits.h"

namespace kolbrin_test
{
namespace
{
using namespace DMX::STREAMS;
using Bytes = std::vector<BYTE>;

// The processor's container over the file as the core's initial parse runs it (detection completed at the end,
// then a reset), then the file again in the plan's windows.
template <class P>
std::unique_ptr<P> RunContainer(const Bytes& file, RecordingStreamFactory& factory, const std::function<UINT32()>& plan)
{
    auto processor = std::make_unique<P>();
    processor->GetStream().SetStreamFactory(&factory, 0);
    pes_test::Feed(*processor, file, [] { return 0x10000u; });
    processor->GetStream().IsDetected(true);
    processor->GetStream().CompleteDetection();
    processor->Reset();
    for (const auto& sink : factory.m_Sinks)
        sink->Clear();
    pes_test::Feed(*processor, file, plan);
    return processor;
}

// Where each unit of a bare stream begins: at its start, and at every start code where starts(offset) says so
// (a zero byte before it going with it).
template <class Starts> std::vector<size_t> Cuts(const Bytes& es, Starts starts)
{
    std::vector<size_t> cuts = {0};
    for (size_t i = 0; i + 4 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && starts(i))
        {
            const size_t at = i > 0 && es[i - 1] == 0 ? i - 1 : i;
            if (at > cuts.back())
                cuts.push_back(at);
        }
    return cuts;
}

// A program stream of one PES packet per unit of the elementary stream, each with a PTS; sizes of its packets
// (pack header included) in *packets.
Bytes ProgramStream(const Bytes& es, const std::vector<size_t>& cuts, BYTE streamId, std::vector<UINT32>* packets)
{
    Bytes file;
    for (size_t i = 0; i < cuts.size(); ++i)
    {
        const size_t end = i + 1 < cuts.size() ? cuts[i + 1] : es.size();
        // Large units go in packets of at most 60000 bytes; only the first has the PTS.
        for (size_t at = cuts[i]; at < end; at += 60000)
        {
            pes_test::Pes pes;
            pes.streamId = streamId;
            pes.ptsDtsFlags = at == cuts[i] ? 2 : 0;
            pes.pts = 90000 + i * 3600;
            pes.payload.assign(es.begin() + static_cast<long>(at),
                               es.begin() + static_cast<long>(std::min(end, at + 60000)));
            const Bytes packet = pes_test::Join({pes_test::PackHeader(pes.pts, 0, 20000), pes.Build()});
            file.insert(file.end(), packet.begin(), packet.end());
            packets->push_back(static_cast<UINT32>(packet.size()));
        }
    }
    return file;
}

// The calculated times of the timed deliveries.
std::vector<REFERENCE_TIME> CalculatedTimes(const RecordingDataSink& sink)
{
    std::vector<REFERENCE_TIME> times;
    for (const RecordingDataSink::Data& d : sink.Timed())
        times.push_back(d.rtCalculated);
    return times;
}

// The calculated times of the one stream of a program stream, run as the core runs it under the plan's windows.
std::vector<REFERENCE_TIME> CalculatedTimes(const Bytes& file, const std::function<UINT32()>& plan)
{
    RecordingStreamFactory factory;
    RunContainer<ProcessorDPS>(file, factory, plan);
    if (factory.m_Requests.size() != 1 || factory.m_Requests[0].sink == nullptr)
    {
        ADD_FAILURE() << factory.m_Requests.size() << " streams";
        return {};
    }
    return CalculatedTimes(*factory.m_Requests[0].sink);
}

// Windows that end where packets end: each window one packet.
std::function<UINT32()> PacketWindows(const std::vector<UINT32>& packets)
{
    auto next = std::make_shared<size_t>(0);
    return [packets, next] { return *next < packets.size() ? packets[(*next)++] : 0x10000u; };
}

// MPEG-2 video at 25 frames a second in one PES per GOP: each PTS goes with the display time of the pictures
// before its packet, under every window, the ends of packets and windows cutting headers anywhere. Of a GOP's
// 12 pictures the two B pictures sent after its I picture lie before it in display order and are not counted.
TEST(CarrierTemplates, MPEGVideoCountsPicturesBetweenTimeStamps)
{
    KOLBRIN_STREAM_OR_SKIP(m2v, "mpeg2_closed_gop.m2v");
    const Bytes es = ReadFile(m2v);
    // A unit from each sequence header, or from a GOP header that no sequence header leads.
    bool picture = true;
    const std::vector<size_t> cuts = Cuts(es,
                                          [&](size_t i)
                                          {
                                              const BYTE code = es[i + 3];
                                              const bool cut = code == 0xB3 || (code == 0xB8 && picture);
                                              if (cut || code == 0)
                                                  picture = code == 0;
                                              return cut;
                                          });
    std::vector<UINT32> packets;
    const Bytes file = ProgramStream(es, cuts, 0xE0, &packets);
    ASSERT_GE(cuts.size(), 5u);
    std::vector<Plan> plans = Windows();
    plans.emplace_back("packets", PacketWindows(packets));
    for (const Plan& plan : plans)
    {
        const std::vector<REFERENCE_TIME> times = CalculatedTimes(file, plan.second);
        ASSERT_EQ(times.size(), cuts.size()) << plan.first;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(times[i], static_cast<REFERENCE_TIME>(i) * 4000000) << plan.first << " GOP " << i;
    }
}

// H.264 at 25 frames a second, one PES per frame: the time grows by a frame each frame, the first counted with
// the frame duration a stream has before its first SPS.
TEST(CarrierTemplates, H264CountsFramesBetweenTimeStamps)
{
    KOLBRIN_STREAM_OR_SKIP(h264, "h264_high_no_bframes.h264");
    const Bytes es = ReadFile(h264);
    // An access unit from each SPS, or from a first slice (first_mb_in_slice 0) that no SPS leads.
    bool sliceSeen = false;
    const std::vector<size_t> cuts = Cuts(es,
                                          [&](size_t i)
                                          {
                                              const BYTE type = es[i + 3] & 0x1F;
                                              if (type == 7)
                                              {
                                                  const bool cut = sliceSeen;
                                                  sliceSeen = false;
                                                  return cut;
                                              }
                                              if (type != 1 && type != 5)
                                                  return false;
                                              const bool cut = sliceSeen && (es[i + 4] & 0x80) != 0;
                                              sliceSeen = true;
                                              return cut;
                                          });
    std::vector<UINT32> packets;
    const Bytes file = ProgramStream(es, cuts, 0xE0, &packets);
    ASSERT_GE(cuts.size(), 25u);
    for (const Plan& plan : {Plan{"whole", [] { return 0x7FFFFFFFu; }}, Plan{"packets", PacketWindows(packets)}})
    {
        const std::vector<REFERENCE_TIME> times = CalculatedTimes(file, plan.second);
        ASSERT_EQ(times.size(), cuts.size()) << plan.first;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(times[i], 333333 + static_cast<REFERENCE_TIME>(i) * 400000) << plan.first << " frame " << i;
    }
}

// Built MPEG-2 headers: the display duration of a picture by its coding extension's flags and the sequence's
// progressive_sequence, and the frames added at once for a first picture sent ahead of its B pictures.
TEST(CarrierTemplates, MPEGVideoPictureDurations)
{
    using namespace ves_test;
    struct Case
    {
        const char* name;
        std::uint32_t progressiveSequence, progressiveFrame, repeatFirstField, topFieldFirst;
        std::uint32_t firstTemporalReference;
        REFERENCE_TIME first, second; // the calculated times of the two timed packets
    };
    const Case cases[] = {
        {"progressive frame", 1, 1, 0, 0, 0, 0, 400000},
        {"progressive, repeat_first_field", 1, 1, 1, 0, 0, 0, 800000},
        {"progressive, repeat_first_field, top_field_first", 1, 1, 1, 1, 0, 0, 1200000},
        {"interlaced, progressive frame, repeat_first_field", 0, 1, 1, 1, 0, 0, 600000},
        {"interlaced, repeat_first_field without progressive frame", 0, 0, 1, 1, 0, 0, 400000},
        {"first picture temporal_reference 1", 1, 1, 0, 0, 1, 400000, 800000},
        {"first picture temporal_reference 2", 1, 1, 0, 0, 2, 800000, 1200000},
    };
    using PSProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                             SPL_PS::PSProgramStream>;
    for (const Case& c : cases)
    {
        SeqExt ext;
        ext.progressive = c.progressiveSequence;
        PictureExt first;
        first.progressiveFrame = c.progressiveFrame;
        first.repeatFirstField = c.repeatFirstField;
        first.topFieldFirst = c.topFieldFirst;
        Picture i;
        i.type = 1;
        i.temporalReference = c.firstTemporalReference;
        Picture p;
        p.type = 2;
        // Not 1 or 2: only the first picture after the first PTS adds frames at once.
        p.temporalReference = c.firstTemporalReference + 3;
        const PictureExt plain{3, 0, 0, 1, 0};
        const Bytes payloads[] = {ves_test::Join({SeqHdr{}.Build(), ext.Build(), i.Build(), first.Build(), Slice()}),
                                  ves_test::Join({p.Build(), plain.Build(), Slice()}),
                                  ves_test::Join({p.Build(), plain.Build(), Slice(), SequenceEnd()})};
        Bytes file;
        for (size_t n = 0; n < 3; ++n)
        {
            pes_test::Pes pes;
            pes.ptsDtsFlags = n < 2 ? 2 : 0;
            pes.pts = 90000 + n * 3600;
            pes.payload = payloads[n];
            const Bytes packet = pes_test::Join({pes_test::PackHeader(pes.pts, 0, 20000), pes.Build()});
            file.insert(file.end(), packet.begin(), packet.end());
        }
        for (const auto& plan : pes_test::ChunkPlans())
        {
            // The frames added at once go with the PTS only when the chunk that begins the packet brings the
            // picture header: the time is the one reached when the packet's first bytes are delivered.
            if (c.firstTemporalReference != 0 && plan.first != "whole")
                continue;
            RecordingDataSink sink;
            PSProcessor processor;
            processor.GetStream().OnStreamDetected(
                new DStreamVES<DPSPESStream>(SPL::StreamKey(0, 0xE0, 0, 0, 0), nullptr, &sink, 0));
            pes_test::Feed(processor, file, plan.second);
            const std::vector<REFERENCE_TIME> times = CalculatedTimes(sink);
            ASSERT_EQ(times.size(), 2u) << c.name << ", " << plan.first;
            EXPECT_EQ(times[0], c.first) << c.name << ", " << plan.first;
            EXPECT_EQ(times[1], c.second) << c.name << ", " << plan.first;
        }
    }
}

// Built H.264 units at 25 frames a second, one frame per PES: a picture-timing SEI with pic_struct 5 (a frame
// shown for three fields, ITU-T H.264 Table D-1) makes the frame it times count one and a half frames.
TEST(CarrierTemplates, H264PictureTimingStretchesItsFrame)
{
    using namespace h264_test;
    SpsFields sps;
    sps.vui = true;
    sps.timing = true;
    sps.num_units_in_tick = 1;
    sps.time_scale = 50;
    sps.pic_struct_present_flag = 1;
    const PpsFields pps;
    SliceFields idr;
    idr.nal_unit_type = 5;
    idr.nal_ref_idc = 3;
    idr.slice_type = 7;
    // The slice data behind the header keeps the header clear of the parser's minimum tail.
    const Bytes data(64, 0x55);
    const auto frame = [&](UINT32 n)
    {
        SliceFields p;
        p.slice_type = 5;
        p.frame_num = n;
        p.pic_order_cnt_lsb = 2 * n;
        return pes_test::Join({Slice(p, sps, pps), data});
    };
    // pic_timing: pic_struct 5, then no clock timestamp for its three clocks.
    const Bytes sei = MakeNal(0, 6, {0x01, 0x01, 0x50, 0x80});
    const Bytes payloads[] = {pes_test::Join({Sps(sps), Pps(pps), Slice(idr, sps, pps), data}),
                              pes_test::Join({sei, frame(1)}), frame(2), frame(3)};
    Bytes file;
    for (size_t n = 0; n < std::size(payloads); ++n)
    {
        pes_test::Pes pes;
        pes.ptsDtsFlags = 2;
        pes.pts = 90000 + n * 3600;
        pes.payload = payloads[n];
        const Bytes packet = pes_test::Join({pes_test::PackHeader(pes.pts, 0, 20000), pes.Build()});
        file.insert(file.end(), packet.begin(), packet.end());
    }
    using PSProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                                             SPL_PS::PSProgramStream>;
    RecordingDataSink sink;
    PSProcessor processor;
    processor.GetStream().OnStreamDetected(
        new DStreamH264<DPSPESStream>(SPL::StreamKey(0, 0xE0, 0, 0, 0), nullptr, &sink, 0));
    pes_test::Feed(processor, file, [] { return 0x7FFFFFFFu; });
    EXPECT_EQ(CalculatedTimes(sink), (std::vector<REFERENCE_TIME>{333333, 933333, 1333333, 1733333}));
}

// An MPEG-1 system stream and a PVA file deliver every PTS without a calculated time.
TEST(CarrierTemplates, SystemStreamsAndPVAFilesCalculateNoTime)
{
    KOLBRIN_STREAM_OR_SKIP(vcd, "vcd_pal.mpg");
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    RecordingStreamFactory ss;
    RunContainer<ProcessorDSS>(ReadFile(vcd), ss, [] { return 4096u; });
    RecordingStreamFactory pva;
    RunContainer<ProcessorDPVA>(PVAGenerator(ReadFile(video), ReadFile(audio), {}).File(), pva, [] { return 4096u; });
    for (const RecordingStreamFactory* factory : {&ss, &pva})
    {
        ASSERT_EQ(factory->m_Requests.size(), 2u);
        for (const auto& request : factory->m_Requests)
        {
            ASSERT_NE(request.sink, nullptr);
            EXPECT_FALSE(request.sink->Timed().empty());
            for (const RecordingDataSink::Data& d : request.sink->m_Data)
                EXPECT_EQ(d.rtCalculated, TIME_NOT_SET);
        }
    }
}

// A stream the factory refuses gets no stream object: nothing of it reaches any sink, and the others deliver
// what they deliver when it is taken.
TEST(StreamDetectors, ARefusedStreamLeavesNoData)
{
    KOLBRIN_STREAM_OR_SKIP(vob, "vob_mpeg2_ac3x2.vob");
    const Bytes file = ReadFile(vob);
    RecordingStreamFactory all;
    RunContainer<ProcessorDPS>(file, all, [] { return 65536u; });
    ASSERT_EQ(all.m_Requests.size(), 3u);
    RecordingStreamFactory refusing;
    refusing.m_fnRefuse = [](const RecordingStreamFactory::Request& r)
    { return r.name == L"AC3 (ID 189/128 @ Prog# 0)"; };
    const auto processor = RunContainer<ProcessorDPS>(file, refusing, [] { return 65536u; });
    ASSERT_EQ(refusing.m_Requests.size(), 3u);
    const SPL::StreamKey refused(0, 0xBD, 0x80, 0, 0);
    EXPECT_EQ(processor->GetStream().GetStreams().count(refused), 0u);
    for (const auto& request : refusing.m_Requests)
    {
        if (request.sink == nullptr)
            continue;
        EXPECT_NE(request.key, refused);
        RecordingDataSink* taken = all.SinkFor(request.key);
        ASSERT_NE(taken, nullptr);
        EXPECT_TRUE(request.sink->Joined() == taken->Joined());
        EXPECT_EQ(request.sink->Timed().size(), taken->Timed().size());
    }
}

// The scan parsers start with copies of what the playback container found: its MPEG video and audio streams.
TEST(StreamDetectors, CloneStreamsCopiesVideoAndAudio)
{
    KOLBRIN_STREAM_OR_SKIP(vcd, "vcd_pal.mpg");
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    RecordingStreamFactory ssFactory;
    const auto ss = RunContainer<ProcessorDSS>(ReadFile(vcd), ssFactory, [] { return 65536u; });
    SPL_SS::SSSystemStream ssCopy;
    ss->GetStream().CloneStreams(&ssCopy);
    RecordingStreamFactory pvaFactory;
    const auto pva = RunContainer<ProcessorDPVA>(PVAGenerator(ReadFile(video), ReadFile(audio), {}).File(),
                                                 pvaFactory, [] { return 65536u; });
    SPL_PVA::PVAStream pvaCopy;
    pva->GetStream().CloneStreams(&pvaCopy);
    const auto check = [](const auto& copy, const SPL::StreamKey& videoKey, const SPL::StreamKey& audioKey)
    {
        ASSERT_EQ(copy.GetStreams().size(), 2u);
        EXPECT_NE(dynamic_cast<SPL::VESStreamTemplate<typename std::decay_t<decltype(copy)>::CarrierType>*>(
                      copy.GetStreams().at(videoKey)),
                  nullptr);
        EXPECT_NE(dynamic_cast<SPL::AESStreamTemplate<typename std::decay_t<decltype(copy)>::CarrierType>*>(
                      copy.GetStreams().at(audioKey)),
                  nullptr);
    };
    check(ssCopy, SPL::StreamKey(0, 0xE0, 0, 0, 0), SPL::StreamKey(0, 0xC0, 0, 0, 0));
    check(pvaCopy, SPL::StreamKey(0, 1, 0, 0, 0), SPL::StreamKey(0, 2, 0, 0, 0));
}

// The hooks of the kinds only a transport PID's PES layer decides, called as its detection calls them, under
// PID keys and with the PID's PMT descriptors.
TEST(StreamDetectors, TransportHooksNameAndDescribeTheirStreams)
{
    // ES_info loops: a subtitling descriptor (deu), the same with an ISO 639 descriptor (eng), a teletext
    // descriptor.
    const Bytes subtitling = {0x59, 0x08, 'd', 'e', 'u', 0x10, 0x00, 0x01, 0x00, 0x01};
    const Bytes language = {0x0A, 0x04, 'e', 'n', 'g', 0x00};
    Bytes both = subtitling;
    both.insert(both.end(), language.begin(), language.end());
    const Bytes teletext = {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x00};
    struct Case
    {
        const char* name;
        UINT32 program, pid;
        Bytes loop;
        std::function<void(DMX::DPSStreamDetector&)> hook;
        std::wstring display;
        UINT32 offset;
        BYTE noSync;
        UINT32 mediaKind;
        UINT32 descriptorType; // of a StreamDescriptorSimple, 0 for another descriptor
        bool loopBytes;
    };
    const Case cases[] = {
        {"subtitle", 3, 320, subtitling, [](auto& d) { d.OnSubtitle(); }, L"~Subtitle (PID 320 @ Prog# 3) lang:deu", 0,
         1, 0, 3, true},
        {"subtitle with ISO 639", 3, 320, both, [](auto& d) { d.OnSubtitle(); },
         L"~Subtitle (PID 320 @ Prog# 3) lang:eng", 0, 1, 0, 3, true},
        {"teletext", 1, 0x101, teletext, [](auto& d) { d.OnTeletext(); }, L"~Teletext (PID 257 @ Prog# 1)", 0, 1, 0, 2,
         true},
        {"PGS", 1, 0x1200, {}, [](auto& d) { d.OnPGS(); }, L"~PGS (PID 4608 @ Prog# 1)", 0, 1, 0, 5, false},
        {"splice", 1, 0x1F0, {}, [](auto& d) { d.OnSpliceInfo(); }, L"~Splice info (PID 496 @ Prog# 1)", 0, 1, 0, 0,
         false},
        {"DTS", 1, 0x1100, {}, [](auto& d) { d.OnDTSOwnKey(d.m_DTS); }, L"DTS (PID 4352 @ Prog# 1)", 0, 0, 2, 0, false},
        {"DTS HD", 1, 0x1100, {},
         [](auto& d)
         {
             d.m_DTS.SetDTSHD(true);
             d.OnDTS(d.m_DTS, d.GetStreamKey());
         },
         L"DTS HD (PID 4352 @ Prog# 1)", 0, 0, 2, 0, false},
        {"LPCM hint 21", 1, 0x1100, {}, [](auto& d) { d.OnLPCMHeader(d.m_LPCM, 4); }, L"LPCM (PID 4352 @ Prog# 1)", 4,
         0, 2, 0, false},
        {"LPCM hint 22", 1, 0x1100, {}, [](auto& d) { d.OnLPCMHeader(d.m_LPCM, 6); }, L"LPCM (PID 4352 @ Prog# 1)", 6,
         0, 2, 0, false},
    };
    for (const Case& c : cases)
    {
        RecordingStreamFactory factory;
        SPL_PS::PSProgramStream owner;
        const SPL::StreamKey key(c.program, 0, 0, c.pid, 1);
        auto* detector = new DMX::DPSStreamDetector(key, 0, &owner, &factory);
        owner.AddChild(detector);
        SPL_TS::TSTablePMTDescriptors pmt;
        if (!c.loop.empty())
        {
            ASSERT_TRUE(pmt.Parse(c.loop.data(), static_cast<INT32>(c.loop.size()))) << c.name;
        }
        detector->SetPMTDescriptors(pmt);
        c.hook(*detector);
        ASSERT_EQ(factory.m_Requests.size(), 1u) << c.name;
        const RecordingStreamFactory::Request& r = factory.m_Requests[0];
        EXPECT_EQ(r.name, c.display) << c.name;
        EXPECT_EQ(r.key, key) << c.name;
        EXPECT_EQ(r.info.m_dwPayloadOffset, c.offset) << c.name;
        EXPECT_EQ(r.info.m_bNoSync, c.noSync) << c.name;
        EXPECT_EQ(r.info.m_bDetected, 1) << c.name;
        EXPECT_EQ(r.info.m_dwMediaKind, c.mediaKind) << c.name;
        ASSERT_NE(r.descriptor, nullptr) << c.name;
        if (c.descriptorType != 0)
        {
            const auto* simple = dynamic_cast<const SPL::StreamDescriptorSimple*>(r.descriptor.get());
            ASSERT_NE(simple, nullptr) << c.name;
            EXPECT_EQ(simple->GetType(), c.descriptorType) << c.name;
            const Bytes bytes(simple->GetData(), simple->GetData() + simple->GetDataSize());
            EXPECT_EQ(bytes, c.loopBytes ? c.loop : Bytes{}) << c.name;
        }
        // The stream object took the key in the container.
        EXPECT_EQ(owner.GetStreams().count(key), 1u) << c.name;
    }
}

// The display name's forms and its bound.
TEST(StreamDetectors, DisplayNames)
{
    RecordingStreamFactory factory;
    SPL_PS::PSProgramStream owner;
    DMX::DPSStreamDetector detector(SPL::StreamKey(0, 0xE0, 0, 0, 0), 0, &owner, &factory);
    detector.BuildDisplayName(L"Video", SPL::StreamKey(0, 0xE0, 0, 0, 0));
    EXPECT_STREQ(detector.GetDisplayName(), L"Video (ID 224 @ Prog# 0)");
    detector.BuildDisplayName(L"AC3", SPL::StreamKey(0x7FFFFFFF, 0xBD, 0x81, 0, 0));
    EXPECT_STREQ(detector.GetDisplayName(), L"AC3 (ID 189/129 @ Prog# 2147483647)");
    const std::wstring longName(400, L'x');
    detector.BuildDisplayName(longName.c_str(), SPL::StreamKey(0, 0xE0, 0, 0, 0));
    EXPECT_EQ(std::wstring(detector.GetDisplayName()), longName.substr(0, DMX::DPSStreamDetector::DISPLAY_NAME_SIZE - 1));
}
} // namespace
} // namespace kolbrin_test
