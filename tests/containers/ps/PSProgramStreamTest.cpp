/*
 * Runs hand-made program streams through parser, consumer and container, and checks where the
 * container sends each packet. A packet with a new key first goes to a detector; CompleteDetection
 * then replaces the pending detectors with streams, and later packets with those keys go to the
 * streams. Tests that feed a file twice call Reset in between, which starts the input again but
 * keeps the streams found. StateLog records the container's notifications, so the order of states
 * is tested along with the final lists. The last test compares a cloned set of streams with its
 * original on a real file.
 */
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/templates/StreamTemplates.h"
#include "streamlib/ParserProcessor.h"
#include "support/TestStreams.h"

namespace
{
using namespace pes_test;
using SPL::StreamKey;
using SPL_PS::E_ProgramStreamState;
using SPL_PS::PSPESStream;
using SPL_PS::PSProgramStream;

using Processor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, PSProgramStream>;

// The container's notifications: the state, and whether a stream was current while it was published.
struct StateLog : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The cast is unchecked, so this log may only be subscribed to a PSProgramStream or a
        // class derived from it.
        auto* c = static_cast<PSProgramStream*>(source);
        states.push_back(c->GetState());
        current.push_back(c->GetCurrentStream());
    }
    std::vector<E_ProgramStreamState> states;
    // Filled in step with states, so equal indexes belong to one notification, until a test clears
    // one list alone.
    std::vector<const PSPESStream*> current;
};

Bytes Packet(BYTE streamId, Bytes payload)
{
    Pes p;
    p.streamId = streamId;
    p.payload = std::move(payload);
    return p.Build();
}

// A private_stream_1 packet whose payload starts with the given byte.
Bytes Private1(BYTE first, size_t size = 80)
{
    // The first payload byte is the sub-stream id, so size must be at least 1.
    Bytes payload = Filler(size);
    payload[0] = first;
    return Packet(0xBD, payload);
}

// private_stream_2 has no header extension: the payload follows PES_packet_length.
Bytes Private2(BYTE first, size_t size = 80)
{
    Bytes payload = Filler(size);
    payload[0] = first;
    // The length goes high byte first: 80 becomes 0x00 0x50. Sizes above 65535 would lose their
    // upper bits.
    return Join({{0, 0, 1, 0xBF, static_cast<BYTE>(size >> 8), static_cast<BYTE>(size)}, payload});
}

void FeedWhole(Processor& processor, const Bytes& file)
{
    // The plan answers 2^31 - 1 for each chunk, so a file smaller than that arrives in one piece
    // and no header is cut.
    Feed(processor, file, [] { return 0x7FFFFFFFu; });
}

// Builds the key by which the tests look up program-stream entries: stream id and sub-stream id,
// with the other fields 0.
StreamKey Key(BYTE streamId, BYTE subId = 0)
{
    return StreamKey(0, streamId, subId, 0, 0);
}

TEST(PSProgramStream, NewStreamIdGoesToANewDetectorAfterTheCurrentStreamIsCleared)
{
    Processor processor;
    PSProgramStream& ps = processor.GetStream();
    StateLog log;
    ps.Subscribe(&log);
    const Bytes file = Join({PackHeader(1, 0, 100), Packet(0xE0, Filler(100)), Packet(0xC0, Filler(100)),
                             Packet(0xBE, Bytes(64, 0xFF)), Packet(0xE0, Filler(100)), Filler(40)});
    FeedWhole(processor, file);
    // Pack header; video packet (no stream was current); audio packet: the video detector stops being current
    // and the new detector becomes current without a word; padding: none is current and none is made; video:
    // its detector is current again.
    const std::vector<E_ProgramStreamState> expected = {
        E_ProgramStreamState::PackHeader,    E_ProgramStreamState::PESPacket,    E_ProgramStreamState::PESPacket,
        E_ProgramStreamState::CurrentStream, E_ProgramStreamState::PESPacket,    E_ProgramStreamState::CurrentStream,
        E_ProgramStreamState::PESPacket,     E_ProgramStreamState::CurrentStream};
    EXPECT_EQ(log.states, expected);
    // Entry 3 belongs to the audio packet and entry 5 to the padding. Both report that the video
    // or audio detector has stopped being current, and the pointer is already null while listeners
    // run.
    EXPECT_EQ(log.current[3], nullptr);
    EXPECT_EQ(log.current[5], nullptr);
    // The second video packet found the detector of the first, and padding added none.
    EXPECT_EQ(ps.GetDetectors().size(), 2u);
    EXPECT_NE(ps.FindDetector(Key(0xE0)), nullptr);
    EXPECT_EQ(ps.GetCurrentStream(), ps.FindDetector(Key(0xE0)));
    EXPECT_EQ(ps.FindStream(Key(0xBE)), nullptr);

    // Nothing decides in filler: each detector leaves a plain carrier, reported in state 3 as current.
    log.states.clear();
    ps.CompleteDetection();
    EXPECT_EQ(log.states, (std::vector<E_ProgramStreamState>{E_ProgramStreamState::StreamDetected,
                                                             E_ProgramStreamState::StreamDetected}));
    EXPECT_TRUE(ps.GetDetectors().empty());
    ASSERT_EQ(ps.GetStreams().size(), 2u);
    // typeid compares the exact class, so a stream of a derived class would fail here, where a
    // dynamic_cast would let it pass.
    for (const auto& entry : ps.GetStreams())
        EXPECT_EQ(typeid(*entry.second), typeid(PSPESStream));
    // The carriers have taken the place of the detectors in the tree, so the count stays at two.
    EXPECT_EQ(ps.GetChildren().size(), 2u);
}

// A container whose detectors cannot be made.
class NoDetectorStream : public PSProgramStream
{
public:
    // With null the container has to fall back to a plain carrier at the first packet of a key,
    // without waiting for CompleteDetection.
    Detector* CreateDetector(const StreamKey&, UINT32) override { return nullptr; }
};

TEST(PSProgramStream, KeyWithoutDetectorGetsAPlainCarrier)
{
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, NoDetectorStream>
        processor;
    StateLog log;
    processor.GetStream().Subscribe(&log);
    Feed(processor, Join({Packet(0xE0, Filler(100)), Packet(0xBE, Bytes(64, 0xFF)), Filler(40)}),
         [] { return 0x7FFFFFFFu; });
    // Padding gets no plain carrier either.
    EXPECT_EQ(log.states, (std::vector<E_ProgramStreamState>{
                              E_ProgramStreamState::PESPacket, E_ProgramStreamState::StreamDetected,
                              E_ProgramStreamState::PESPacket, E_ProgramStreamState::CurrentStream}));
    ASSERT_EQ(processor.GetStream().GetStreams().size(), 1u);
    EXPECT_EQ(processor.GetStream().GetStreams().begin()->first.m_bStreamId, 0xE0);
}

TEST(PSProgramStream, PaddingIsSteppedOverAndGetsNothing)
{
    // The padding packet holds what looks like a PES packet of a new stream.
    const Bytes fake = Packet(0xE5, Filler(60));
    // If the parser searched the padding for start codes, the 0xE5 packet inside would add a third
    // PESPacket state and a second detector.
    Bytes padding = Packet(0xBE, Join({fake, Bytes(40, 0xFF)}));
    Processor processor;
    StateLog log;
    processor.GetStream().Subscribe(&log);
    FeedWhole(processor, Join({padding, Packet(0xE0, Filler(100)), Filler(40)}));
    // No CurrentStream state appears, because nothing was current when either packet arrived.
    EXPECT_EQ(log.states,
              (std::vector<E_ProgramStreamState>{E_ProgramStreamState::PESPacket, E_ProgramStreamState::PESPacket}));
    PSProgramStream& ps = processor.GetStream();
    ASSERT_EQ(ps.GetDetectors().size(), 1u);
    EXPECT_EQ(ps.GetDetectors().begin()->first.m_bStreamId, 0xE0);
    // A padding detector made by hand builds nothing either.
    ps.AddDetector(Key(0xBE), SPL::ES_TYPE_PADDING);
    ps.CompleteDetection();
    ASSERT_EQ(ps.GetStreams().size(), 1u);
    EXPECT_EQ(ps.GetStreams().begin()->first.m_bStreamId, 0xE0);
}

TEST(PSProgramStream, PrivateStream1SubStreamsShareTheDetectorWhilePending)
{
    Processor processor;
    PSProgramStream& ps = processor.GetStream();
    FeedWhole(processor, Join({Private1(0x80), Private1(0x81), Filler(40)}));
    ASSERT_EQ(ps.GetDetectors().size(), 1u);
    auto* detector = ps.FindDetector(Key(0xBD, 0x80));
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(detector->GetKey().m_bSubStreamId, 0x80);
    // The detector is filed under 0x80, the sub-stream met first, yet a lookup for 0x81 must end
    // at it as well.
    EXPECT_EQ(ps.FindStream(Key(0xBD, 0x81)), detector);
    EXPECT_EQ(ps.GetCurrentStream(), detector);
    // Both sub-streams were met by the one detector.
    EXPECT_EQ(detector->GetSubStreams().size(), 2u);
}

TEST(PSProgramStream, PrivateStream2PacketsEndInTheStreamMadeFirst)
{
    Processor processor;
    PSProgramStream& ps = processor.GetStream();
    const Bytes file = Join({Private2(0x00), Private2(0x01), Private2(0x00), Filler(40)});
    FeedWhole(processor, file);
    ps.CompleteDetection();
    ASSERT_EQ(ps.GetStreams().size(), 1u);
    const StreamKey key = ps.GetStreams().begin()->first;
    EXPECT_EQ(key.m_bSubStreamId, 0x00);
    // The second pass meets a finished stream instead of a detector. Its packets with first byte
    // 0x01 must find that stream too, or a new detector would be left over.
    processor.Reset();
    FeedWhole(processor, file);
    EXPECT_EQ(ps.GetStreams().size(), 1u);
    EXPECT_TRUE(ps.GetDetectors().empty());
    StreamKey other = Key(0xBF, 0x01);
    // Changes the key in place: sub-stream 0x01 goes in and 0x00 comes out, the id under which the
    // only stream is listed.
    ps.NormalizeKey(other);
    EXPECT_EQ(other.m_bSubStreamId, 0);
}

TEST(PSProgramStream, ContinuationWithoutCurrentStreamIsDropped)
{
    PSProgramStream ps;
    SPL::SkipInfo info;
    const Bytes data = Filler(10);
    // No packet was started, so no stream can take the bytes. The answer is still true, and info
    // asks for no skip.
    EXPECT_TRUE(ps.OnPayload(0, data.data(), 10, &info, 0));
    EXPECT_EQ(info.skip, 0u);
}

TEST(PSProgramStream, IsDetectedAsksEveryDetector)
{
    PSProgramStream ps;
    // An empty container answers false to both questions, so "all have decided" does not hold just
    // because there is nothing to ask.
    EXPECT_FALSE(ps.IsDetected(false));
    EXPECT_FALSE(ps.IsDetected(true));
    // Teletext decides without payload; the two others never do.
    ps.AddDetector(Key(0xBD), SPL::ES_TYPE_TELETEXT);
    ps.AddDetector(Key(0xE0), SPL::ES_TYPE_NONE);
    ps.AddDetector(Key(0xC0), SPL::ES_TYPE_NONE);
    EXPECT_EQ(ps.GetDetectors().size(), 3u);
    // With true one decided detector is enough; with false the two undecided ones hold the answer
    // back.
    EXPECT_TRUE(ps.IsDetected(true));
    EXPECT_FALSE(ps.IsDetected(false));
}

TEST(PSProgramStream, RemovedChildIsNoLongerRouted)
{
    Processor processor;
    PSProgramStream& ps = processor.GetStream();
    const Bytes file = Join({Packet(0xE0, Filler(100)), Packet(0xC0, Filler(100)), Filler(40)});
    FeedWhole(processor, file);
    // A pending detector taken out of the tree while current.
    ps.FindDetector(Key(0xC0))->DetachAll();
    // The audio packet came last, so its detector was the current one. Detaching must clear that
    // pointer as well as the list entry, or the next payload would go to a removed child.
    EXPECT_EQ(ps.GetCurrentStream(), nullptr);
    EXPECT_EQ(ps.FindDetector(Key(0xC0)), nullptr);
    ps.CompleteDetection();
    // Only the video detector was left to become a stream.
    ASSERT_EQ(ps.GetStreams().size(), 1u);
    // A carrier unlinked the same way.
    ps.GetStreams().begin()->second->DetachAll();
    EXPECT_TRUE(ps.GetStreams().empty());
    EXPECT_EQ(ps.GetCurrentStream(), nullptr);
    processor.Reset();
    FeedWhole(processor, file);
    // Both keys are unknown again after the removals, so each gets a new detector.
    EXPECT_EQ(ps.GetDetectors().size(), 2u);
}

TEST(PSProgramStream, HeadersAreReportedOnceWhateverTheChunking)
{
    Bytes file;
    // Payloads grow from 50 to 115 bytes in steps of 13, so the headers fall at changing distances
    // from the chunk ends.
    for (unsigned i = 0; i < 6; ++i)
        file = Join({file, PackHeader(i * 3600, 0, 100), SystemHeader({0xE0}), Packet(0xE0, Filler(50 + i * 13))});
    file = Join({file, Filler(40)});
    for (const auto& plan : ChunkPlans())
    {
        SCOPED_TRACE(plan.first);
        // A new processor for each plan, so that no detector or position carries over from the
        // plan before.
        Processor processor;
        StateLog log;
        processor.GetStream().Subscribe(&log);
        Feed(processor, file, plan.second);
        // Six rounds of three states. CurrentStream is absent because 0xE0 is the only stream and
        // stays current after its first packet.
        const std::vector<E_ProgramStreamState> expected = {
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket,
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket,
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket,
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket,
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket,
            E_ProgramStreamState::PackHeader, E_ProgramStreamState::SystemHeader, E_ProgramStreamState::PESPacket};
        EXPECT_EQ(log.states, expected);
    }
}

// The positions of the frames an AC-3 stream delivers.
struct FramePositions : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The source must be an AC-3 stream, as the cast does not check it. The position is copied
        // during the call.
        positions.push_back(static_cast<SPL_AC3::AC3Stream*>(source)->GetEvent()->m_llPosition);
    }
    std::vector<LONGLONG> positions;
};

SPL_AC3::AC3Stream* AC3Of(PSProgramStream& ps, const StreamKey& key)
{
    auto found = ps.GetStreams().find(key);
    if (found == ps.GetStreams().end())
        return nullptr;
    // Gives null as well when the carrier has no elementary stream or one of another kind, so
    // callers test the result before using it.
    return dynamic_cast<SPL_AC3::AC3Stream*>(found->second->GetESStream());
}

TEST(PSProgramStream, ClonedAC3SubStreamDeliversTheSameFrames)
{
    KOLBRIN_STREAM_OR_SKIP(path, "vob_mpeg2_ac3_lpcm_dvdsub.vob");
    const Bytes file = kolbrin_test::ReadFile(path);
    Processor playback;
    FeedWhole(playback, file);
    playback.GetStream().CompleteDetection();
    Processor navigation;
    // Detection runs only in playback; navigation gets its streams from the clone before it has
    // been fed a byte.
    playback.GetStream().CloneStreams(&navigation.GetStream());
    // The clone table: the same keys; MPEG video, AC-3 and LPCM parsed, the sub-pictures carried plainly.
    ASSERT_EQ(navigation.GetStream().GetStreams().size(), playback.GetStream().GetStreams().size());
    for (const auto& entry : playback.GetStream().GetStreams())
    {
        SCOPED_TRACE(entry.first.m_bSubStreamId);
        auto clone = navigation.GetStream().GetStreams().find(entry.first);
        ASSERT_NE(clone, navigation.GetStream().GetStreams().end());
        EXPECT_EQ(clone->second->GetESStream() != nullptr, entry.second->GetESStream() != nullptr);
        // Descriptors are not carried over, even where the clone has a parser.
        EXPECT_EQ(clone->second->GetDescriptor(), nullptr);
    }

    const StreamKey key = Key(0xBD, 0x80);
    FramePositions original, cloned;
    ASSERT_NE(AC3Of(playback.GetStream(), key), nullptr);
    ASSERT_NE(AC3Of(navigation.GetStream(), key), nullptr);
    AC3Of(playback.GetStream(), key)->Subscribe(&original);
    AC3Of(navigation.GetStream(), key)->Subscribe(&cloned);
    // The listeners were added after the detection pass, so playback must go through the file
    // again for its frames to be recorded. Navigation is still at the start and needs no reset.
    playback.Reset();
    FeedWhole(playback, file);
    // Fed in 64 KiB chunks while playback gets the file whole, so equal positions also show that
    // chunk ends do not move or lose frames.
    Feed(navigation, file, [] { return 65536u; });
    // Keeps two empty lists from passing as equal.
    EXPECT_GT(original.positions.size(), 10u);
    EXPECT_EQ(cloned.positions, original.positions);
}
} // namespace
