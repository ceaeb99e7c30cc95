// The core's PES carriers inside the library's containers, each given to its container before the first packet
// with a recording sink: over the generated program streams, MPEG-1 system streams and PVA files the bytes they
// deliver per stream are those ffmpeg copies, the timed deliveries those ffprobe lists a PTS for, and every
// delivery the file's own bytes at its position, under every window; then the cuts that matter by hand: a
// sub-stream header cut by the chunk end, packets without PTS, transport PID keys, SL packets and PVA audio.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAGenerator.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ss/SSSystemStream.h"
#include "containers/ts/SLStreamGenerator.h"
#include "core/streams/DPSPESStream.h"
#include "core/streams/DPSPESStreamSL.h"
#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "platform/MulDiv.h"
#include "support/ProbedStreams.h"
#include "support/RecordingDataSink.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using namespace DMX::STREAMS;
using Bytes = std::vector<BYTE>;

// A container of the kind over the file with a core carrier for each stream, given before the first packet.
template <class Processor, class Carrier>
std::map<SPL::StreamKey, std::unique_ptr<RecordingDataSink>>
RunCarriers(const Bytes& file, const std::vector<ProbedStream>& streams, const std::function<UINT32()>& plan)
{
    std::map<SPL::StreamKey, std::unique_ptr<RecordingDataSink>> sinks;
    Processor processor;
    for (const ProbedStream& s : streams)
    {
        auto& sink = sinks[s.key];
        sink = std::make_unique<RecordingDataSink>();
        processor.GetStream().OnStreamDetected(new Carrier(s.key, nullptr, sink.get(), s.offset));
    }
    pes_test::Feed(processor, file, plan);
    return sinks;
}

using PSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream>;
using SSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
using PVAProcessor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;

void CheckFile(const std::string& path, Container c)
{
    const Bytes file = ReadFile(path);
    const std::vector<ProbedStream> streams = Probe(path, c);
    ASSERT_FALSE(streams.empty()) << path;
    for (const Plan& plan : Windows())
    {
        const std::string trace = path + ", " + plan.first;
        const auto sinks = c == Container::Program ? RunCarriers<PSProcessor, DPSPESStream>(file, streams, plan.second)
                           : c == Container::System
                               ? RunCarriers<SSProcessor, DSSESStream>(file, streams, plan.second)
                               : RunCarriers<PVAProcessor, DStreamEPVA>(file, streams, plan.second);
        for (const ProbedStream& s : streams)
        {
            const std::string st = trace + ", " + s.codec + " #" + std::to_string(s.index);
            const RecordingDataSink& sink = *sinks.at(s.key);
            EXPECT_TRUE(sink.Joined() == s.expected)
                << st << ": " << sink.Joined().size() << " bytes, ffmpeg " << s.expected.size();
            const std::vector<RecordingDataSink::Data> timed = sink.Timed();
            ASSERT_EQ(timed.size(), s.pts.size()) << st;
            for (size_t i = 0; i < timed.size(); ++i)
            {
                EXPECT_EQ(timed[i].rtPTS, SPL::PTSToReferenceTime(s.pts[i])) << st << " timed " << i;
                EXPECT_EQ(timed[i].llRawPTS, c == Container::PVA ? TIME_NOT_SET : s.pts[i]) << st << " timed " << i;
            }
            for (const RecordingDataSink::Data& d : sink.m_Data)
            {
                EXPECT_EQ(d.key, s.key);
                EXPECT_EQ(d.pData, file.data() + d.llPosition) << st << " at " << d.llPosition;
                EXPECT_EQ(d.bUnitStart, 0) << st;
                if (!d.IsTimed())
                {
                    EXPECT_EQ(d.llRawPTS, TIME_NOT_SET) << st;
                    EXPECT_EQ(d.rtCalculated, TIME_NOT_SET) << st;
                }
                else
                    EXPECT_EQ(d.rtCalculated, c == Container::Program ? 0 : TIME_NOT_SET) << st;
            }
        }
    }
}

TEST(PESCarriers, DeliverWhatFfmpegCopiesOutOfProgramStreams)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    std::vector<std::string> files;
    for (const std::string& name : ReadManifest())
        if (name.size() > 4 && name.substr(name.size() - 4) == ".vob")
            files.push_back(name);
    ASSERT_FALSE(files.empty() && RequireStreams());
    files.push_back("svcd_pal.mpg");
    for (const std::string& name : files)
        if (const std::string path = GeneratedStream(name); !path.empty())
            CheckFile(path, Container::Program);
}

TEST(PESCarriers, DeliverWhatFfmpegCopiesOutOfSystemStreams)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : {"mpeg1_system.mpg", "vcd_pal.mpg"})
        if (const std::string path = GeneratedStream(name); !path.empty())
            CheckFile(path, Container::System);
}

// PVA files written from the set's MPEG-2 video and MP2 streams, with video pieces of the largest size and of
// 1000 bytes.
TEST(PESCarriers, DeliverWhatFfmpegCopiesOutOfPVAFiles)
{
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    TempDir dir("core-pva");
    const std::vector<std::string> paths = WritePVAFiles(dir, video, audio);
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths)
        CheckFile(path, Container::PVA);
}

// Every second audio packet's PES header has no PTS, while its PVA header still sets the PTS flag: the audio
// packet is not given the PTS of the last video packet.
TEST(PESCarriers, APVAAudioPacketTakesOnlyThePTSOfItsPESHeader)
{
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    const PVAGenerator pva(ReadFile(video), ReadFile(audio), PVAGenerator::Options{});
    Bytes file = pva.File();
    std::vector<LONGLONG> expected;
    size_t n = 0;
    for (const PVAGenerator::Packet& p : pva.Packets())
    {
        if (p.streamId != 2)
            continue;
        ASSERT_EQ(file[p.position + 5] & 0x10, 0x10);
        if (n++ % 2 == 1)
            file[p.position + 8 + 7] = 0x00; // PTS_DTS_flags: the five time stamp bytes are header data now
        else
            expected.push_back(SPL::PTSToReferenceTime(p.pts));
    }
    ASSERT_GE(n, 4u);
    const std::vector<ProbedStream> streams = {ProbedStream{0, "mpeg2video", SPL::StreamKey(0, 1, 0, 0, 0), 0, {}, {}},
                                               ProbedStream{1, "mp2", SPL::StreamKey(0, 2, 0, 0, 0), 0, {}, {}}};
    for (const Plan& plan : Windows())
    {
        const auto sinks = RunCarriers<PVAProcessor, DStreamEPVA>(file, streams, plan.second);
        const RecordingDataSink& sink = *sinks.at(streams[1].key);
        std::vector<LONGLONG> times;
        for (const auto& d : sink.Timed())
            times.push_back(d.rtPTS);
        EXPECT_EQ(times, expected) << plan.first;
        EXPECT_EQ(sinks.at(streams[0].key)->Timed().size(), pva.PTSOf(1).size()) << plan.first;
    }
}

// A program stream of AC-3 and LPCM sub-stream packets whose PES headers are stuffed so far that the parser
// reports each packet with only the bytes of its header and a few more in the chunk: the chunk end falls on
// every byte of the sub-stream header in turn.
TEST(PESCarriers, ASubStreamHeaderCutByTheChunkEndIsNotDelivered)
{
    using namespace pes_test;
    struct Case
    {
        const char* name;
        BYTE subStream;
        UINT32 offset;
    };
    for (const Case& c : {Case{"AC-3", 0x80, 4}, Case{"LPCM", 0xA0, 7}})
    {
        // The parser reports a packet start once 35 bytes follow it: a 34-byte header leaves k payload bytes in a
        // chunk that ends k bytes after the header.
        Pes first;
        first.streamId = 0xBD;
        first.ptsDtsFlags = 2;
        first.pts = 0x123456789ULL;
        first.stuffing = 20;
        Bytes header(c.offset, 0x01);
        header[0] = c.subStream;
        const Bytes data = Filler(300, 3);
        first.payload = Join({header, data});
        Pes second = first;
        second.pts = 0x12345ULL;
        const Bytes pack = PackHeader(1000, 0, 10000);
        const Bytes file = Join({pack, first.Build(), pack, second.Build(), pack});
        const size_t payloadStart = pack.size() + first.HeaderSize();
        for (UINT32 k = 0; k <= c.offset + 1; ++k)
        {
            const std::string trace = std::string(c.name) + ", chunk end " + std::to_string(k) + " bytes in";
            const SPL::StreamKey key(0, 0xBD, c.subStream, 0, 0);
            std::vector<ProbedStream> streams = {ProbedStream{0, c.name, key, c.offset, {}, {}}};
            bool firstChunk = true;
            const auto sinks = RunCarriers<PSProcessor, DPSPESStream>(file, streams,
                                                                      [&]
                                                                      {
                                                                          if (!firstChunk)
                                                                              return 100000u;
                                                                          firstChunk = false;
                                                                          return static_cast<UINT32>(payloadStart + k);
                                                                      });
            const RecordingDataSink& sink = *sinks.at(key);
            EXPECT_TRUE(sink.Joined() == Join({data, data})) << trace;
            const auto timed = sink.Timed();
            ASSERT_EQ(timed.size(), 2u) << trace;
            EXPECT_EQ(timed[0].llRawPTS, static_cast<LONGLONG>(first.pts)) << trace;
            EXPECT_EQ(timed[0].llPosition, static_cast<LONGLONG>(payloadStart + c.offset)) << trace;
            EXPECT_EQ(timed[0].pData, file.data() + payloadStart + c.offset) << trace;
            EXPECT_EQ(timed[1].llRawPTS, static_cast<LONGLONG>(second.pts)) << trace;
        }
    }
}

struct PacketFixture
{
    explicit PacketFixture(const SPL::StreamKey& key, UINT32 offset) : carrier(key, nullptr, &sink, offset) {}
    // The packet at position with size bytes of it in the chunk, as a transport PID stream or a container hands
    // it over.
    void Start(const Bytes& packet, UINT32 size, LONGLONG position, BYTE unitStart)
    {
        ASSERT_TRUE(header.Read(packet.data(), size, false));
        event.Set(position, packet.data(), size, 0);
        event.m_bUnitStart = unitStart;
        carrier.OnEvent(&event, &info);
    }
    void Continue(const Bytes& packet, UINT32 from, LONGLONG position)
    {
        carrier.OnPayload(position + from, packet.data() + from, static_cast<UINT32>(packet.size() - from), &info, 0);
    }

    RecordingDataSink sink;
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event{&header};
    DPSPESStream carrier;
    SPL::SkipInfo info;
};

TEST(PESCarriers, APacketWithoutPTSCarriesNone)
{
    using namespace pes_test;
    Pes p;
    p.payload = Filler(50);
    const Bytes packet = p.Build();
    PacketFixture f(SPL::StreamKey(0, 0xE0, 0, 0, 0), 0);
    f.Start(packet, static_cast<UINT32>(packet.size()), 100, 0);
    ASSERT_EQ(f.sink.m_Data.size(), 1u);
    EXPECT_EQ(f.sink.m_Data[0].rtPTS, TIME_NOT_SET);
    EXPECT_EQ(f.sink.m_Data[0].llRawPTS, TIME_NOT_SET);
    EXPECT_EQ(f.sink.m_Data[0].rtCalculated, TIME_NOT_SET);
    EXPECT_EQ(f.sink.m_Data[0].llPosition, 100 + 9);
}

// An AC-3 packet whose payload is its 4-byte sub-stream header only delivers nothing; its PTS goes with the
// first byte of the next packet, which has none of its own.
TEST(PESCarriers, APTSWithoutPayloadGoesWithTheNextPacket)
{
    using namespace pes_test;
    Pes a;
    a.streamId = 0xBD;
    a.ptsDtsFlags = 2;
    a.pts = 90000;
    a.payload = {0x80, 1, 0, 1};
    Pes b;
    b.streamId = 0xBD;
    b.payload = Join({Bytes{0x80, 1, 0, 1}, Filler(40)});
    const Bytes pa = a.Build();
    const Bytes pb = b.Build();
    PacketFixture f(SPL::StreamKey(0, 0xBD, 0x80, 0, 0), 4);
    f.Start(pa, static_cast<UINT32>(pa.size()), 0, 0);
    EXPECT_TRUE(f.sink.m_Data.empty());
    f.Start(pb, static_cast<UINT32>(pb.size()), 1000, 0);
    ASSERT_EQ(f.sink.m_Data.size(), 1u);
    EXPECT_EQ(f.sink.m_Data[0].rtPTS, 10000000);
    EXPECT_EQ(f.sink.m_Data[0].llRawPTS, 90000);
    EXPECT_EQ(f.sink.m_Data[0].rtCalculated, 0);
    EXPECT_EQ(f.sink.m_Data[0].llPosition, 1000 + 9 + 4);
}

// Under a transport PID key each transport packet's payload is a chunk of its own: a PES start is a unit start,
// and a sub-stream header that the first transport packet cuts is dropped from the next one, which then carries
// the packet's PTS and unit-start flag.
TEST(PESCarriers, UnderAPIDKeyTheStampsGoWithTheFirstByteDelivered)
{
    using namespace pes_test;
    Pes p;
    p.streamId = 0xBD;
    p.ptsDtsFlags = 2;
    p.pts = 3600;
    p.unbounded = true;
    const Bytes data = Filler(60, 9);
    p.payload = Join({Bytes{0x80, 2, 0, 5}, data});
    const Bytes packet = p.Build();
    const UINT32 header = p.HeaderSize();
    for (UINT32 k = 0; k <= 5; ++k)
    {
        PacketFixture f(SPL::StreamKey(1, 0xBD, 0, 0x44, 1), 4);
        f.Start(packet, header + k, 188 * 7, 1);
        f.Continue(packet, header + k, 188 * 7);
        Bytes joined = f.sink.Joined();
        EXPECT_TRUE(joined == data) << k;
        ASSERT_FALSE(f.sink.m_Data.empty()) << k;
        const auto& d = f.sink.m_Data[0];
        EXPECT_EQ(d.bUnitStart, 1) << k;
        EXPECT_EQ(d.llRawPTS, 3600) << k;
        EXPECT_EQ(d.llPosition, 188 * 7 + header + 4) << k;
        for (size_t i = 1; i < f.sink.m_Data.size(); ++i)
        {
            EXPECT_EQ(f.sink.m_Data[i].bUnitStart, 0);
            EXPECT_EQ(f.sink.m_Data[i].rtPTS, TIME_NOT_SET);
        }
    }
}

// The hooks of the carrier-bound streams: the time stamp is announced before the packet's first bytes, which
// are marked first; a reset forgets the packet in progress and sets the calculated time to 0.
TEST(PESCarriers, HooksSeeWhatIsDelivered)
{
    using namespace pes_test;
    class Hooked : public DPSPESStream
    {
    public:
        using DPSPESStream::DPSPESStream;
        void ProcessPayload(LONGLONG position, const BYTE*, UINT32 length, BYTE first) override
        {
            calls.push_back("payload " + std::to_string(position) + " " + std::to_string(length) + " " +
                            std::to_string(first));
        }
        void OnTimeStamp() override { calls.push_back("time stamp"); }
        void SetCalculated(REFERENCE_TIME t) { m_rtCalculated = t; }
        std::vector<std::string> calls;
    };
    Pes p;
    p.ptsDtsFlags = 2;
    p.pts = 900;
    p.payload = Filler(100);
    const Bytes packet = p.Build();
    RecordingDataSink sink;
    Hooked carrier(SPL::StreamKey(0, 0xE0, 0, 0, 0), nullptr, &sink, 0);
    carrier.SetCalculated(5);
    SPL_PS::PSPesPacket header;
    ASSERT_TRUE(header.Read(packet.data(), 40, false));
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    event.Set(0, packet.data(), 40, 0);
    SPL::SkipInfo info;
    carrier.OnEvent(&event, &info);
    carrier.OnPayload(40, packet.data() + 40, static_cast<UINT32>(packet.size() - 40), &info, 0);
    EXPECT_EQ(carrier.calls, (std::vector<std::string>{"time stamp", "payload 14 26 1", "payload 40 74 0"}));
    ASSERT_EQ(sink.m_Data.size(), 2u);
    EXPECT_EQ(sink.m_Data[0].rtCalculated, 5);
    EXPECT_EQ(sink.m_Data[1].rtCalculated, TIME_NOT_SET);
    carrier.Reset();
    EXPECT_EQ(carrier.GetCalculatedTime(), 0);
    // The rest of a packet begun before the reset is not taken for its continuation.
    EXPECT_FALSE(carrier.OnPayload(40, packet.data() + 40, 10, &info, 0));
    EXPECT_EQ(sink.m_Data.size(), 2u);
}

// The SL configuration of the generator's fields.
SPL_MPEG4::MPEG4DescriptorSLConfig ConfigOf(const ts::SLConfigFields& f)
{
    SPL_MPEG4::MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = f.useAccessUnitStartFlag;
    sl.useAccessUnitEndFlag = f.useAccessUnitEndFlag;
    sl.useRandomAccessPointFlag = f.useRandomAccessPointFlag;
    sl.hasRandomAccessUnitsOnlyFlag = f.hasRandomAccessUnitsOnlyFlag;
    sl.useTimeStampsFlag = f.useTimeStampsFlag;
    sl.timeStampResolution = f.timeStampResolution;
    sl.timeStampLength = f.timeStampLength;
    sl.AU_seqNumLength = f.AU_seqNumLength;
    return sl;
}

// The transport packets of one PID to its carrier as the PID stream hands them on: a PES start as a packet
// event with the unit-start flag, the rest of the packet's payload and every later payload as continuations.
void FeedPID(DPSPESStreamSL& carrier, const Bytes& ts, WORD pid)
{
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    SPL::SkipInfo info;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
        const BYTE* p = ts.data() + at;
        if ((((p[1] & 0x1F) << 8) | p[2]) != pid || (p[3] & 0x10) == 0)
            continue;
        const size_t start = 4 + ((p[3] & 0x20) != 0 ? 1 + p[4] : 0);
        const BYTE* payload = p + start;
        const UINT32 size = static_cast<UINT32>(188 - start);
        const LONGLONG position = static_cast<LONGLONG>(at + start);
        if ((p[1] & 0x40) != 0)
        {
            ASSERT_TRUE(header.Read(payload, size, false));
            event.Set(position, payload, size, 0);
            event.m_bUnitStart = 1;
            carrier.OnEvent(&event, &info);
        }
        else
            carrier.OnPayload(position, payload, size, &info, 0);
    }
}

TEST(PESCarriers, SLStampsCountAtTheConfigurationsResolution)
{
    KOLBRIN_STREAM_OR_SKIP(h264, "h264_baseline.h264");
    KOLBRIN_STREAM_OR_SKIP(aac, "aac_lc_48k_stereo.aac");
    using ts::SLStream;
    for (UINT32 resolution : {90000u, 1000u})
    {
        const SLStream s = ts::MakeSLStream(ReadFile(h264), ReadFile(aac), resolution);
        struct Elementary
        {
            WORD pid;
            const ts::SLConfigFields& sl;
            const std::vector<SLStream::Unit>& units;
        };
        for (const Elementary& e :
             {Elementary{SLStream::kVideoPID, s.videoSL, s.video}, Elementary{SLStream::kAudioPID, s.audioSL, s.audio}})
        {
            const std::string trace = std::to_string(resolution) + " PID " + std::to_string(e.pid);
            RecordingDataSink sink;
            const SPL::StreamKey key(SLStream::kProgram, 0xE0, 0, e.pid, 1);
            DPSPESStreamSL carrier(key, nullptr, &sink, 0, ConfigOf(e.sl));
            FeedPID(carrier, s.ts, e.pid);
            const auto timed = sink.Timed();
            ASSERT_EQ(timed.size(), e.units.size()) << trace;
            Bytes expected;
            for (size_t i = 0; i < e.units.size(); ++i)
            {
                const SLStream::Unit& u = e.units[i];
                EXPECT_EQ(timed[i].rtPTS, llMulDiv(static_cast<LONGLONG>(u.cts), 10000000, resolution, 0))
                    << trace << " unit " << i;
                EXPECT_EQ(timed[i].bUnitStart, 1) << trace;
                EXPECT_EQ(timed[i].llRawPTS, TIME_NOT_SET) << trace;
                expected.insert(expected.end(), u.payload.begin(), u.payload.end());
            }
            EXPECT_TRUE(sink.Joined() == expected) << trace;
            for (const auto& d : sink.m_Data)
                EXPECT_EQ(d.pData, s.ts.data() + d.llPosition) << trace;
        }
    }
}

// An SL packet whose header does not read (its first bytes come, the rest after a gap) delivers nothing, and
// neither do its continuations; the next packet is delivered again.
TEST(PESCarriers, AnSLPacketWhoseHeaderDoesNotReadIsDroppedWholly)
{
    using namespace pes_test;
    ts::SLConfigFields fields;
    fields.useTimeStampsFlag = 1;
    fields.timeStampResolution = 1000;
    fields.timeStampLength = 32;
    const SPL_MPEG4::MPEG4DescriptorSLConfig sl = ConfigOf(fields);
    ts::SLStream::Unit u;
    u.cts = 2000;
    const Bytes slHeader = ts::SLHeader(fields, u);
    ASSERT_GT(slHeader.size(), 2u);
    Pes p;
    p.streamId = 0xFA;
    p.unbounded = true;
    const Bytes data = Filler(100, 5);
    p.payload = Join({slHeader, data});
    const Bytes packet = p.Build();
    const UINT32 cut = p.HeaderSize() + 2;

    RecordingDataSink sink;
    DPSPESStreamSL carrier(SPL::StreamKey(1, 0xE0, 0, 0x102, 1), nullptr, &sink, 0, sl);
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    SPL::SkipInfo info;
    ASSERT_TRUE(header.Read(packet.data(), cut, false));
    event.Set(0, packet.data(), cut, 0);
    carrier.OnEvent(&event, &info);
    carrier.OnPayload(cut, packet.data() + cut, static_cast<UINT32>(packet.size() - cut), &info, 1);
    carrier.OnPayload(1000, data.data(), static_cast<UINT32>(data.size()), &info, 0);
    EXPECT_TRUE(sink.m_Data.empty());

    ASSERT_TRUE(header.Read(packet.data(), static_cast<UINT32>(packet.size()), false));
    event.Set(2000, packet.data(), static_cast<UINT32>(packet.size()), 0);
    carrier.OnEvent(&event, &info);
    ASSERT_EQ(sink.m_Data.size(), 1u);
    EXPECT_EQ(sink.m_Data[0].rtPTS, 20000000);
    EXPECT_TRUE(sink.Joined() == data);
}
} // namespace
} // namespace kolbrin_test
