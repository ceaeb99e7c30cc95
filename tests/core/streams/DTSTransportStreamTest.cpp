// The core's transport stream and its PID streams on hand-made streams and the generated SL stream: which PID
// stream each PMT entry gets, the stream-type overrides, splice information, SL streams (also first listed after
// detection was completed), the PES layer of a mapped PID with cut PES headers, and the copies for a scan tree.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PesTestBytes.h"
#include "containers/ts/SLStreams.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSStreamPIDSL.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "containers/ts/TsTestData.h"
#include "core/streams/DPSPESStream.h"
#include "core/streams/DTSStreamPID.h"
#include "core/streams/DTSStreamPIDSL.h"
#include "core/streams/DTSStreamPIDSplice.h"
#include "core/streams/DTSStreamPIDTS.h"
#include "core/streams/DTSTransportStream.h"
#include "streamlib/ParserProcessor.h"
#include "support/RecordingStreamFactory.h"

namespace kolbrin_test
{
namespace
{
using DMX::STREAMS::DTSStreamPID;
using DMX::STREAMS::DTSStreamPIDSL;
using DMX::STREAMS::DTSStreamPIDSplice;
using DMX::STREAMS::DTSStreamPIDTS;
using DMX::STREAMS::DTSTransportStream;
using ts::Bytes;
using ts::Join;
using ts::SectionPacket;

using Processor =
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, DTSTransportStream>;

// Listed for kProgram in the hand-made PATs; the PMT packets are sent on it.
constexpr WORD kPMTPID = 0x1000;
constexpr WORD kProgram = 1;

// The 192-byte form: a 4-byte arrival stamp before every packet.
Bytes With192BytePackets(const Bytes& ts)
{
    Bytes out;
    // Bytes behind the last whole 188-byte packet are left out.
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
        // The stamp differs from packet to packet and is written high byte first: the second
        // packet has 188 * 3 = 564, so 00 00 02 34. If it were taken for packet data, the byte
        // comparisons would fail.
        const UINT32 stamp = static_cast<UINT32>(at * 3);
        out.insert(out.end(), {static_cast<BYTE>(stamp >> 24), static_cast<BYTE>(stamp >> 16),
                               static_cast<BYTE>(stamp >> 8), static_cast<BYTE>(stamp)});
        out.insert(out.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + 188));
    }
    return out;
}

// A core transport stream behind its parser, with a factory that records what outputs are asked
// for. The member order matters: ts refers into the processor, and the factory outlives the
// processor that holds a pointer to it.
struct Core
{
    RecordingStreamFactory factory;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    DTSTransportStream& ts = processor->GetStream();

    explicit Core(UINT32 packetSize = 188, BYTE mapped = 0)
    {
        // The packet size has to be known before bytes are fed; 204 still fits in the BYTE.
        processor->GetConsumer().SetPacketSize(static_cast<BYTE>(packetSize));
        ts.SetStreamFactory(&factory, mapped);
    }
    void Feed(const Bytes& bytes)
    {
        // The chunk size exceeds any input here, so each call hands its bytes over in one piece.
        pes_test::Feed(*processor, bytes, [] { return 0x7FFFFFFFu; });
    }
    std::vector<SPL_TS::TSStreamPIDBase*> Streams(WORD pid) const
    {
        std::vector<SPL_TS::TSStreamPIDBase*> streams;
        ts.GetPIDStreams(pid, streams);
        return streams;
    }
};

TEST(DTSTransportStream, EachPMTEntryGetsTheCoreStreamOfItsKind)
{
    // The PAT goes first, since it is what names the PID the PMT is found on.
    auto tablesWith = [](const std::vector<ts::PmtStream>& entries)
    {
        return Join({SectionPacket(0, 0, ts::Pat({{kProgram, kPMTPID}})),
                     SectionPacket(kPMTPID, 0, ts::Pmt(kProgram, 0x1FFF, entries))});
    };
    const std::vector<ts::PmtStream> entries = {
        {0x1B, 0x200, {}}, {0x86, 0x201, {}}, {0x95, 0x202, {}}, {0x06, 0x203, {}}};
    const Bytes tables = tablesWith(entries);
    std::vector<ts::PmtStream> withSL = entries;
    // The descriptor is tag 0x1E, length 2 and the ES_ID in two bytes, (0 << 8) | 101 = 101. The
    // listing alone is not enough for a stream, as the check on PID 0x204 shows.
    withSL.push_back({0x12, 0x204, {0x1E, 2, 0, 101}});
    {
        SCOPED_TRACE("plain");
        Core core;
        core.Feed(tablesWith(withSL));
        ASSERT_EQ(core.Streams(0x200).size(), 1u);
        // typeid compares the exact class, so a stream of a class derived from the expected one
        // would fail too.
        EXPECT_EQ(typeid(*core.Streams(0x200)[0]), typeid(DTSStreamPID));
        EXPECT_EQ(core.Streams(0x200)[0]->GetStreamType(), 0x1B);
        ASSERT_EQ(core.Streams(0x201).size(), 1u);
        EXPECT_EQ(typeid(*core.Streams(0x201)[0]), typeid(DTSStreamPIDSplice));
        EXPECT_TRUE(core.Streams(0x202).empty()) << "stream_type 0x95 is not supported";
        // No object descriptor has named ES_ID 101.
        EXPECT_TRUE(core.Streams(0x204).empty());
        // The dispatcher's outputs of the PMT's PIDs take its program number.
        EXPECT_EQ(core.factory.m_dwUpdateProgramNumbersCalls, 1u);
    }
    {
        SCOPED_TRACE("overrides (0x95, 0x95) and (0x06, 0x81)");
        Core core;
        // Overriding 0x95 with itself changes no number but makes the type supported, so PID 0x202
        // gets a stream. The second pair replaces the type: 0x06 is reported as 0x81, and the
        // elementary stream type follows as AC3. Overrides are set before the PMT arrives.
        core.ts.SetStreamTypeOverride({{0x95, 0x95}, {0x06, 0x81}});
        core.Feed(tables);
        ASSERT_EQ(core.Streams(0x202).size(), 1u);
        EXPECT_EQ(core.Streams(0x202)[0]->GetStreamType(), 0x95);
        ASSERT_EQ(core.Streams(0x203).size(), 1u);
        EXPECT_EQ(core.Streams(0x203)[0]->GetStreamType(), 0x81);
        EXPECT_EQ(core.Streams(0x203)[0]->GetESType(), static_cast<UINT32>(SPL::ES_TYPE_AC3));
        // Every listed PID the overrides make supported has its stream.
        EXPECT_TRUE(core.ts.IsDetected(false));
    }
    {
        SCOPED_TRACE("without the override the 0x95 entry does not hold detection up");
        Core core;
        // Same tables, but now PID 0x202 gets no stream. Detection must not wait for an entry that
        // will never have one.
        core.Feed(tables);
        EXPECT_TRUE(core.ts.IsDetected(false));
    }
    // Two different reasons for the same result: with mapped 1 a factory is present but the PMT's
    // entries are ignored, with mapped 0 the factory is taken away again before feeding.
    for (BYTE mapped : {BYTE{0}, BYTE{1}})
    {
        SCOPED_TRACE(mapped != 0 ? "mapped mode" : "no factory");
        Core core(188, mapped);
        if (mapped == 0)
            core.ts.SetStreamFactory(nullptr, 0);
        core.Feed(tables);
        EXPECT_TRUE(core.ts.GetPIDStreamMap().empty());
    }
}

// A splice information PID (stream_type 0x86 without a DTS registration) with adaptation fields that mark
// splicing points, in the three packet sizes.
TEST(DTSTransportStream, SplicePIDDeliversEachPacketAfterItsHeader)
{
    const WORD splicePID = 0x1F0;
    std::vector<Bytes> packets = {SectionPacket(0, 0, ts::Pat({{kProgram, kPMTPID}})),
                                  SectionPacket(kPMTPID, 0, ts::Pmt(kProgram, 0x1FFF, {{0x86, splicePID, {}}}))};
    // Counts the splicing points sent on either PID, to compare with the factory's QuerySinks
    // calls at the end.
    size_t splicing = 0;
    for (BYTE cc = 0; cc < 6; ++cc)
    {
        const bool point = cc % 2 == 0;
        splicing += point ? 1 : 0;
        // The flags byte 0x04 is the splicing point flag, and the byte after it is the countdown.
        // Packets 0, 2 and 4 are marked, with countdowns 6, 4 and 2; the others have an adaptation
        // field with no flags.
        const Bytes adaptation = point ? Bytes{0x04, static_cast<BYTE>(6 - cc)} : Bytes{0x00};
        packets.push_back(ts::Packet(splicePID, cc, cc == 0, pes_test::Filler(100, cc), &adaptation));
    }
    // A splicing point on another PID tells the outputs as well.
    const Bytes other = {0x04, 0x00};
    // This PID is not in the PMT. Its packet must not reach the splice output, yet its splicing
    // point counts, which makes 4 in all.
    packets.push_back(ts::Packet(0x1F1, 0, false, pes_test::Filler(20), &other));
    ++splicing;
    const Bytes ts188 = Join(packets);
    for (UINT32 size : {188u, 192u, 204u})
    {
        SCOPED_TRACE(size);
        const Bytes bytes = size == 188   ? ts188
                            : size == 192 ? With192BytePackets(ts188)
                                          : ts::With204BytePackets(ts188);
        Core core(size);
        // Detection completed before the PMT comes: the stream is offered as soon as its PID is listed.
        core.ts.CompleteDetection();
        core.Feed(bytes);
        ASSERT_EQ(core.factory.m_Requests.size(), 1u);
        const auto& request = core.factory.m_Requests[0];
        EXPECT_EQ(request.name, L"~Splice info (PID 496 @ Prog# 1)");
        // The program number in the key is 0 although the name says program 1.
        EXPECT_EQ(request.key, SPL::StreamKey(0, 0, 0, splicePID, 1));
        EXPECT_EQ(request.info.m_bNoSync, 1);
        EXPECT_EQ(request.info.m_dwMediaKind, 0u);
        ASSERT_NE(request.sink, nullptr);
        const auto& data = request.sink->m_Data;
        ASSERT_EQ(data.size(), 6u);
        const size_t lead = size == 192 ? 4 : 0;
        for (size_t i = 0; i < data.size(); ++i)
        {
            // Two table packets come before the splice packets. For the first of them with
            // 192-byte packets this is 2 * 192 + 4 = 388, and delivery starts at 392.
            const size_t at = (2 + i) * size + lead;
            EXPECT_EQ(data[i].llPosition, static_cast<LONGLONG>(at + 4));
            // All 184 bytes behind the 4-byte header are expected, adaptation field included, so
            // the output can read the countdown itself.
            EXPECT_EQ(data[i].bytes,
                      Bytes(bytes.begin() + static_cast<long>(at + 4), bytes.begin() + static_cast<long>(at + 188)));
            EXPECT_EQ(data[i].bUnitStart, i == 0 ? 1 : 0);
        }
        // One query per splicing point, whatever the packet size.
        EXPECT_EQ(core.factory.m_dwQuerySinksCalls, splicing);
    }
}

// The SL payloads of the generated SL stream, without their SL headers.
Bytes Payloads(const std::vector<ts::SLStream::Unit>& units, size_t from = 0)
{
    Bytes all;
    for (size_t i = from; i < units.size(); ++i)
        all.insert(all.end(), units[i].payload.begin(), units[i].payload.end());
    return all;
}

TEST(DTSTransportStream, SLPIDsOfferH264AndAACOnceDetectionCompletes)
{
    SL_STREAMS_OR_SKIP(streams);
    const ts::SLStream& s = streams->front();
    using ts::SLStream;
    // Program number, stream id and PID are all part of the key: 0xE0 stands for the video stream,
    // 0xC0 for the audio stream.
    const SPL::StreamKey videoKey(SLStream::kProgram, 0xE0, 0, SLStream::kVideoPID, 1);
    const SPL::StreamKey audioKey(SLStream::kProgram, 0xC0, 0, SLStream::kAudioPID, 1);
    // Both orders are run: detection completed after a first pass over the data, and detection
    // completed before any data came.
    for (bool late : {false, true})
    {
        SCOPED_TRACE(late ? "detection completed before the PMT" : "after the initial parse");
        Core core;
        if (late)
            core.ts.CompleteDetection();
        core.Feed(s.ts);
        if (!late)
        {
            EXPECT_TRUE(core.factory.m_Requests.empty()) << "nothing is offered before detection completes";
            core.ts.CompleteDetection();
            // The first pass only finds the streams and has no outputs to deliver to. The parser
            // is then reset and fed from the start again, so each sink holds the stream's payload
            // exactly once.
            core.processor->Reset();
            core.Feed(s.ts);
        }
        ASSERT_EQ(core.factory.m_Requests.size(), 2u);
        const RecordingStreamFactory::Request* video = nullptr;
        const RecordingStreamFactory::Request* audio = nullptr;
        // Any stream id other than 0xE0 lands in audio. Two requests of one kind would leave the
        // other pointer null and fail the checks below.
        for (const auto& r : core.factory.m_Requests)
            (r.key.m_bStreamId == 0xE0 ? video : audio) = &r;
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(video->name, L"H264");
        EXPECT_EQ(video->key, videoKey);
        EXPECT_EQ(video->key.m_bStreamId, 0xE0);
        EXPECT_EQ(video->info.m_dwMediaKind, 1u);
        EXPECT_EQ(audio->name, L"AAC (PID 259 @ Prog# 1)");
        EXPECT_EQ(audio->key.m_bStreamId, 0xC0);
        EXPECT_EQ(audio->key, audioKey);
        EXPECT_EQ(audio->info.m_dwMediaKind, 2u);
        ASSERT_NE(video->sink, nullptr);
        ASSERT_NE(audio->sink, nullptr);
        if (!late)
        {
            // The PIDs were known before this pass, so nothing may be missing at the beginning.
            EXPECT_EQ(video->sink->Joined(), Payloads(s.video));
            EXPECT_EQ(audio->sink->Joined(), Payloads(s.audio));
        }
        else
        {
            // Made once the object descriptors came: every unit from then on.
            const Bytes v = video->sink->Joined();
            const Bytes a = audio->sink->Joined();
            ASSERT_FALSE(v.empty());
            ASSERT_FALSE(a.empty());
            const Bytes allVideo = Payloads(s.video);
            const Bytes allAudio = Payloads(s.audio);
            // Compared from the last byte backwards: what was delivered must be the tail of the
            // whole payload. The beginning may be missing, but no gap or extra byte may follow.
            EXPECT_TRUE(std::equal(v.rbegin(), v.rend(), allVideo.rbegin()));
            EXPECT_TRUE(std::equal(a.rbegin(), a.rend(), allAudio.rbegin()));
        }
    }
}

TEST(DTSTransportStream, CloneCopiesPESAndSLPIDStreamsOnly)
{
    SL_STREAMS_OR_SKIP(streams);
    const ts::SLStream& s = streams->front();
    Core core;
    // With this override the 0x95 entry on PID 0x300 becomes an ordinary H.264 stream, which gives
    // the copy a PES PID besides the SL ones.
    core.ts.SetStreamTypeOverride({{0x95, 0x1B}});
    const Bytes extra = Join({SectionPacket(0, 0, ts::Pat({{2, 0x1100}})),
                              SectionPacket(0x1100, 0, ts::Pmt(2, 0x1FFF, {{0x95, 0x300, {}}, {0x86, 0x301, {}}}))});
    // The SL streams come first and a second program after them. The PAT in extra lists program 2
    // alone, and the SL PIDs are still expected in the copy.
    core.Feed(s.ts);
    core.Feed(extra);
    RecordingDataSink sink;
    auto* mapped = new DTSStreamPIDTS(0x302, 0x7FFF, 0, &sink, 0, DTSStreamPIDTS::CONTENT_PACKETS);
    core.ts.AddChild(mapped);
    core.ts.AddStream(mapped);
    core.ts.CompleteDetection();

    // The target is the parser library's own transport stream, not the core's. The type checks
    // below expect the library's PID classes there, not the DTS classes they were copied from.
    SPL_TS::TSTransportStream target;
    core.ts.CloneStreams(&target, nullptr);
    std::vector<SPL_TS::TSStreamPIDBase*> found;
    target.GetPIDStreams(ts::SLStream::kVideoPID, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(typeid(*found[0]), typeid(SPL_TS::TSStreamPIDSL));
    EXPECT_EQ(dynamic_cast<SPL_TS::TSStreamPIDSL*>(found[0])->GetProgramStream().GetStreams().size(), 1u)
        << "an SL copy builds its stream at once";
    // found is used again without clearing: GetPIDStreams replaces its content, so each size
    // counts one PID's streams only.
    target.GetPIDStreams(ts::SLStream::kAudioPID, found);
    ASSERT_EQ(found.size(), 1u);
    target.GetPIDStreams(0x300, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(typeid(*found[0]), typeid(SPL_TS::TSStreamPID));
    // The copy has the overridden type, not the 0x95 from the PMT. The target was given no
    // override table, so it could not work this out itself.
    EXPECT_EQ(found[0]->GetStreamType(), 0x1B);
    EXPECT_EQ(found[0]->GetProgramNumber(), 2);
    target.GetPIDStreams(0x301, found);
    EXPECT_TRUE(found.empty()) << "splice information is not copied";
    target.GetPIDStreams(0x302, found);
    EXPECT_TRUE(found.empty()) << "a mapped PID is not copied";
}

// A mapped elementary-stream PID: the core's carrier reported to the PID's PES layer, packets handed as the
// transport stream hands them.
struct MappedPES
{
    // Factory and sink stay ahead of pid, so both exist when it is set up and are destroyed after
    // it.
    RecordingStreamFactory factory;
    RecordingDataSink sink;
    DTSStreamPID pid{&factory, 0x200, 0x7FFF, 0, 0};

    MappedPES()
    {
        // Must come before the first Feed: it connects the PID's PES layer to the sink, without
        // which there is nowhere to deliver.
        pid.OnStreamDetected(new DMX::STREAMS::DPSPESStream(SPL::StreamKey(0x7FFF, 0, 0, 0x200, 1), nullptr, &sink, 0));
    }
    // The PES packet's bytes in pieces: the first as a PES start, the rest as continuations.
    void Feed(const Bytes& pes, const std::vector<size_t>& pieces, LONGLONG position = 1000)
    {
        size_t at = 0;
        for (size_t i = 0; at < pes.size(); ++i)
        {
            // Once the listed sizes are used up, the rest goes in one piece. {10, 60, 60} cuts a
            // 464-byte packet into 10, 60, 60 and 334 bytes; an empty list leaves it whole.
            const size_t n = i < pieces.size() ? std::min(pieces[i], pes.size() - at) : pes.size() - at;
            if (i == 0)
                pid.OnPESStart(position, pes.data(), static_cast<UINT32>(n), 0);
            else
                pid.OnPESData(position + static_cast<LONGLONG>(at), pes.data() + at, static_cast<UINT32>(n), 0);
            // at is also the offset of the next piece's position, so positions run on without
            // holes over the cuts.
            at += n;
        }
    }
};

Bytes PesWithPTS(ULONGLONG pts, size_t payload, BYTE stuffing = 0)
{
    pes_test::Pes p;
    // The value 2 means a PTS without a DTS, which makes the header 9 fixed bytes plus 5 for the
    // PTS, 14 in all, before any stuffing.
    p.ptsDtsFlags = 2;
    p.pts = pts;
    p.stuffing = stuffing;
    p.payload = pes_test::Filler(payload, static_cast<BYTE>(pts));
    return p.Build();
}

TEST(DTSStreamPID, PESHeaderCutOverTwoPacketsGivesOneUnitStartWithItsPTS)
{
    struct Case
    {
        const char* name;
        std::vector<size_t> pieces;
        BYTE stuffing;
    };
    // The cuts fall before, inside and right behind the 14 header bytes. With {14} the first piece
    // has no payload, so the unit start has to wait for the second. With 150 stuffing bytes the
    // header is 164 long: 130 come in the first three pieces, and the fourth brings the last 34
    // along with all 300 payload bytes.
    const Case cases[] = {
        {"uncut", {}, 0},
        {"6 bytes, inside the fixed part", {6}, 0},
        {"the fixed part only", {9}, 0},
        {"inside the PTS", {11}, 0},
        {"the header exactly", {14}, 0},
        {"stuffing over three packets", {10, 60, 60}, 150},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MappedPES m;
        const Bytes pes = PesWithPTS(90000, 300, c.stuffing);
        m.Feed(pes, c.pieces);
        const size_t header = 14 + c.stuffing;
        ASSERT_FALSE(m.sink.m_Data.empty());
        EXPECT_EQ(m.sink.Joined(), Bytes(pes.begin() + static_cast<long>(header), pes.end()));
        EXPECT_EQ(m.sink.m_Data[0].bUnitStart, 1);
        // A PTS of 90000 ticks at 90 kHz is one second, or 10000000 in units of 100 ns.
        EXPECT_EQ(m.sink.m_Data[0].rtPTS, 10000000);
        EXPECT_EQ(m.sink.m_Data[0].llRawPTS, 90000);
        // The position of the first payload byte, not of the PES packet. It is the same for each
        // cut: 1014 without stuffing and 1164 with 150 bytes of it.
        EXPECT_EQ(m.sink.m_Data[0].llPosition, 1000 + static_cast<LONGLONG>(header));
        EXPECT_EQ(m.sink.Timed().size(), 1u);
        for (size_t i = 1; i < m.sink.m_Data.size(); ++i)
            EXPECT_EQ(m.sink.m_Data[i].bUnitStart, 0);
        // Header bytes held back while the header was incomplete must be gone, or they would run
        // into the next PES packet.
        EXPECT_EQ(m.pid.GetHeldHeaderBytes(), 0u);
    }
}

TEST(DTSStreamPID, BrokenPESStartIsDroppedAndTheNextStartsAUnit)
{
    MappedPES m;
    Bytes broken = PesWithPTS(3600, 100);
    // Turns the start code 00 00 01 into 00 00 02, so the bytes are no PES packet although they
    // are handed over as a PES start.
    broken[2] = 0x02;
    m.Feed(broken, {});
    EXPECT_TRUE(m.sink.m_Data.empty());
    const Bytes good = PesWithPTS(7200, 100);
    // The first 50 bytes are 14 of header and 36 of payload, and the second piece has the other
    // 64. That makes two deliveries, and nothing of the broken packet is mixed in.
    m.Feed(good, {50});
    ASSERT_EQ(m.sink.m_Data.size(), 2u);
    EXPECT_EQ(m.sink.m_Data[0].bUnitStart, 1);
    EXPECT_EQ(m.sink.m_Data[0].llRawPTS, 7200);
}

TEST(DTSStreamPID, HintFollowsTheStreamTypeThenTheStreamIdThenThePMTCode)
{
    struct Case
    {
        BYTE stream_type;
        BYTE stream_id;
        UINT32 esType;
        UINT32 hint;
    };
    // The rows for stream type 0x02 show the order. With stream id 0xC0 the hint is MPEG audio
    // although an esType of 1 is given, so the id goes before the PMT code. With id 0x00 the
    // esType decides, as it does for type 0x06 with id 0xBD.
    const Case cases[] = {
        {0xEA, 0xE0, 0, SPL::ES_TYPE_VC1},
        {0x83, 0xBD, 0, SPL::ES_TYPE_AC3_VARIANT},
        {0x81, 0xBD, 0, SPL::ES_TYPE_AC3},
        {0x1C, 0xC0, 0, SPL::ES_TYPE_AAC_LATM},
        {0x24, 0xE0, 0, SPL::ES_TYPE_HEVC},
        {0x1B, 0xE0, 0, SPL::ES_TYPE_H264},
        {0x11, 0xC0, 0, SPL::ES_TYPE_AAC_LATM},
        {0x10, 0xE0, 0, SPL::ES_TYPE_MPEG4_VISUAL},
        {0x0F, 0xC0, 0, SPL::ES_TYPE_AAC_ADTS},
        {0x02, 0xC0, 1, SPL::ES_TYPE_MPEG_AUDIO},
        {0x02, 0xE0, 0, SPL::ES_TYPE_MPEG_VIDEO},
        {0x02, 0x00, SPL::ES_TYPE_MPEG_VIDEO, SPL::ES_TYPE_MPEG_VIDEO},
        {0x06, 0xBD, SPL::ES_TYPE_TELETEXT, SPL::ES_TYPE_TELETEXT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DTSStreamPID::HintFor(c.stream_type, c.stream_id, c.esType), c.hint)
            << std::hex << int(c.stream_type) << " " << int(c.stream_id);
    // Decided without payload.
    for (UINT32 esType :
         {SPL::ES_TYPE_SUBTITLING, SPL::ES_TYPE_TELETEXT, SPL::ES_TYPE_SPLICE_INFO, SPL::ES_TYPE_STREAM_TYPE_90})
    {
        // No factory and no data: these types count as detected from the PMT alone, so they do not
        // hold up detection of the whole stream.
        DTSStreamPID pid(nullptr, 0x300, 1, 0x06, esType);
        EXPECT_TRUE(pid.IsDetected(false));
    }
    // The counterpart: an H.264 PID without payload stays undetected, even though its stream type
    // already names the format.
    DTSStreamPID plain(nullptr, 0x300, 1, 0x1B, SPL::ES_TYPE_H264);
    EXPECT_FALSE(plain.IsDetected(false));
}
} // namespace
} // namespace kolbrin_test
