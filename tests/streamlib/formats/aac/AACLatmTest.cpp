/*
 * Checks how LOAS/LATM frames are read, from the bits of a StreamMuxConfig up to frame
 * notifications. The configuration is kept outside the frame header and carried from frame to
 * frame, so a frame that keeps the earlier one depends on what was read before it. Two routes over
 * the same data are tested: the in-place processor, whose consumer waits for whole frames, and the
 * stream's own Process, which follows frames across calls and, once the sync is lost, ignores data
 * until a payload start.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "AACTestFrames.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"
#include "streamlib/formats/aac/AACLatmHdr.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACPayloadLengthInfo.h"

namespace
{
using namespace SPL_AAC;
using aac_test::Append;
using aac_test::Loas;
using aac_test::LoasFrame;
using format_test::Size;

// A StreamMuxConfig bit by bit, for layouts the frame builder does not make.
struct Bits
{
    // A layout must stay within these 512 bits. The writer is given this buffer's address, so the
    // vector must not be resized once writing has begun.
    std::vector<BYTE> bytes = std::vector<BYTE>(64, 0);
    SPL::BitstreamWriter bw;
    Bits() { bw.Init(bytes.data(), Size(bytes)); }
    Bits& Put(UINT64 value, BYTE count)
    {
        bw.WriteBits(value, count);
        return *this;
    }
    Bits& Asc(unsigned type, unsigned rate, unsigned channels)
    {
        aac_test::Asc(type, rate, channels).Write(bw);
        return *this;
    }
    // Copies the written part only, so a parser that runs past the last field meets the end of the
    // data and not the buffer's spare zeros.
    std::vector<BYTE> Done() const { return std::vector<BYTE>(bytes.begin(), bytes.begin() + bw.GetSize()); }
};

// version 0, all streams same time framing, no sub-frames, one program, one layer: then the configuration.
Bits OneStream()
{
    // Put returns an lvalue reference, so without std::move the result would be a copy whose
    // writer still points at the temporary's buffer. A moved vector keeps its storage, and later
    // Put calls reach the right bytes. Counts are stored less one, so 0 means one program or
    // layer.
    return std::move(Bits().Put(0, 1).Put(1, 1).Put(0, 6).Put(0, 4).Put(0, 3));
}

TEST(AACLATMStreamMuxConfig, ReadsProgramsLayersAndFramingAndRefusesWhatItCannotUse)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
    };
    // After the configuration come three bits of frameLengthType and a field whose width depends
    // on it: 8 bits for type 0, 9 for type 1, 6 for type 4, 1 for type 6. Then come the flags for
    // other data and CRC, which Put(0, 2) clears together. The other-data length goes in groups of
    // nine bits, the first telling whether another follows: 0x1AA then 0x055 give 0xAA55. In the
    // cut row 15 of the 24 bits precede the configuration, leaving 9 of the 16 it needs.
    const Case cases[] = {
        {"one stream", OneStream().Asc(2, 48000, 2).Put(0, 3).Put(0xFF, 8).Put(0, 2).Done(), true},
        {"frame length", OneStream().Asc(2, 48000, 2).Put(1, 3).Put(300, 9).Put(0, 2).Done(), true},
        {"celp table", OneStream().Asc(2, 48000, 2).Put(4, 3).Put(0, 6).Put(0, 2).Done(), true},
        {"hvxc table", OneStream().Asc(2, 48000, 2).Put(6, 3).Put(0, 1).Put(0, 2).Done(), true},
        {"other data and crc",
         OneStream()
             .Asc(2, 48000, 2)
             .Put(0, 3)
             .Put(0xFF, 8)
             .Put(1, 1)
             .Put(0x1AA, 9)
             .Put(0x055, 9)
             .Put(1, 1)
             .Put(0x5A, 8)
             .Put(0, 32)
             .Done(),
         true},
        {"audioMuxVersion 1", Bits().Put(1, 1).Put(0, 32).Done(), false},
        {"frameLengthType 2", OneStream().Asc(2, 48000, 2).Put(2, 3).Put(0, 16).Done(), false},
        {"no sampling rate", OneStream().Asc(2, 0, 2).Put(0, 3).Put(0xFF, 8).Put(0, 2).Done(), false},
        {"cut in the configuration", std::vector<BYTE>{0x20, 0x00, 0x11}, false},
        {"other data that ends", OneStream().Asc(2, 48000, 2).Put(0, 3).Put(0xFF, 8).Put(1, 1).Put(0x1FF, 9).Done(),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AACLATMStreamMuxConfig config;
        ASSERT_EQ(config.ReadFromBytes(c.bytes.data(), Size(c.bytes)), c.ok);
        EXPECT_EQ(config.IsValid(), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(config.configuration[0].samplingFrequency, 48000u);
            EXPECT_EQ(config.configuration[0].channelConfiguration, 2);
        }
    }
    AACLATMStreamMuxConfig config;
    const std::vector<BYTE> withLength = cases[1].bytes;
    ASSERT_TRUE(config.ReadFromBytes(withLength.data(), Size(withLength)));
    EXPECT_EQ(config.frameLengthType[0], 1);
    EXPECT_EQ(config.frameLength[0], 300);
}

// Streams are numbered in reading order: program 0 layer 0 is 0, program 1 layers 0 and 1 are 1
// and 2. streamID maps program and layer to that index; progSIndx and laySIndx map it back. The
// very first layer has no useSameConfig bit, as nothing precedes it to share.
TEST(AACLATMStreamMuxConfig, IndexesStreamsByProgramAndLayerAndKeepsSharedConfigurationsNew)
{
    // Two programs: the first with one layer, the second with two, its second layer using the same
    // configuration.
    const std::vector<BYTE> bytes = Bits()
                                        .Put(0, 1)
                                        .Put(0, 1) // streams framed apart
                                        .Put(3, 6)
                                        .Put(1, 4)
                                        .Put(0, 3)
                                        .Asc(2, 48000, 2)
                                        .Put(0, 3)
                                        .Put(0xFF, 8)
                                        .Put(1, 3)
                                        .Put(0, 1)
                                        .Asc(2, 44100, 1)
                                        .Put(5, 3)
                                        .Put(0, 6)
                                        .Put(1, 1) // useSameConfig
                                        .Put(0, 3)
                                        .Put(0x80, 8)
                                        .Put(0, 2)
                                        .Done();
    AACLATMStreamMuxConfig config;
    ASSERT_TRUE(config.ReadFromBytes(bytes.data(), Size(bytes)));
    EXPECT_EQ(config.allStreamsSameTimeFraming, 0);
    EXPECT_EQ(config.numSubFrames, 3);
    EXPECT_EQ(config.numProgram, 1);
    EXPECT_EQ(config.numLayer[1], 1);
    EXPECT_EQ(config.streamID[0][0], 0);
    EXPECT_EQ(config.streamID[1][0], 1);
    EXPECT_EQ(config.streamID[1][1], 2);
    EXPECT_EQ(config.progSIndx[2], 1);
    EXPECT_EQ(config.laySIndx[2], 1);
    EXPECT_EQ(config.frameLengthType[1], 5);
    EXPECT_EQ(config.configuration[1].samplingFrequency, 44100u);
    EXPECT_EQ(config.configuration[1].channelConfiguration, 1);
    // The shared layer gets no copy of stream 1's configuration: entry 2 keeps the default 24000,
    // not 44100, so it must not be taken for the stream's rate.
    EXPECT_FALSE(config.configuration[2].IsValid());
    EXPECT_EQ(config.configuration[2].samplingFrequency, 24000u);

    // PayloadLengthInfo of that configuration: chunks name their stream index.
    const std::vector<BYTE> lengths = Bits()
                                          .Put(1, 4) // two chunks
                                          .Put(1, 4) // stream 1: CELP, coded length
                                          .Put(2, 2)
                                          .Put(2, 4) // stream 2: byte lengths
                                          .Put(255, 8)
                                          .Put(10, 8)
                                          .Put(1, 1) // AuEndFlag
                                          .Done();
    // The mux configuration is needed here because each stream's frameLengthType decides the form
    // of its length: type 5 of stream 1 takes a two-bit code, type 0 of stream 2 a sum of bytes.
    AACPayloadLengthInfo info;
    EXPECT_TRUE(info.ReadFromBytes(lengths.data(), Size(lengths), config));
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.MuxSlotLengthCoded[1], 2);
    // A byte of 255 is added and says that another follows: 255 + 10 = 265.
    EXPECT_EQ(info.MuxSlotLengthBytes[2], 265);
    EXPECT_EQ(info.AuEndFlag[2], 1);
    // Lengths are indexed by stream but these two by chunk: chunk 1 names stream 2, which is
    // program 1, layer 1.
    EXPECT_EQ(info.progCIndx[1], 1);
    EXPECT_EQ(info.layCIndx[1], 1);

    // With one time framing every program and layer has its length in order.
    AACLATMStreamMuxConfig single;
    // 255 + 255 + 20 = 530, where 20 ends the sum as the first byte below 255. The configuration
    // passed in is a default one, never read from bytes.
    const std::vector<BYTE> lengthsAll = {255, 255, 20};
    ASSERT_TRUE(info.ReadFromBytes(lengthsAll.data(), Size(lengthsAll), single));
    EXPECT_EQ(info.MuxSlotLengthBytes[0], 530);
}

TEST(AACLatmHdr, ReadsLengthAndReplacesTheConfigurationOnlyWhenANewOneReads)
{
    // 56 E0 10: audioMuxLengthBytes 16, a frame of 19 bytes.
    std::vector<BYTE> frame = {0x56, 0xE0, 0x10, 0x80};
    frame.resize(19, 0);
    AACLATMStreamMuxConfig config;
    AACLatmHdr hdr;
    ASSERT_TRUE(hdr.Read(frame.data(), Size(frame), config));
    // The length has thirteen bits: (0xE0 & 0x1F) << 8 | 0x10 = 16. It leaves out the three bytes
    // of sync and length, hence 19 for the frame.
    EXPECT_EQ(hdr.audioMuxLengthBytes, 16);
    EXPECT_EQ(hdr.useSameStreamMux, 1);
    EXPECT_EQ(AACLatmHdr::FrameSize(frame.data()), 19u);
    // A frame that keeps the earlier configuration reads even when there is none, so the caller
    // has to check IsValid.
    EXPECT_FALSE(config.IsValid());

    Loas l;
    l.asc = aac_test::Asc(2, 44100, 6);
    std::vector<BYTE> withConfig = LoasFrame(l);
    ASSERT_TRUE(hdr.Read(withConfig.data(), Size(withConfig), config));
    EXPECT_EQ(hdr.useSameStreamMux, 0);
    EXPECT_TRUE(config.IsValid());
    EXPECT_EQ(config.configuration[0].samplingFrequency, 44100u);

    // A configuration that does not read leaves the one in force.
    l.audioMuxVersion = 1;
    std::vector<BYTE> bad = LoasFrame(l);
    EXPECT_FALSE(hdr.Read(bad.data(), Size(bad), config));
    EXPECT_TRUE(config.IsValid());
    EXPECT_EQ(config.configuration[0].samplingFrequency, 44100u);
    // No sync, too short.
    bad[0] = 0x57;
    EXPECT_FALSE(hdr.Read(bad.data(), Size(bad), config));
    // Three bytes hold the sync and the length but not the useSameStreamMux bit in the fourth.
    EXPECT_FALSE(hdr.Read(withConfig.data(), 3, config));
}

// A null result has two meanings, told apart by IsIncomplete: true asks for the frame again with
// more bytes, false means it was refused and waiting will not help. An event covers the whole
// frame and takes its position from the call.
TEST(AACLatmParserConsumer, WaitsForTheWholeFrameAndRefusesOneThatDoesNotRead)
{
    Loas l;
    std::vector<BYTE> frame = LoasFrame(l);
    AACLatmParserConsumer consumer;
    EXPECT_EQ(consumer.OnSyntaxUnit(0, frame.data(), Size(frame) - 1), nullptr);
    EXPECT_TRUE(consumer.IsIncomplete());
    SPL::BaseEvent* event = consumer.OnSyntaxUnit(100, frame.data(), Size(frame));
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(consumer.IsIncomplete());
    EXPECT_EQ(event->m_llPosition, 100);
    EXPECT_EQ(event->m_dwLength, Size(frame));
    EXPECT_TRUE(consumer.m_Config.IsValid());
    l.audioMuxVersion = 1;
    frame = LoasFrame(l);
    EXPECT_EQ(consumer.OnSyntaxUnit(0, frame.data(), Size(frame)), nullptr);
    EXPECT_FALSE(consumer.IsIncomplete());
}

// Copies each event's position and unit-start flag for later comparison. The size taken from the
// raw bytes can match the parsed header only if m_pData points at the frame's sync.
struct Frames : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<AACLATMStream*>(source);
        EXPECT_EQ(stream->GetState(), E_AACLATMStreamState::Frame);
        auto* event = static_cast<SPL::BaseEventParser<AACLatmHdr>*>(stream->GetEvent());
        pos.push_back(event->m_llPosition);
        unitStart.push_back(event->m_bUnitStart);
        EXPECT_EQ(AACLatmHdr::FrameSize(event->m_pData), event->GetHeader()->audioMuxLengthBytes + 3u);
    }
    std::vector<LONGLONG> pos;
    std::vector<BYTE> unitStart;
};

// A configuration frame, then frames that keep it, of several sizes; 19 bytes among them.
std::vector<BYTE> LatmStream(std::vector<LONGLONG>* starts)
{
    std::vector<BYTE> data;
    // The starts come out as 0, 40, 59, 78, 198, 205 and 238, and the data ends at 257.
    const unsigned sizes[] = {40, 19, 19, 120, 7, 33, 19};
    bool first = true;
    for (unsigned size : sizes)
    {
        Loas l;
        // Only the first frame carries a StreamMuxConfig; the others rely on it being kept.
        l.useSameStreamMux = !first;
        l.frameSize = size;
        first = false;
        starts->push_back(static_cast<LONGLONG>(data.size()));
        Append(data, LoasFrame(l));
    }
    return data;
}

TEST(AACLATMStream, ParserProcessorSkipsEachFrameWhole)
{
    std::vector<LONGLONG> starts;
    const std::vector<BYTE> data = LatmStream(&starts);
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round)
    {
        SPL::ParserProcessorInPlace<AACLatmParser, AACLatmParserConsumer, AACLATMStream> processor;
        Frames frames;
        processor.GetStream().Subscribe(&frames);
        SPL::FeedEachByteOnce(processor, data.data(), data.size(), [&] { return 1 + random() % 50; },
                              SPL::IN_PLACE_BUFFER_CAPACITY, SPL::FeedEnd::KeepOpen);
        EXPECT_EQ(frames.pos, starts);
    }
}

// A frame's payload may run over several calls, with the bytes still to pass counted between them,
// but each header has to lie within one chunk. The cut points are adjusted for that.
TEST(AACLATMStream, OwnProcessorFollowsFramesAcrossChunksOfAPayload)
{
    std::vector<LONGLONG> starts;
    const std::vector<BYTE> data = LatmStream(&starts);
    std::mt19937 random(5);
    for (int round = 0; round < 50; ++round)
    {
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        // A continuation before any payload start is ignored.
        EXPECT_TRUE(stream.Process(1000, data.data() + 5, 10, 0, 0));
        EXPECT_TRUE(frames.pos.empty());
        // The payload in chunks, none ending inside a frame header (frames in order, so one pass settles it).
        UINT32 at = 0;
        bool start = true;
        while (at < data.size())
        {
            // The first frame's header holds its StreamMuxConfig: 12 bytes; the others' 4.
            LONGLONG end = std::min<LONGLONG>(at + 1 + random() % 60, Size(data));
            for (size_t i = 0; i < starts.size(); ++i)
            {
                // A cut exactly at a start is allowed. A cut at 41 would split the header that
                // begins at 40, so end moves on to 44. It never moves back, so each chunk has at
                // least one byte and the loop ends.
                const LONGLONG headerEnd = starts[i] + (i == 0 ? 12 : 4);
                if (end > starts[i] && end < headerEnd)
                    end = std::min<LONGLONG>(headerEnd, Size(data));
            }
            const UINT32 n = static_cast<UINT32>(end - at);
            EXPECT_TRUE(stream.Process(at, data.data() + at, n, 0, start ? 1 : 0));
            start = false;
            at += n;
        }
        EXPECT_EQ(frames.pos, starts);
        EXPECT_FALSE(stream.IsSyncLost());
        EXPECT_EQ(stream.GetBytesToPass(), 0u);
        EXPECT_EQ(stream.GetConfig().configuration[0].samplingFrequency, 24000u);
    }

    // Whole: the unit-start flag of every frame is the payload-start flag of the call.
    AACLATMStream stream;
    Frames frames;
    stream.Subscribe(&frames);
    EXPECT_TRUE(stream.Process(0, data.data(), Size(data), 0, 1));
    EXPECT_EQ(frames.pos, starts);
    EXPECT_EQ(frames.unitStart, std::vector<BYTE>(starts.size(), 1));
    EXPECT_EQ(stream.GetProcessed(), 0u);
    EXPECT_EQ(stream.GetUnconsumed(), 0u);
}

// The return value and the sync state are separate: Process can return true while the sync is
// lost, and it also does so for a continuation it ignores. Code that needs to know whether frames
// are being dropped has to ask IsSyncLost.
TEST(AACLATMStream, OwnProcessorLosesTheSyncUntilTheNextPayloadStart)
{
    Loas config;
    Loas same;
    same.useSameStreamMux = true;
    same.frameSize = 19;
    const std::vector<BYTE> withConfig = LoasFrame(config);
    const std::vector<BYTE> keeping = LoasFrame(same);

    {
        // A frame that keeps a configuration before any was read: told, then the sync is lost.
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        std::vector<BYTE> payload = keeping;
        Append(payload, keeping);
        EXPECT_TRUE(stream.Process(0, payload.data(), Size(payload), 0, 1));
        EXPECT_EQ(frames.pos, std::vector<LONGLONG>{0});
        EXPECT_TRUE(stream.IsSyncLost());
        // Position 38 follows the two 19-byte frames. This chunk starts with a complete frame and
        // its configuration, yet it is ignored because its payload-start flag is 0.
        EXPECT_TRUE(stream.Process(38, withConfig.data(), Size(withConfig), 0, 0));
        EXPECT_EQ(frames.pos.size(), 1u);
        // The next payload start brings a configuration: the sync is back.
        payload = withConfig;
        Append(payload, keeping);
        EXPECT_TRUE(stream.Process(500, payload.data(), Size(payload), 0, 1));
        EXPECT_EQ(frames.pos, (std::vector<LONGLONG>{0, 500, 540}));
        EXPECT_FALSE(stream.IsSyncLost());
    }
    {
        // A payload start that is no LOAS frame, then a continuation that happens to start like one.
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        std::vector<BYTE> junk(30, 0x11);
        EXPECT_FALSE(stream.Process(0, junk.data(), Size(junk), 0, 1));
        EXPECT_TRUE(stream.IsSyncLost());
        EXPECT_TRUE(stream.Process(30, withConfig.data(), Size(withConfig), 0, 0));
        EXPECT_TRUE(frames.pos.empty());
    }
    {
        // A chunk that ends one byte into the next frame's header: that payload's frames are given up, and the
        // continuation is not read at a wrong offset.
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        std::vector<BYTE> payload = withConfig;
        Append(payload, keeping);
        Append(payload, keeping);
        // Of these 41 bytes the first 40 are a whole frame, which is still told; the single byte
        // of the next header makes the call return false.
        EXPECT_FALSE(stream.Process(0, payload.data(), Size(withConfig) + 1, 0, 1));
        EXPECT_TRUE(stream.IsSyncLost());
        EXPECT_TRUE(stream.Process(41, payload.data() + 41, Size(payload) - 41, 0, 0));
        EXPECT_EQ(frames.pos, std::vector<LONGLONG>{0});
    }
    {
        // A chunk that ends with its last frame: the continuation starts the next frame.
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        std::vector<BYTE> payload = withConfig;
        Append(payload, keeping);
        EXPECT_TRUE(stream.Process(0, payload.data(), Size(withConfig), 0, 1));
        EXPECT_TRUE(stream.Process(40, payload.data() + 40, Size(keeping), 0, 0));
        EXPECT_EQ(frames.pos, (std::vector<LONGLONG>{0, 40}));
        // Each frame takes the flag of the call that brought it, so the second one, from a
        // continuation, has 0.
        EXPECT_EQ(frames.unitStart, (std::vector<BYTE>{1, 0}));
        EXPECT_FALSE(stream.IsSyncLost());
    }
}
} // namespace
