/*
 * Checks how a PVAStream sorts packets into elementary streams by stream id, what it publishes
 * meanwhile and which streams it clones. Hand-made packets or a generated file go through Feed
 * into a Processor, and the tests then read its detectors, its streams or the logged states.
 * CompleteDetection has to follow the feeding, because Feed leaves the input open. The fixture
 * also has ffprobe read the generated files, as an independent check of the input.
 */
#include <cstdio>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/pva/PVAGenerator.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/pva/PVAStream.h"
#include "containers/templates/StreamTemplates.h"
#include "streamlib/ParserProcessor.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using namespace pes_test;
using kolbrin_test::PVAGenerator;
using SPL::StreamKey;
using SPL_PVA::E_PVAStreamState;
using SPL_PVA::PVAEStream;
using SPL_PVA::PVAStream;

using Processor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, PVAStream>;

// The flags byte is 0, so no PTS field follows and the length field is the body's size alone: 100
// bytes give 00 64.
Bytes PVAPacket(BYTE streamId, const Bytes& body)
{
    return Join(
        {{0x41, 0x56, streamId, 0, 0x55, 0, static_cast<BYTE>(body.size() >> 8), static_cast<BYTE>(body.size())},
         body});
}

StreamKey Key(BYTE streamId)
{
    return StreamKey(0, streamId, 0, 0, 0);
}

struct StateLog : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        states.push_back(static_cast<PVAStream*>(source)->GetState());
    }
    std::vector<E_PVAStreamState> states;
};

TEST(PVAStream, RoutesByStreamIdAndPublishesChangesOnly)
{
    // Ids 1, 1, 3, 1: the change to 3 and the change back each add a CurrentStream after their
    // Packet, while the first packet adds none. The closing filler is no packet and leaves no
    // state.
    const Bytes file = Join({PVAPacket(1, Filler(100)), PVAPacket(1, Filler(100)), PVAPacket(3, Filler(100)),
                             PVAPacket(1, Filler(100)), Filler(60)});
    Processor processor;
    StateLog log;
    processor.GetStream().Subscribe(&log);
    Feed(processor, file, [] { return 0x7FFFFFFFu; });
    // The second packet of stream 1 finds its detector current: no state 2.
    EXPECT_EQ(log.states, (std::vector<E_PVAStreamState>{E_PVAStreamState::Packet, E_PVAStreamState::Packet,
                                                         E_PVAStreamState::Packet, E_PVAStreamState::CurrentStream,
                                                         E_PVAStreamState::Packet, E_PVAStreamState::CurrentStream}));
    PVAStream& pva = processor.GetStream();
    // The three packets of id 1 share one detector.
    ASSERT_EQ(pva.GetDetectors().size(), 2u);
    EXPECT_EQ(pva.FindDetector(Key(1))->GetRequestedType(), SPL::ES_TYPE_MPEG_VIDEO);
    EXPECT_EQ(pva.FindDetector(Key(3))->GetRequestedType(), SPL::ES_TYPE_NONE);
    // Emptied so that the next comparison sees only what CompleteDetection publishes: one
    // StreamDetected per detector, the one with requested type ES_TYPE_NONE included.
    log.states.clear();
    pva.CompleteDetection();
    EXPECT_EQ(log.states,
              (std::vector<E_PVAStreamState>{E_PVAStreamState::StreamDetected, E_PVAStreamState::StreamDetected}));
}

TEST(PVAStream, ClonesMPEGVideoAndAudioOnly)
{
    // Declared before source and target and so destroyed after them, as the streams are built with
    // these addresses.
    SPL_VES::VESStreamDetector ves;
    SPL_AES::AESStreamDescriptor aes;
    SPL_AC3::AC3StreamDescriptor ac3;
    PVAStream source;
    source.OnStreamDetected(new PVAEStream(Key(1), &ves));
    source.OnStreamDetected(new PVAEStream(Key(2), &aes));
    source.OnStreamDetected(new PVAEStream(Key(3), &ac3));
    // A stream without a descriptor must be passed over by CloneStreams, like the AC-3 one: four
    // go in, two come out.
    source.OnStreamDetected(new PVAEStream(Key(4), nullptr));
    PVAStream target;
    source.CloneStreams(&target);
    ASSERT_EQ(target.GetStreams().size(), 2u);
    const PVAEStream& video = *target.GetStreams().at(Key(1));
    const PVAEStream& audio = *target.GetStreams().at(Key(2));
    EXPECT_EQ(typeid(video), typeid(SPL::VESStreamTemplate<PVAEStream>));
    EXPECT_EQ(typeid(audio), typeid(SPL::AESStreamTemplate<PVAEStream>));
    // The clone does not take over the descriptor its source was built with.
    EXPECT_EQ(target.GetStreams().at(Key(1))->GetDescriptor(), nullptr);
}

// The generated files, made from the MPEG-2 video and MP2 streams of the set: ffprobe reads them as PVA with
// the time stamps the generator wrote, and the container finds both streams.
class GeneratedPVA : public ::testing::Test
{
protected:
    static std::vector<std::uint32_t> ProbePTS(const std::string& path, int index)
    {
        std::vector<std::uint32_t> pts;
        // noparse and nofillin keep ffmpeg from splitting packets and from computing missing time
        // stamps, so the values are those stored in the file.
        std::istringstream lines(kolbrin_test::RunCommand(
            "ffprobe -v error -f pva -fflags +noparse+nofillin -show_entries packet=stream_index,pts -of csv=p=0 '" +
            path + "'"));
        std::string line;
        while (std::getline(lines, line))
        {
            unsigned long long value = 0;
            int stream = -1;
            // A packet without a PTS prints as "0,N/A", where sscanf converts one value instead of
            // two, so it is dropped, just as PTSOf leaves it out; "0,903600" is kept for index 0.
            if (std::sscanf(line.c_str(), "%d,%llu", &stream, &value) == 2 && stream == index)
                pts.push_back(static_cast<std::uint32_t>(value));
        }
        return pts;
    }
};

TEST_F(GeneratedPVA, FfprobeReadsWhatTheGeneratorWrote)
{
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    kolbrin_test::TempDir dir("pva");
    // 6132 leaves room for the 4-byte PTS in a full packet; 1000 cuts longer pictures into several
    // packets.
    for (std::size_t piece : {PVAGenerator::MAX_LENGTH - 4, std::size_t{1000}})
    {
        SCOPED_TRACE(piece);
        PVAGenerator::Options options;
        options.videoPiece = piece;
        const PVAGenerator pva(kolbrin_test::ReadFile(video), kolbrin_test::ReadFile(audio), options);
        const std::string path = (dir / "generated.pva").string();
        ASSERT_TRUE(pva.Write(path));
        ASSERT_GE(pva.Packets().size(), 6u);
        const std::string streams = kolbrin_test::RunCommand(
            "ffprobe -v error -f pva -show_entries stream=index,codec_name -of csv=p=0 '" + path + "'");
        EXPECT_NE(streams.find("0,mpeg2video"), std::string::npos) << streams;
        EXPECT_NE(streams.find("1,mp2"), std::string::npos) << streams;
        EXPECT_EQ(ProbePTS(path, 0), pva.PTSOf(1));
        EXPECT_EQ(ProbePTS(path, 1), pva.PTSOf(2));

        // Small pieces put video packets without a PTS after those with one.
        if (piece == 1000)
        {
            bool split = false;
            for (const PVAGenerator::Packet& p : pva.Packets())
                split = split || (p.streamId == 1 && !p.hasPTS);
            EXPECT_TRUE(split);
        }

        Processor processor;
        // A full packet takes 8 + 4 + 6132 = 6144 bytes, more than one chunk, so the parser can
        // meet packets whose end has not arrived yet.
        Feed(processor, pva.File(), [] { return 4096u; });
        processor.GetStream().CompleteDetection();
        const auto& found = processor.GetStream().GetStreams();
        ASSERT_EQ(found.size(), 2u);
        const PVAEStream& videoStream = *found.at(Key(1));
        const PVAEStream& audioStream = *found.at(Key(2));
        EXPECT_EQ(typeid(videoStream), typeid(SPL::VESStreamTemplate<PVAEStream>));
        EXPECT_EQ(typeid(audioStream), typeid(SPL::AESStreamTemplate<PVAEStream>));
    }
}
} // namespace
