/*
 * Feeds hand-made MPEG-1 packs and packets through a parser processor into a system stream, and
 * checks which events it publishes and which child streams it creates, finds and forgets. A packet
 * of an audio or video stream id first gets a detector, which gathers payload. CompleteDetection
 * then puts a carrier stream in its place, so detectors have to be examined before that call. The
 * system stream also keeps a current child, and the last test detaches that child in both phases.
 */
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ss/SSSystemStream.h"
#include "streamlib/ParserProcessor.h"

namespace
{
using namespace pes_test;
using SPL::StreamKey;
using SPL_SS::E_SystemStreamState;
using SPL_SS::SSSystemStream;

using Processor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SSSystemStream>;

// An MPEG-1 packet without time stamps (the 0x0F byte) carrying the payload.
Bytes Packet(BYTE streamId, const Bytes& payload)
{
    // The length field counts the 0x0F byte as well as the payload: 1000 payload bytes give 1001,
    // written high byte first as 0x03 0xE9. It has 16 bits, so a payload above 65534 bytes would
    // be cut to a wrong length.
    const size_t length = 1 + payload.size();
    return Join({{0, 0, 1, streamId, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length), 0x0F}, payload});
}

// An MPEG-1 pack header (ISO/IEC 11172-1 2.4.3.2), SCR 0.
const Bytes kPack = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};

StreamKey Key(BYTE streamId)
{
    return StreamKey(0, streamId, 0, 0, 0);
}

// The cast in Notify is unchecked, so subscribe this only to an SSSystemStream.
struct StateLog : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        states.push_back(static_cast<SSSystemStream*>(source)->GetState());
    }
    std::vector<E_SystemStreamState> states;
};

TEST(SSSystemStream, DetectorOfANewAudioStreamTakesTheContinuations)
{
    const Bytes payload = Filler(1000);
    const Bytes file = Join({kPack, Packet(0xC0, payload), kPack, Filler(40)});
    for (const auto& plan : ChunkPlans())
    {
        SCOPED_TRACE(plan.first);
        Processor processor;
        StateLog log;
        processor.GetStream().Subscribe(&log);
        Feed(processor, file, plan.second);
        // The same three states are expected under every chunk plan, so a continuation must not
        // publish a state of its own.
        EXPECT_EQ(log.states,
                  (std::vector<E_SystemStreamState>{E_SystemStreamState::PackHeader, E_SystemStreamState::Packet,
                                                    E_SystemStreamState::PackHeader}));
        auto* detector = processor.GetStream().FindDetector(Key(0xC0));
        ASSERT_NE(detector, nullptr);
        EXPECT_EQ(detector->GetRequestedType(), SPL::ES_TYPE_AUDIO_DETECT);
        // Exactly the 1000 payload bytes: neither the 0x0F byte nor the pack header that follows
        // may reach the buffer.
        EXPECT_EQ(detector->GetDetectBuffer().GetDataSize(), payload.size());
    }
}

TEST(SSSystemStream, PrivateAndPaddingPacketsCreateNothing)
{
    // The private packet holds what looks like a video packet.
    const Bytes file = Join({Packet(0xBD, Join({Packet(0xE0, Filler(50)), Filler(20)})), Packet(0xBE, Bytes(50, 0xFF)),
                             Packet(0xE0, Filler(60)), Filler(40)});
    Processor processor;
    StateLog log;
    processor.GetStream().Subscribe(&log);
    Feed(processor, file, [] { return 0x7FFFFFFFu; });
    // Three states for three outer packets; a parser that searched the private payload would
    // report the inner 0xE0 packet as a fourth.
    EXPECT_EQ(log.states, (std::vector<E_SystemStreamState>{E_SystemStreamState::Packet, E_SystemStreamState::Packet,
                                                            E_SystemStreamState::Packet}));
    SSSystemStream& ss = processor.GetStream();
    ASSERT_EQ(ss.GetDetectors().size(), 1u);
    EXPECT_NE(ss.FindDetector(Key(0xE0)), nullptr);
    ss.CompleteDetection();
    EXPECT_EQ(ss.GetStreams().size(), 1u);
}

// A child that leaves the tree (unmapped by the core, or a detector deleted while current) is forgotten, so
// that the next packet or continuation does not reach it.
TEST(SSSystemStream, RemovedChildLeavesTheMapAndStopsBeingCurrent)
{
    const Bytes file = Join({Packet(0xE0, Filler(100)), Packet(0xC0, Filler(100)), Filler(40)});
    Processor processor;
    SSSystemStream& ss = processor.GetStream();
    Feed(processor, file, [] { return 0x7FFFFFFFu; });
    // 0xC0 came last in the file, so its detector is the current child when it is detached.
    ss.FindDetector(Key(0xC0))->DetachAll();
    EXPECT_EQ(ss.GetCurrentStream(), nullptr);
    EXPECT_EQ(ss.FindStream(Key(0xC0)), nullptr);
    SPL::SkipInfo info;
    const Bytes more = Filler(20);
    // With no current child the continuation is still accepted.
    EXPECT_TRUE(ss.OnPayload(500, more.data(), 20, &info, 0));

    ss.CompleteDetection();
    ASSERT_EQ(ss.GetStreams().size(), 1u);
    SPL_SS::SSESStream* carrier = ss.GetStreams().begin()->second;
    // The carrier made from the remaining 0xE0 detector becomes current, although nothing was
    // current before.
    EXPECT_EQ(ss.GetCurrentStream(), carrier);
    carrier->DetachAll();
    EXPECT_TRUE(ss.GetStreams().empty());
    EXPECT_EQ(ss.GetCurrentStream(), nullptr);
    EXPECT_TRUE(ss.OnPayload(500, more.data(), 20, &info, 0));
    processor.Reset();
    Feed(processor, file, [] { return 64u; });
    // Both ids are detected afresh after the reset, and two children in all means no earlier child
    // is left over.
    EXPECT_EQ(ss.GetDetectors().size(), 2u);
    EXPECT_TRUE(ss.GetChildren().size() == 2u);
}
} // namespace
