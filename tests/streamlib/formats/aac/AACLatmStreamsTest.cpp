// LATM/LOAS in a transport stream made with -mpegts_flags latm, taken out of its PES packets by the test helper.
#include <vector>

#include <gtest/gtest.h>

#include "../lpcm/PesPayloads.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"

namespace
{
using namespace SPL_AAC;
using namespace kolbrin_test;

struct Frames : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* event = static_cast<SPL::BaseEventParser<AACLatmHdr>*>(static_cast<AACLATMStream*>(source)->GetEvent());
        pos.push_back(event->m_llPosition);
        size.push_back(event->GetHeader()->audioMuxLengthBytes + 3);
    }
    std::vector<LONGLONG> pos;
    std::vector<std::int64_t> size;
};

struct TsLatm
{
    std::vector<std::uint8_t> file;
    std::vector<PayloadChunk> chunks;
    std::vector<std::int64_t> sizes; // ffprobe's, one per frame
    ProbeStream audio;
};

bool LoadTsLatm(const std::string& path, TsLatm* out)
{
    for (const ProbeStream& s : ReadProbeStreams(path))
        if (s.codec_name == "aac_latm")
            out->audio = s;
    if (out->audio.codec_name.empty())
        return false;
    for (const ProbePacket& p : ReadProbePackets(path))
        if (p.stream_index == out->audio.index)
            out->sizes.push_back(p.size);
    out->file = ReadFile(path);
    out->chunks = TransportPayloadChunks(out->file, static_cast<unsigned>(std::stoul(out->audio.id, nullptr, 0)));
    return !out->chunks.empty() && !out->sizes.empty();
}

TEST(AACLATMStream, TransportStreamFramesAndConfigurationAsFfprobeSays)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac_latm.ts");
    TsLatm ts;
    ASSERT_TRUE(LoadTsLatm(path, &ts));

    // Detection on the first payload start.
    std::vector<std::vector<std::uint8_t>> storage;
    const std::vector<PayloadChunk> payloads = JoinPayloads(ts.chunks, &storage);
    AACStreamDescriptor descriptor;
    ASSERT_TRUE(descriptor.DetectLATM(payloads[0].data, payloads[0].size, true));
    EXPECT_TRUE(descriptor.IsLATM());
    EXPECT_EQ(descriptor.m_Hdr.m_dwSamplingRate, static_cast<UINT32>(ts.audio.sample_rate));
    EXPECT_EQ(descriptor.m_Hdr.m_bChannels, ts.audio.channels);

    // The in-place processor over the chunks of every transport packet, as the carriers run it.
    {
        SPL::ParserProcessorInPlace<AACLatmParser, AACLatmParserConsumer, AACLATMStream> processor;
        Frames frames;
        processor.GetStream().Subscribe(&frames);
        for (const PayloadChunk& c : ts.chunks)
            processor.Process(c.pos, c.data, c.size, 0, c.start ? 1 : 0);
        EXPECT_EQ(frames.size, ts.sizes);
        const AACLATMStreamMuxConfig& config = processor.GetConsumer().m_Config;
        ASSERT_TRUE(config.IsValid());
        EXPECT_EQ(config.configuration[0].samplingFrequency, static_cast<UINT32>(ts.audio.sample_rate));
        EXPECT_EQ(config.configuration[0].channelConfiguration, ts.audio.channels);
        EXPECT_EQ(config.configuration[0].audioObjectType, 2); // ffprobe: LC
    }
    // The stream's own processing over whole payloads: the same frames at the same positions.
    {
        AACLATMStream stream;
        Frames frames;
        stream.Subscribe(&frames);
        for (const PayloadChunk& p : payloads)
            EXPECT_TRUE(stream.Process(p.pos, p.data, p.size, 0, 1));
        EXPECT_EQ(frames.size, ts.sizes);
        EXPECT_EQ(frames.pos.front(), payloads.front().pos);
        EXPECT_EQ(stream.GetConfig().configuration[0].samplingFrequency, static_cast<UINT32>(ts.audio.sample_rate));
    }
}

TEST(AACLATMStream, OwnProcessorOverTransportPacketsNeverReportsAFrameThatIsNotThere)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac_latm.ts");
    TsLatm ts;
    ASSERT_TRUE(LoadTsLatm(path, &ts));
    std::vector<std::vector<std::uint8_t>> storage;
    const std::vector<PayloadChunk> payloads = JoinPayloads(ts.chunks, &storage);
    // Frame starts as offsets into each payload, from the sizes ffprobe gives.
    std::vector<std::int64_t> offsets;
    std::vector<size_t> payloadOf;
    {
        size_t frame = 0;
        for (size_t i = 0; i < payloads.size(); ++i)
            for (std::int64_t at = 0; at < payloads[i].size && frame < ts.sizes.size(); at += ts.sizes[frame++])
            {
                offsets.push_back(at);
                payloadOf.push_back(i);
            }
        ASSERT_EQ(offsets.size(), ts.sizes.size());
    }

    // A header cut by the end of a transport packet costs the rest of that payload, nothing more: every frame
    // reported is one ffprobe lists, and every payload's first frame is reported.
    AACLATMStream stream;
    Frames frames;
    stream.Subscribe(&frames);
    std::vector<std::pair<size_t, std::int64_t>> seen; // payload, offset
    size_t payload = 0;
    std::int64_t payloadBytes = 0;
    for (size_t i = 0; i < ts.chunks.size(); ++i)
    {
        const PayloadChunk& c = ts.chunks[i];
        if (c.start && i != 0)
        {
            ++payload;
            payloadBytes = 0;
        }
        const size_t before = frames.pos.size();
        stream.Process(c.pos, c.data, c.size, 0, c.start ? 1 : 0);
        for (size_t f = before; f < frames.pos.size(); ++f)
            seen.push_back({payload, payloadBytes + (frames.pos[f] - c.pos)});
        payloadBytes += c.size;
    }
    size_t next = 0;
    for (const auto& s : seen)
    {
        while (next < offsets.size() && (payloadOf[next] != s.first || offsets[next] != s.second))
            ++next;
        ASSERT_LT(next, offsets.size()) << "payload " << s.first << " offset " << s.second;
    }
    for (size_t i = 0; i < payloads.size(); ++i)
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(i, std::int64_t{0})), seen.end()) << i;
    // Most frames survive: headers are a few bytes of frames of hundreds.
    EXPECT_GT(seen.size(), ts.sizes.size() * 3 / 4);
}
} // namespace
