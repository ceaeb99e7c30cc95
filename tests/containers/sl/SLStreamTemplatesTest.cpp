// The carrier-bound SL streams on the generated MPEG-4 SL transport stream: each SL PID's PES packets, handed
// over whole or packet by packet as the transport layer cuts them, come out of the SL carriers as the access
// units the generator wrote, timed at their SLConfig's resolution, and the parsers behind them deliver the
// source's NAL units and ADTS frames.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ts/SLStreams.h"
#include "containers/ts/TsPacketFeed.h"
#include "containers/templates/SLStreamTemplates.h"
#include "containers/ts/TSStreamPIDSL.h"
#include "containers/ts/TSTableSupervisor.h"
#include "platform/MulDiv.h"
#include "streamlib/StreamKey.h"

namespace
{
using kolbrin_test::ts::Bytes;
using kolbrin_test::ts::SLStream;

// The payload of one transport packet of an SL PID.
struct Chunk
{
    LONGLONG position;
    const BYTE* data;
    UINT32 size;
    bool start; // payload_unit_start_indicator: a PES packet begins here
};

std::vector<Chunk> PIDChunks(const Bytes& ts, WORD pid)
{
    std::vector<Chunk> chunks;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
        const BYTE* p = ts.data() + at;
        if ((((p[1] & 0x1F) << 8) | p[2]) != pid)
            continue;
        const size_t offset = (p[3] & 0x20) != 0 ? 5u + p[4] : 4u;
        chunks.push_back({static_cast<LONGLONG>(at + offset), p + offset, static_cast<UINT32>(188 - offset),
                          (p[1] & 0x40) != 0});
    }
    return chunks;
}

// What the SL carrier and the elementary stream behind it published.
class Collector : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        if (auto* carrier = dynamic_cast<SPL_PS::PSPESStreamSL*>(source))
        {
            const SPL::BaseEvent* e = carrier->GetEvent();
            if (carrier->GetState() == SPL_PS::E_PESStreamState::Packet)
            {
                times.push_back(carrier->GetCompositionTime());
                payloads.emplace_back();
            }
            else if (!payloads.empty())
                payloads.back().insert(payloads.back().end(), e->m_pData, e->m_pData + e->m_dwLength);
        }
        else if (auto* h264 = dynamic_cast<SPL_H264::H264Stream*>(source))
        {
            const SPL::BaseEvent* e = h264->GetEvent();
            units.emplace_back(e->m_pData, e->m_pData + e->m_dwLength);
        }
        else if (auto* aac = dynamic_cast<SPL_AAC::AACStream*>(source))
        {
            const auto* e = static_cast<SPL::BaseEventParser<SPL_AAC::AACHdr>*>(aac->GetEvent());
            const UINT32 length = std::min<UINT32>(e->m_dwLength, e->GetHeader()->aac_frame_length);
            frameLengths.push_back(e->GetHeader()->aac_frame_length);
            units.emplace_back(e->m_pData, e->m_pData + length);
        }
    }

    std::vector<LONGLONG> times;
    std::vector<Bytes> payloads;
    std::vector<Bytes> units; // NAL units or ADTS frames, as far as the parser was handed them
    std::vector<UINT32> frameLengths;
};

// Hands one PID's PES packets to a carrier-bound stream as the transport PID stream does: each PES start as a
// packet event, each further transport packet as a continuation; or each PES packet whole in one event.
template <class Stream>
void FeedPID(Stream& stream, const std::vector<Chunk>& chunks, bool whole)
{
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    SPL::SkipInfo info;
    Bytes packet;
    LONGLONG packetPosition = 0;
    auto start = [&](LONGLONG position, const BYTE* data, UINT32 size)
    {
        ASSERT_TRUE(header.Read(data, size, false));
        event.Set(position, data, size, 0);
        EXPECT_TRUE(stream.OnEvent(&event, &info));
    };
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        const Chunk& c = chunks[i];
        if (!whole)
        {
            if (c.start)
                start(c.position, c.data, c.size);
            else
                EXPECT_TRUE(stream.OnPayload(c.position, c.data, c.size, &info, 0)) << i;
            continue;
        }
        if (c.start)
        {
            packet.clear();
            packetPosition = c.position;
        }
        packet.insert(packet.end(), c.data, c.data + c.size);
        if (i + 1 == chunks.size() || chunks[i + 1].start)
            start(packetPosition, packet.data(), static_cast<UINT32>(packet.size()));
    }
}

// ISO/IEC 14496-1 7.3.2.4: time stamps count ticks of the stream's own timeStampResolution.
LONGLONG TimeOf(UINT64 cts, UINT32 resolution)
{
    return llMulDiv(static_cast<LONGLONG>(cts), 10000000, resolution, 0);
}

template <class Stream>
struct SLPID
{
    SLPID(const SLStream& s, WORD pid, WORD esId, bool whole)
        : stream(SPL::StreamKey(SLStream::kProgram, 0xE0, 0, pid, 1), nullptr, 0)
    {
        // The configuration the object descriptor stream announced for the PID's ES_ID.
        SPL_TS::TSTableSupervisor supervisor;
        kolbrin_test::ts::FeedPackets(supervisor, s.ts);
        const SPL_MPEG4::MPEG4DescriptorES* es = supervisor.GetSection14496().FindESDescriptor(esId);
        EXPECT_NE(es, nullptr);
        if (es != nullptr)
            stream.SetSLConfig(es->m_SLConfig);
        stream.Subscribe(&carrier);
        stream.GetElementaryStream().Subscribe(&parsed);
        FeedPID(stream, PIDChunks(s.ts, pid), whole);
    }
    Stream stream;
    Collector carrier, parsed;
};

void ExpectUnitsAndTimes(const Collector& c, const std::vector<SLStream::Unit>& units, UINT32 resolution)
{
    ASSERT_EQ(c.payloads.size(), units.size());
    ASSERT_EQ(c.times.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        EXPECT_EQ(c.payloads[i], units[i].payload) << i;
        EXPECT_EQ(c.times[i], TimeOf(units[i].cts, resolution)) << i;
        // The stamps were rounded down to whole ticks of the resolution: at most one tick early.
        EXPECT_LE(c.times[i], units[i].time) << i;
        EXPECT_LE(units[i].time - c.times[i], (10000000 + resolution - 1) / resolution) << i;
        if (resolution == 90000)
        {
            EXPECT_EQ(c.times[i], SPL::PTSToReferenceTime(static_cast<LONGLONG>(units[i].cts))) << i;
        }
    }
}

TEST(SLStreamTemplates, H264ComesOutAsTheSourceNALUnitsAtTheStreamsResolution)
{
    SL_STREAMS_OR_SKIP(streams);
    for (const SLStream& s : *streams)
    {
        for (bool whole : {true, false})
        {
            SCOPED_TRACE(std::to_string(s.resolution) + (whole ? " whole packets" : " packet by packet"));
            SLPID<SPL::H264SLStreamTemplate> video(s, SLStream::kVideoPID, SLStream::kVideoESID, whole);
            ExpectUnitsAndTimes(video.carrier, s.video, s.resolution);
            // Pictures every 40 ms from the start, exactly, at either resolution.
            for (size_t i = 0; i < video.carrier.times.size(); ++i)
                EXPECT_EQ(video.carrier.times[i], SLStream::kStart + static_cast<LONGLONG>(i) * 400000) << i;

            const std::vector<Bytes>& units = video.parsed.units;
            if (whole)
                EXPECT_EQ(units, s.nalUnits);
            else
            {
                // A unit cut by the end of a transport packet is parsed from the part present and the rest is
                // passed over; an SEI cut before its messages end does not read and is not delivered.
                size_t next = 0;
                for (size_t i = 0; i < s.nalUnits.size(); ++i)
                {
                    const Bytes& source = s.nalUnits[i];
                    if (next < units.size() && units[next].size() <= source.size() &&
                        std::equal(units[next].begin(), units[next].end(), source.begin()))
                        ++next;
                    else
                        EXPECT_EQ(source[0] & 0x1F, 6) << "unit " << i << " not delivered";
                }
                EXPECT_EQ(next, units.size());
                EXPECT_GT(units.size(), s.nalUnits.size() - 3);
            }
            EXPECT_EQ(video.stream.GetParserProcessor().GetOversizedUnits(), 0u);
            EXPECT_EQ(video.stream.GetParserProcessor().GetPendingSkip(), 0);
        }
    }
}

TEST(SLStreamTemplates, AACComesOutAsTheSourceADTSFramesAtTheStreamsResolution)
{
    SL_STREAMS_OR_SKIP(streams);
    for (const SLStream& s : *streams)
    {
        for (bool whole : {true, false})
        {
            SCOPED_TRACE(std::to_string(s.resolution) + (whole ? " whole packets" : " packet by packet"));
            SLPID<SPL::AACSLStreamTemplate> audio(s, SLStream::kAudioPID, SLStream::kAudioESID, whole);
            ExpectUnitsAndTimes(audio.carrier, s.audio, s.resolution);

            const std::vector<Bytes>& frames = audio.parsed.units;
            ASSERT_EQ(frames.size(), s.adtsFrames.size());
            for (size_t i = 0; i < frames.size(); ++i)
            {
                EXPECT_EQ(audio.parsed.frameLengths[i], s.adtsFrames[i].size()) << i;
                // Packet by packet, a frame cut by the end of a transport packet is delivered as far as it
                // came and its rest passed over.
                if (whole)
                    EXPECT_EQ(frames[i], s.adtsFrames[i]) << i;
                else
                {
                    ASSERT_LE(frames[i].size(), s.adtsFrames[i].size()) << i;
                    EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), s.adtsFrames[i].begin())) << i;
                }
            }
        }
    }
}
// How the transport stream cuts the first transport packet of a PES packet, in bytes of the first piece handed
// to the PID stream: its whole payload; 6 bytes, inside the PES header; the PES header alone; the PES header
// and 1 byte of the SL header.
enum class Cut
{
    None,
    SixBytes,
    PESHeader,
    IntoSLHeader,
};

// One SL PID of the generated stream through its PID stream, the first transport packet of every PES packet cut.
Collector ThroughPIDStream(const SLStream& s, WORD pid, WORD esId, Cut cut)
{
    SPL_TS::TSTableSupervisor supervisor;
    kolbrin_test::ts::FeedPackets(supervisor, s.ts);
    const SPL_MPEG4::MPEG4DescriptorES* es = supervisor.GetSection14496().FindESDescriptor(esId);
    EXPECT_NE(es, nullptr);
    Collector collected;
    if (es == nullptr)
        return collected;
    SPL_TS::TSStreamPIDSL stream(pid, SLStream::kProgram, 0x12, 0, *es);
    stream.CompleteDetection();
    const auto& built = stream.GetProgramStream().GetStreams();
    EXPECT_EQ(built.size(), 1u);
    if (built.size() != 1)
        return collected;
    SPL_PS::PSPESStream* carrier = built.begin()->second;
    carrier->Subscribe(&collected);
    dynamic_cast<SPL::StreamStateHelper*>(carrier->GetESStream())->Subscribe(&collected);
    for (const Chunk& c : PIDChunks(s.ts, pid))
    {
        if (!c.start)
        {
            stream.OnPESData(c.position, c.data, c.size, 0);
            continue;
        }
        SPL_PS::PSPesPacket header;
        EXPECT_TRUE(header.Read(c.data, c.size, false));
        UINT32 first = c.size;
        if (cut == Cut::SixBytes)
            first = 6;
        else if (cut == Cut::PESHeader)
            first = header.GetHeaderSize();
        else if (cut == Cut::IntoSLHeader)
            first = header.GetHeaderSize() + 1;
        stream.OnPESStart(c.position, c.data, first, 0);
        if (first < c.size)
            stream.OnPESData(c.position + first, c.data + first, c.size - first, 0);
    }
    stream.EndOfStream();
    return collected;
}

// A PES packet whose header or SL header a transport packet boundary cuts is delivered as the uncut one: the SL
// header is read from the first payload bytes wherever they come.
TEST(SLStreamTemplates, APIDStreamDeliversCutHeadersAsUncutOnes)
{
    SL_STREAMS_OR_SKIP(streams);
    const SLStream& s = streams->front();
    for (const auto& [pid, esId] : {std::pair<WORD, WORD>{SLStream::kVideoPID, SLStream::kVideoESID},
                                    std::pair<WORD, WORD>{SLStream::kAudioPID, SLStream::kAudioESID}})
    {
        SCOPED_TRACE(pid);
        const Collector whole = ThroughPIDStream(s, pid, esId, Cut::None);
        ASSERT_EQ(whole.payloads.size(), pid == SLStream::kVideoPID ? s.video.size() : s.audio.size());
        ASSERT_FALSE(whole.units.empty());
        for (const Cut cut : {Cut::SixBytes, Cut::PESHeader, Cut::IntoSLHeader})
        {
            SCOPED_TRACE(static_cast<int>(cut));
            const Collector cutOne = ThroughPIDStream(s, pid, esId, cut);
            EXPECT_EQ(cutOne.times, whole.times);
            EXPECT_EQ(cutOne.payloads, whole.payloads);
            EXPECT_EQ(cutOne.units.size(), whole.units.size());
            EXPECT_EQ(cutOne.units, whole.units);
        }
    }
}
} // namespace
