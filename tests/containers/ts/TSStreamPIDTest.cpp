// The PES layer of one transport PID: PES starts and continuations as the transport stream hands them, the
// header a packet end cuts, stream_ids that share a PID, the types decided without payload, and the detectors
// the PID's container owns.
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ts/TSProgramStream.h"
#include "containers/ts/TSStreamPID.h"
#include "support/TestLog.h"

namespace
{
using namespace pes_test;
using SPL::StreamKey;
using SPL_PS::PSPESStream;
using SPL_TS::TSProgramStream;
using SPL_TS::TSStreamPID;

constexpr WORD kPID = 0x100;
constexpr LONGLONG kPosition = 18800;

// A PES packet with a PTS, header stuffing bytes and a payload that holds no start code.
Bytes PesPacket(ULONGLONG pts, BYTE stuffing, size_t payloadSize, BYTE streamId = 0xE0)
{
    Pes p;
    p.streamId = streamId;
    p.ptsDtsFlags = 2;
    p.pts = pts;
    p.stuffing = stuffing;
    p.payload = Filler(payloadSize, static_cast<BYTE>(pts));
    return p.Build();
}

// Hands a PES packet to the PID stream in transport-payload pieces of the given sizes (the last piece takes the
// rest): the first as a PES start, the others as continuations, each at its place in the packet.
void FeedPieces(TSStreamPID& pid, const Bytes& pes, const std::vector<size_t>& pieces, LONGLONG position = kPosition)
{
    size_t at = 0;
    for (size_t i = 0; at < pes.size(); ++i)
    {
        const size_t size = i < pieces.size() ? std::min(pieces[i], pes.size() - at) : pes.size() - at;
        const UINT32 n = static_cast<UINT32>(size);
        if (i == 0)
            EXPECT_TRUE(pid.OnPESStart(position, pes.data(), n, 0));
        else
            pid.OnPESData(position + static_cast<LONGLONG>(at), pes.data() + at, n, 0);
        at += size;
    }
}

// What the carrier that takes the PID's packets publishes; the PID's first packet makes it.
struct PIDFixture
{
    explicit PIDFixture(UINT32 esType = SPL::ES_TYPE_NONE, BYTE stream_type = 0x02)
        : pid(kPID, 1, stream_type, esType)
    {
        FeedPieces(pid, PesPacket(1000, 0, 100), {});
        carrier = pid.GetProgramStream().GetCurrentStream();
        EXPECT_NE(carrier, nullptr);
        if (carrier != nullptr)
            carrier->Subscribe(&recorder);
    }
    ~PIDFixture()
    {
        for (const auto& entry : pid.GetProgramStream().GetStreams())
            entry.second->Unsubscribe(&recorder);
    }
    // The PTS of every packet event published.
    std::vector<ULONGLONG> PacketTimes() const
    {
        std::vector<ULONGLONG> times;
        for (const auto& p : recorder.seen)
        {
            if (p.state != SPL_PS::E_PESStreamState::Packet)
                continue;
            SPL_PS::PSPesPacket h;
            EXPECT_TRUE(h.Read(p.data, p.length, false));
            times.push_back(h.GetPTS());
        }
        return times;
    }

    TSStreamPID pid;
    PSPESStream* carrier = nullptr;
    Recorder<PSPESStream> recorder;
};

TEST(TSStreamPID, PESHeaderCutByThePacketEndIsCompletedFromTheNextPackets)
{
    struct Case
    {
        const char* name;
        BYTE stuffing;
        std::vector<size_t> pieces;
    };
    // The header is 14 bytes with its PTS, 54 with 40 stuffing bytes.
    const std::vector<Case> cases = {
        {"whole header in the start packet", 0, {14}},
        {"start code cut", 0, {2, 150}},
        {"stream_id missing", 0, {3}},
        {"PES_header_data_length missing", 0, {8}},
        {"PTS cut", 0, {12}},
        {"one byte of the PTS missing", 0, {13, 1}},
        {"over three packets", 40, {5, 20, 184}},
        {"over many one-byte pieces", 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PIDFixture f;
        const Bytes pes = PesPacket(0x1FFFFFFFF, c.stuffing, 300);
        FeedPieces(f.pid, pes, c.pieces);
        EXPECT_EQ(f.pid.GetHeldHeaderBytes(), 0u);
        // One packet event with the header's PTS, then the payload whole: no header byte taken for payload.
        EXPECT_EQ(f.PacketTimes(), std::vector<ULONGLONG>{0x1FFFFFFFFull});
        const Bytes payload(pes.begin() + 14 + c.stuffing, pes.end());
        EXPECT_EQ(f.recorder.Payload(), payload);
        ASSERT_FALSE(f.recorder.seen.empty());
        EXPECT_EQ(f.recorder.seen.front().position, kPosition);
        // The payload bytes a continuation brought keep their own position.
        const auto& last = f.recorder.seen.back();
        EXPECT_EQ(last.position + last.length, kPosition + static_cast<LONGLONG>(pes.size()));
    }
}

// A PES_packet_length too short for the header it stands in would end the packet inside its header: the PID
// reads the packet as unbounded, as a length of 0 says. A length that holds its header stays,
// even when the packet ends inside its first transport packet.
TEST(TSStreamPID, LengthShorterThanItsHeaderIsReadAsUnbounded)
{
    struct Case
    {
        const char* name;
        UINT16 length;    // PES_packet_length written into the 14-byte header
        size_t firstEnd;  // where the packet ends in its first transport packet (184 bytes)
    };
    const std::vector<Case> cases = {
        {"length 0", 0, 184},
        {"length 2", 2, 184},
        {"length 7, one byte short of the header", 7, 184},
        {"length 8, the header alone", 8, 14},
        {"length 20, ending in the first transport packet", 20, 26},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PIDFixture f;
        f.recorder.seen.clear();
        Bytes pes = PesPacket(9000, 0, 500);
        pes[4] = static_cast<BYTE>(c.length >> 8);
        pes[5] = static_cast<BYTE>(c.length);
        FeedPieces(f.pid, pes, {184, 184});
        EXPECT_EQ(f.PacketTimes(), std::vector<ULONGLONG>{9000});
        // The first transport packet's payload ends where the packet does; every continuation is taken whole.
        Bytes expected(pes.begin() + 14, pes.begin() + static_cast<long>(c.firstEnd));
        expected.insert(expected.end(), pes.begin() + 184, pes.end());
        EXPECT_EQ(f.recorder.Payload(), expected);
    }
}

// The log names the PID, once however many of its packets have such a length. (A test of its own: the logger
// is set up in the child process only if nothing logged in this process before.)
TEST(TSStreamPID, LogsALengthShorterThanItsHeaderOncePerPID)
{
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog(
        "TRACE=1",
        []
        {
            TSStreamPID pid(kPID, 1, 0x1B, SPL::ES_TYPE_NONE);
            for (ULONGLONG pts : {3600u, 7200u})
            {
                Bytes pes = PesPacket(pts, 0, 300);
                pes[4] = 0;
                pes[5] = 2;
                if (!pid.OnPESStart(kPosition, pes.data(), static_cast<UINT32>(pes.size()), 0))
                    return 1;
            }
            return 0;
        });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(capture.lines, "TSStreamPID::StartPacket PID 256: PES_packet_length 2 "
                                                           "is shorter than its header, read as 0")
                  .size(),
              1u);
}

TEST(TSStreamPID, StartThatIsNoPESHeaderIsDropped)
{
    struct Case
    {
        const char* name;
        Bytes start;
        Bytes next; // the following packet's payload
    };
    const Bytes pes = PesPacket(5000, 0, 40);
    const std::vector<Case> cases = {
        {"lost packet's data", Filler(184), Filler(50)},
        {"no stream_id of a PES packet", {0, 0, 1, 0xB3, 1, 2}, Filler(50)},
        {"cut prefix that is none", {0, 0}, Join({{2}, Filler(50)})},
        {"cut stream_id that is none", {0, 0, 1}, Join({{0xB5}, Filler(50)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PIDFixture f;
        f.recorder.seen.clear();
        EXPECT_TRUE(f.pid.OnPESStart(0, c.start.data(), static_cast<UINT32>(c.start.size()), 0));
        // The start goes (a cut one once the next bytes show it is none); what follows continues the stream as
        // it stood.
        f.pid.OnPESData(500, c.next.data(), static_cast<UINT32>(c.next.size()), 0);
        EXPECT_EQ(f.pid.GetHeldHeaderBytes(), 0u);
        EXPECT_TRUE(f.PacketTimes().empty());
        EXPECT_EQ(f.recorder.Payload(), c.next);
        // The next PES packet starts normally.
        f.recorder.seen.clear();
        FeedPieces(f.pid, pes, {});
        EXPECT_EQ(f.PacketTimes(), std::vector<ULONGLONG>{5000});
    }
}

TEST(TSStreamPID, HeldHeaderGoesWithAGapOrANewStart)
{
    const Bytes pes = PesPacket(7000, 0, 100);
    const Bytes next = PesPacket(8000, 0, 100);
    {
        SCOPED_TRACE("gap");
        PIDFixture f;
        f.recorder.seen.clear();
        EXPECT_TRUE(f.pid.OnPESStart(0, pes.data(), 6, 0));
        EXPECT_EQ(f.pid.GetHeldHeaderBytes(), 6u);
        // The rest of the header was in the packets the gap lost: these bytes are no part of it.
        f.pid.OnPESData(1000, pes.data() + 40, 60, 1);
        EXPECT_EQ(f.pid.GetHeldHeaderBytes(), 0u);
        EXPECT_TRUE(f.PacketTimes().empty());
        ASSERT_EQ(f.recorder.seen.size(), 1u);
        EXPECT_EQ(f.recorder.seen[0].length, 60u);
    }
    {
        SCOPED_TRACE("new start");
        PIDFixture f;
        f.recorder.seen.clear();
        EXPECT_TRUE(f.pid.OnPESStart(0, pes.data(), 6, 0));
        FeedPieces(f.pid, next, {});
        EXPECT_EQ(f.PacketTimes(), std::vector<ULONGLONG>{8000});
    }
    {
        SCOPED_TRACE("reset");
        PIDFixture f;
        EXPECT_TRUE(f.pid.OnPESStart(0, pes.data(), 6, 0));
        f.pid.Reset();
        EXPECT_EQ(f.pid.GetHeldHeaderBytes(), 0u);
    }
}

TEST(TSStreamPID, StreamIdsOfOnePIDShareOneChild)
{
    TSStreamPID pid(kPID, 3, 0x06, SPL::ES_TYPE_NONE);
    FeedPieces(pid, PesPacket(1, 0, 60, 0xE0), {});
    FeedPieces(pid, PesPacket(2, 0, 60, 0xE1), {});
    FeedPieces(pid, PesPacket(3, 0, 60, 0xC0), {});
    TSProgramStream& ps = pid.GetProgramStream();
    ASSERT_EQ(ps.GetDetectors().size(), 1u);
    ps.CompleteDetection();
    ASSERT_EQ(ps.GetStreams().size(), 1u);
    const StreamKey& key = ps.GetStreams().begin()->first;
    EXPECT_TRUE(key.IsPIDKey());
    EXPECT_EQ(key.m_dwPID, kPID);
    EXPECT_EQ(key.m_dwProgram, 3u);
    EXPECT_EQ(ps.GetPID(), kPID);
    // The detectors never became children of the container; the built stream did.
    EXPECT_EQ(ps.GetChildren().size(), 1u);
}

TEST(TSStreamPID, FixedTypesGetTheirDetectorBeforeAnyPayload)
{
    for (UINT32 type : {SPL::ES_TYPE_SUBTITLING, SPL::ES_TYPE_TELETEXT, SPL::ES_TYPE_SPLICE_INFO})
    {
        SCOPED_TRACE(type);
        TSStreamPID pid(kPID, 1, 0x06, type);
        TSProgramStream& ps = pid.GetProgramStream();
        EXPECT_TRUE(pid.IsDetected(false));
        EXPECT_TRUE(pid.IsDetected(false));
        EXPECT_EQ(ps.GetDetectors().size(), 1u);
        pid.CompleteDetection();
        ASSERT_EQ(ps.GetStreams().size(), 1u);
        PSPESStream* built = ps.GetStreams().begin()->second;
        // Once built, the stream is not detected a second time: no second detector, no second stream.
        pid.IsDetected(false);
        EXPECT_TRUE(ps.GetDetectors().empty());
        pid.CompleteDetection();
        ASSERT_EQ(ps.GetStreams().size(), 1u);
        EXPECT_EQ(ps.GetStreams().begin()->second, built);
        EXPECT_EQ(ps.GetChildren().size(), 1u);
    }
    // Other types wait for payload.
    TSStreamPID video(kPID, 1, 0x1B, SPL::ES_TYPE_H264);
    EXPECT_FALSE(video.IsDetected(false));
    EXPECT_TRUE(video.GetProgramStream().GetDetectors().empty());
}

TEST(TSStreamPID, ResetKeepsPCRsAndThePayloadFlag)
{
    TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_MPEG_VIDEO);
    const Bytes pes = PesPacket(1, 0, 100);
    pid.OnTSPayload(0, pes.data(), 184, 0, 1, kPID);
    pid.OnPCR(300);
    pid.OnPCR(27000300);
    FeedPieces(pid, pes, {});
    EXPECT_EQ(pid.GetProgramStream().GetDetectors().size(), 1u);
    EXPECT_NE(pid.GetProgramStream().GetCurrentStream(), nullptr);
    pid.Reset();
    EXPECT_EQ(pid.GetProgramStream().GetCurrentStream(), nullptr);
    EXPECT_TRUE(pid.HasPayload());
    EXPECT_EQ(pid.GetFirstPCR(), 300);
    EXPECT_EQ(pid.GetLastPCR(), 27000300);
    EXPECT_EQ(pid.GetPCRSpan(), 27000000);
    pid.TSStreamPIDBase::Reset();
    EXPECT_FALSE(pid.HasPayload());
    EXPECT_FALSE(pid.HasPCRSpan());
}

// Detectors of a PID's container are no children: the container must neither leak them nor keep pointing at
// one it deleted. The sanitizer build turns any slip here into a failure.
TEST(TSStreamPID, DetectorsAreOwnedByTheDetectorMap)
{
    const Bytes pes = PesPacket(1, 0, 500);
    const Bytes more = Filler(184, 9);
    {
        SCOPED_TRACE("never completed");
        TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_NONE);
        FeedPieces(pid, pes, {184});
        EXPECT_EQ(pid.GetProgramStream().GetDetectors().size(), 1u);
    }
    {
        SCOPED_TRACE("replaced");
        TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_NONE);
        TSProgramStream& ps = pid.GetProgramStream();
        FeedPieces(pid, pes, {184});
        TSProgramStream::Detector* first = ps.GetDetectors().begin()->second;
        EXPECT_EQ(ps.GetCurrentStream(), first);
        ps.RegisterDetector(ps.CreateDetector(pid.GetStreamKey(), SPL::ES_TYPE_MPEG_AUDIO));
        ASSERT_EQ(ps.GetDetectors().size(), 1u);
        EXPECT_NE(ps.GetDetectors().begin()->second, first);
        EXPECT_EQ(ps.GetCurrentStream(), nullptr);
        EXPECT_TRUE(pid.OnPESData(0, more.data(), 184, 0));
    }
    {
        SCOPED_TRACE("completed inside a PES packet");
        TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_NONE);
        TSProgramStream& ps = pid.GetProgramStream();
        FeedPieces(pid, pes, {184});
        pid.CompleteDetection();
        ASSERT_EQ(ps.GetStreams().size(), 1u);
        PSPESStream* built = ps.GetStreams().begin()->second;
        EXPECT_EQ(ps.GetCurrentStream(), built);
        Recorder<PSPESStream> recorder;
        built->Subscribe(&recorder);
        pid.OnPESData(1000, more.data(), 184, 0);
        EXPECT_EQ(recorder.Payload(), more);
        built->Unsubscribe(&recorder);
    }
    {
        SCOPED_TRACE("a detector that builds nothing");
        // Padding (code 10) is recognised and gets no stream: its detector goes and nothing takes its place.
        TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_PADDING);
        TSProgramStream& ps = pid.GetProgramStream();
        FeedPieces(pid, pes, {184});
        ASSERT_EQ(ps.GetDetectors().size(), 1u);
        pid.CompleteDetection();
        EXPECT_TRUE(ps.GetStreams().empty());
        EXPECT_EQ(ps.GetCurrentStream(), nullptr);
        EXPECT_TRUE(pid.OnPESData(1000, more.data(), 184, 0));
    }
    {
        SCOPED_TRACE("through the processor");
        // The processor's own record points at the detector that took the packet cut by the chunk end.
        TSStreamPID pid(kPID, 1, 0x02, SPL::ES_TYPE_NONE);
        const Bytes stream = Join({pes, PesPacket(2, 0, 500), Filler(40)});
        pid.Process(0, stream.data(), 200, 0, 1);
        ASSERT_EQ(pid.GetProgramStream().GetDetectors().size(), 1u);
        EXPECT_NE(pid.GetSkipInfo().payloadConsumer, nullptr);
        pid.CompleteDetection();
        EXPECT_EQ(pid.GetSkipInfo().payloadConsumer, nullptr);
        pid.Process(200, stream.data() + 200, static_cast<UINT32>(stream.size() - 200), 0, 0);
        ASSERT_EQ(pid.GetProgramStream().GetStreams().size(), 1u);

        // So does a stream that leaves the tree while it takes a packet cut by the chunk end.
        pid.Reset();
        pid.Process(0, stream.data(), 200, 0, 1);
        PSPESStream* built = pid.GetProgramStream().GetStreams().begin()->second;
        ASSERT_EQ(pid.GetSkipInfo().payloadConsumer, static_cast<SPL::BaseEventConsumer*>(built));
        built->DetachAll();
        EXPECT_EQ(pid.GetSkipInfo().payloadConsumer, nullptr);
        EXPECT_TRUE(pid.GetProgramStream().GetStreams().empty());
    }
}
} // namespace
