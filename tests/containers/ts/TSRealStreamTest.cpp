// The transport stream container over the generated transport streams, compared with what ffprobe, tshark and
// ffmpeg make of the same files, and over copies of them with the faults of a broadcast chain injected.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PSPESStream.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ts/TSErrorInjection.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSToolFacts.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "containers/ts/TsTestData.h"
#include "streamlib/ParserProcessor.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
namespace
{
template <class Transport>
using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, Transport>;

// One payload chunk a carrier handed on: where it came from and where it stands in the stream's payload.
struct Chunk
{
    LONGLONG position;
    size_t at;
    size_t size;
    bool discontinuity;
};

struct PESPacket
{
    int streamId;
    bool hasPTS;
    long long pts; // 90 kHz
    size_t payloadAt;
};

// What the carrier of one PID delivered.
struct Delivered
{
    std::string key;
    bool typed = false; // built for a decided type, with a descriptor
    std::vector<PESPacket> pes;
    std::vector<BYTE> payload;
    std::vector<Chunk> chunks;

    size_t Flagged() const
    {
        size_t n = 0;
        for (const Chunk& c : chunks)
            n += c.discontinuity ? 1 : 0;
        return n;
    }
    // The chunk taken from the transport packet that starts at position (packetSize bytes), or null.
    const Chunk* ChunkOfPacket(LONGLONG position, size_t packetSize) const
    {
        for (const Chunk& c : chunks)
            if (c.position >= position && c.position < position + static_cast<LONGLONG>(packetSize))
                return &c;
        return nullptr;
    }
};

struct Demuxed
{
    std::map<unsigned, Delivered> streams; // by PID
    std::map<unsigned, size_t> gaps;       // continuity gaps announced, by PID
};

// Records the transport stream's gap notifications (the PID is the one of the packet announced before) and
// everything the carriers publish.
class Recorder : public SPL::BaseNotify
{
public:
    explicit Recorder(Demuxed& out) : m_Out(out) {}

    void Watch(SPL_PS::PSPESStream* carrier)
    {
        Delivered& d = m_Out.streams[carrier->GetKey().m_dwPID];
        char text[SPL::STREAM_KEY_TEXT_SIZE];
        d.key = carrier->GetKey().ToString(text);
        d.typed = carrier->GetDescriptor() != nullptr;
        m_Carriers[carrier] = &d;
        carrier->Subscribe(this);
    }

    void Notify(SPL::StreamStateHelper* source) override
    {
        if (auto* transport = dynamic_cast<SPL_TS::TSTransportStream*>(source))
        {
            if (transport->GetState() == SPL_TS::E_TransportStreamState::Packet)
                m_wPID =
                    static_cast<SPL::BaseEventParser<SPL_TS::TSPacketHdr>*>(transport->GetEvent())->GetHeader()->PID();
            else if (transport->GetState() == SPL_TS::E_TransportStreamState::ContinuityGap)
                ++m_Out.gaps[m_wPID];
            return;
        }
        auto found = m_Carriers.find(dynamic_cast<SPL_PS::PSPESStream*>(source));
        if (found == m_Carriers.end())
            return;
        Delivered& d = *found->second;
        const SPL::BaseEvent* event = found->first->GetEvent();
        if (found->first->GetState() == SPL_PS::E_PESStreamState::Packet)
        {
            const auto& h = *static_cast<const SPL::BaseEventParser<SPL_PS::PSPesPacket>*>(event)->GetHeader();
            d.pes.push_back(PESPacket{h.stream_id, h.IsPTSValid(),
                                      h.IsPTSValid() ? static_cast<long long>(h.GetPTS()) : 0, d.payload.size()});
            return;
        }
        if (event->m_dwLength == 0)
            return;
        d.chunks.push_back(
            Chunk{event->m_llPosition, d.payload.size(), event->m_dwLength, event->m_bDiscontinuity != 0});
        d.payload.insert(d.payload.end(), event->m_pData, event->m_pData + event->m_dwLength);
    }

private:
    Demuxed& m_Out;
    std::map<SPL_PS::PSPESStream*, Delivered*> m_Carriers;
    WORD m_wPID = 0;
};

// The packet size as the container probe measures it.
UINT32 PacketSize(const std::vector<BYTE>& bytes)
{
    SPL_TS::TSStreamDescriptor probe;
    const UINT32 size = static_cast<UINT32>(std::min<size_t>(bytes.size(), 256 * 1024));
    EXPECT_TRUE(probe.Detect(bytes.data(), size));
    return probe.GetPacketSize();
}

struct RunOptions
{
    bool unannounced = false;
    std::function<UINT32()> chunks = [] { return 0x7FFFFFFFu; };
};

// The container over the bytes as the demultiplexer runs it: a first pass until the end decides the streams
// (detection completed), then a reset and a second pass from the start, which the recorder watches. Transport:
// the transport stream class.
template <class Transport = SPL_TS::TSTransportStream>
Demuxed Demultiplex(const std::vector<BYTE>& bytes, const RunOptions& options = RunOptions())
{
    const bool unannounced = options.unannounced;
    const std::function<UINT32()>& chunks = options.chunks;
    auto processor = std::make_unique<Processor<Transport>>();
    processor->GetConsumer().SetPacketSize(static_cast<BYTE>(PacketSize(bytes)));
    SPL_TS::TSTransportStream& transport = processor->GetStream();
    if (unannounced)
        transport.EnableUnannouncedPES();
    pes_test::Feed(*processor, bytes, chunks);
    transport.CompleteDetection();

    Demuxed out;
    Recorder recorder(out);
    for (SPL::BaseRelation* child : transport.GetChildren())
        if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(child))
            for (const auto& entry : pid->GetProgramStream().GetStreams())
                recorder.Watch(entry.second);
    transport.Subscribe(&recorder);
    processor->Reset();
    if (unannounced)
        transport.EnableUnannouncedPES();
    pes_test::Feed(*processor, bytes, chunks);
    processor->EndOfStream();
    transport.Unsubscribe(&recorder);
    return out;
}

// The demultiplexed clean streams, once per process.
const Demuxed& CleanRun(const std::string& path)
{
    static std::map<std::string, Demuxed> runs;
    auto found = runs.find(path);
    if (found == runs.end())
        found = runs.emplace(path, Demultiplex(ReadFile(path))).first;
    return found->second;
}

// A DVB subtitle PES payload as ffmpeg copies it: without data_identifier and subtitle_stream_id in front and
// the end_of_PES_data_field_marker behind (ETSI EN 300 743 7.1).
std::vector<BYTE> AsFfmpegCopies(const Delivered& d, const std::string& codec)
{
    if (codec != "dvb_subtitle")
        return d.payload;
    std::vector<BYTE> out;
    for (size_t i = 0; i < d.pes.size(); ++i)
    {
        const size_t from = d.pes[i].payloadAt;
        const size_t to = i + 1 < d.pes.size() ? d.pes[i + 1].payloadAt : d.payload.size();
        if (to - from > 3)
            out.insert(out.end(), d.payload.begin() + static_cast<long>(from + 2),
                       d.payload.begin() + static_cast<long>(to - 1));
    }
    return out;
}

// PIDs that the container does not demultiplex although ffprobe lists them: Blu-ray LPCM (stream_type 0x80) is
// taken only with the HDMV registration in its ES_info loop, and ffmpeg writes that one in the program_info.
bool NotTaken(const std::string& name, const ToolStream& s)
{
    return name == "m2ts_h264_lpcm.m2ts" && s.codec == "pcm_bluray";
}

void ExpectPESAsTheToolsSee(const Demuxed& ours, const ToolFacts& facts, const std::string& name)
{
    for (const ToolStream& s : facts.streams)
    {
        SCOPED_TRACE(name + " " + s.codec);
        auto found = ours.streams.find(s.pid);
        if (NotTaken(name, s))
        {
            EXPECT_EQ(found, ours.streams.end());
            continue;
        }
        ASSERT_NE(found, ours.streams.end()) << "PID " << s.pid;
        const std::vector<PESPacket>& pes = found->second.pes;
        ASSERT_EQ(pes.size(), s.pes.size());
        for (size_t i = 0; i < pes.size(); ++i)
        {
            EXPECT_EQ(pes[i].hasPTS, s.pes[i].hasPTS) << "PES " << i;
            EXPECT_EQ(Mod33(pes[i].pts), s.pes[i].pts) << "PES " << i;
        }
        // tshark misses the last PES packet of a PID when its length is unbounded, and only that.
        ASSERT_GE(s.dissected.size() + 1, pes.size());
        ASSERT_LE(s.dissected.size(), pes.size());
        for (size_t i = 0; i < s.dissected.size(); ++i)
        {
            EXPECT_EQ(pes[i].streamId, s.dissected[i].streamId) << "PES " << i;
            EXPECT_EQ(pes[i].hasPTS, s.dissected[i].hasPTS) << "PES " << i;
            EXPECT_EQ(Mod33(pes[i].pts), s.dissected[i].pts) << "PES " << i;
        }
        // Each gap flags the payload of the packet after it.
        auto drops = facts.drops.find(s.pid);
        EXPECT_EQ(found->second.Flagged(), drops != facts.drops.end() ? drops->second : 0u);
    }
    EXPECT_EQ(ours.gaps, facts.drops) << name;
}

TEST(TSRealStream, PESPacketsAreThoseFfprobeAndTsharkSee)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const std::vector<std::string> names = GeneratedTransportStreams();
    if (names.empty())
        GTEST_SKIP() << "no transport streams generated";
    for (const std::string& name : names)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        ExpectPESAsTheToolsSee(CleanRun(path), FactsOf(path), name);
    }
    // Packets of 204 bytes hold the same PES packets.
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_ac3_eac3_systemb.ts");
    ExpectPESAsTheToolsSee(Demultiplex(ts::With204BytePackets(ReadFile(path))), FactsOf(path),
                           "ts_h264_ac3_eac3_systemb.ts in 204-byte packets");
}

TEST(TSRealStream, PayloadIsWhatFfmpegCopies)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_TOOL_OR_SKIP("tshark");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const std::string& name : GeneratedTransportStreams())
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Demuxed& ours = CleanRun(path);
        for (const ToolStream& s : FactsOf(path).streams)
        {
            SCOPED_TRACE(name + " " + s.codec);
            auto found = ours.streams.find(s.pid);
            if (NotTaken(name, s))
                continue;
            ASSERT_NE(found, ours.streams.end());
            ASSERT_FALSE(s.data.empty());
            const std::vector<BYTE> payload = AsFfmpegCopies(found->second, s.codec);
            ASSERT_EQ(payload.size(), s.data.size());
            EXPECT_TRUE(payload == s.data);
        }
    }
}

TEST(TSRealStream, SameDeliveryInAnyChunking)
{
    for (const char* name : {"ts_mpeg2_mp2_dvbsub.ts", "m2ts_h264_lpcm.m2ts"})
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::vector<BYTE> bytes = ReadFile(path);
        const Demuxed& whole = CleanRun(path);
        for (const auto& plan : pes_test::ChunkPlans())
        {
            if (plan.first == "chunk 1" || plan.first == "chunk 5")
                continue; // byte-sized chunks over a whole file take long and show nothing new
            RunOptions options;
            options.chunks = plan.second;
            const Demuxed chunked = Demultiplex(bytes, options);
            ASSERT_EQ(chunked.streams.size(), whole.streams.size()) << plan.first;
            for (const auto& entry : whole.streams)
            {
                const Delivered& d = chunked.streams.at(entry.first);
                EXPECT_TRUE(d.payload == entry.second.payload) << plan.first << " PID " << entry.first;
                EXPECT_EQ(d.pes.size(), entry.second.pes.size()) << plan.first << " PID " << entry.first;
            }
        }
    }
}

// A transport stream whose packet path hands every payload to the PID streams' own calls.
class WithoutDirectFeed : public SPL_TS::TSTransportStream
{
public:
    SPL_TS::TSPESFeed* GetDirectFeed(SPL_TS::TSStreamPIDBase&) const override { return nullptr; }
};

TEST(TSRealStream, DirectFeedDeliversWhatTheStreamsOwnCallsDo)
{
    for (const char* name : {"ts_h264_aac.ts", "ts_mpeg2_mp2_dvbsub.ts", "m2ts_h264_lpcm.m2ts", "ts_two_programs.ts"})
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const std::vector<BYTE> bytes = ReadFile(path);
        for (const auto& plan : pes_test::ChunkPlans())
        {
            if (plan.first != "whole" && plan.first != "chunk 333" && plan.first != "random 1")
                continue;
            SCOPED_TRACE(plan.first);
            RunOptions options;
            options.chunks = plan.second;
            const Demuxed direct = Demultiplex(bytes, options);
            const Demuxed general = Demultiplex<WithoutDirectFeed>(bytes, options);
            ASSERT_EQ(direct.streams.size(), general.streams.size());
            EXPECT_FALSE(direct.streams.empty());
            EXPECT_EQ(direct.gaps, general.gaps);
            for (const auto& [pid, g] : general.streams)
            {
                SCOPED_TRACE(testing::Message() << "PID " << pid);
                const Delivered& d = direct.streams.at(pid);
                EXPECT_EQ(d.key, g.key);
                EXPECT_TRUE(d.payload == g.payload);
                ASSERT_EQ(d.chunks.size(), g.chunks.size());
                for (size_t i = 0; i < g.chunks.size(); ++i)
                {
                    EXPECT_EQ(d.chunks[i].position, g.chunks[i].position) << i;
                    EXPECT_EQ(d.chunks[i].size, g.chunks[i].size) << i;
                    EXPECT_EQ(d.chunks[i].discontinuity, g.chunks[i].discontinuity) << i;
                }
                ASSERT_EQ(d.pes.size(), g.pes.size());
                for (size_t i = 0; i < g.pes.size(); ++i)
                {
                    EXPECT_EQ(d.pes[i].streamId, g.pes[i].streamId) << i;
                    EXPECT_EQ(d.pes[i].pts, g.pes[i].pts) << i;
                    EXPECT_EQ(d.pes[i].payloadAt, g.pes[i].payloadAt) << i;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Faults injected

// What a fault should leave: per PID, the payload and the counts of gaps announced and of flagged chunks.
struct Expected
{
    std::map<unsigned, std::vector<BYTE>> payload; // PIDs not listed: as in the clean stream
    std::map<unsigned, size_t> gaps;               // PIDs not listed: none
    std::map<unsigned, size_t> flagged;            // PIDs not listed: none; SIZE_MAX: not checked
};

std::vector<BYTE> Without(const std::vector<BYTE>& payload, const Chunk& c)
{
    std::vector<BYTE> out(payload.begin(), payload.begin() + static_cast<long>(c.at));
    out.insert(out.end(), payload.begin() + static_cast<long>(c.at + c.size), payload.end());
    return out;
}

std::vector<BYTE> Doubled(const std::vector<BYTE>& payload, const Chunk& c)
{
    std::vector<BYTE> out(payload.begin(), payload.begin() + static_cast<long>(c.at + c.size));
    out.insert(out.end(), payload.begin() + static_cast<long>(c.at), payload.end());
    return out;
}

struct Fault
{
    const char* name;
    const char* stream;
    unsigned pid;
    // Injects the fault and answers what it should leave.
    std::function<Expected(TSErrorInjection&, const Delivered& clean)> inject;
};

// The chunk of the clean run that packet i of the injection (still unchanged before it) holds.
const Chunk& ChunkOf(const TSErrorInjection& ts, size_t i, const Delivered& clean)
{
    const Chunk* c = clean.ChunkOfPacket(static_cast<LONGLONG>(ts.Offset(i)), ts.PacketSize());
    if (c == nullptr)
        throw std::runtime_error("no chunk from packet " + std::to_string(i));
    return *c;
}

// The n-th packet of the PID (from 0) inside a PES packet: with payload, no unit start, and the PID's next
// packet continues the PES packet with payload too, so that the packet's loss shows in the counters.
size_t Inside(const TSErrorInjection& ts, WORD pid, size_t n)
{
    const std::vector<size_t> packets = ts.PacketsOf(pid);
    for (size_t k = 0; k + 1 < packets.size(); ++k)
    {
        const size_t i = packets[k], next = packets[k + 1];
        if (ts.HasPayload(i) && !ts.UnitStart(i) && ts.HasPayload(next) && !ts.UnitStart(next) && n-- == 0)
            return i;
    }
    throw std::runtime_error("no such packet");
}

// A fault that costs the payload of one packet inside a PES packet of the PID: the next packet of the PID
// comes after a gap and is flagged.
std::function<Expected(TSErrorInjection&, const Delivered&)> LosesPacket(WORD pid, size_t n,
                                                                         void (TSErrorInjection::*fault)(size_t))
{
    return [=](TSErrorInjection& ts, const Delivered& clean)
    {
        const size_t i = Inside(ts, pid, n);
        Expected e;
        e.payload[pid] = Without(clean.payload, ChunkOf(ts, i, clean));
        e.gaps[pid] = 1;
        e.flagged[pid] = 1;
        (ts.*fault)(i);
        return e;
    };
}

const std::vector<Fault>& Faults()
{
    static const std::vector<Fault> faults = {
        {"a lost packet is a gap, flagged on the next packet", "ts_h264_aac.ts", 0x100,
         LosesPacket(0x100, 40, &TSErrorInjection::DropPacket)},
        {"a lost packet in 192-byte packets", "m2ts_h264_lpcm.m2ts", 0x1011,
         LosesPacket(0x1011, 40, &TSErrorInjection::DropPacket)},
        {"a repeated packet is dropped", "ts_mpeg2_mp2.ts", 0x100,
         [](TSErrorInjection& ts, const Delivered&)
         {
             ts.RepeatPacket(Inside(ts, 0x100, 30), 1);
             ts.RepeatPacket(ts.Find(0x101, 3, true), 1);
             return Expected();
         }},
        {"a third packet with the same counter is delivered", "ts_mpeg2_mp2.ts", 0x100,
         [](TSErrorInjection& ts, const Delivered& clean)
         {
             const size_t i = Inside(ts, 0x100, 30);
             Expected e;
             e.payload[0x100] = Doubled(clean.payload, ChunkOf(ts, i, clean));
             e.flagged[0x100] = SIZE_MAX;
             ts.RepeatPacket(i, 2);
             return e;
         }},
        {"a counter jump on PID 0x01FF is a gap", "ts_mpeg2_mp2.ts", 0x100,
         [](TSErrorInjection& ts, const Delivered&)
         {
             ts.AddPackets(0x01FF, 100, {0, 1, 2, 7});
             Expected e;
             e.gaps[0x01FF] = 1;
             return e;
         }},
        // The packet is not looked at, so the next one of its PID comes after a gap.
        {"a packet with transport_error_indicator is dropped", "ts_h264_aac.ts", 0x100,
         LosesPacket(0x100, 60, &TSErrorInjection::SetTransportError)},
        {"scrambled payload is not handed on", "ts_h264_aac.ts", 0x100,
         [](TSErrorInjection& ts, const Delivered& clean)
         {
             std::vector<BYTE> payload = clean.payload;
             // Taken from the back, so the chunks in front keep their places.
             for (size_t n : {22u, 21u, 20u})
             {
                 const size_t i = Inside(ts, 0x100, n);
                 payload = Without(payload, ChunkOf(ts, i, clean));
                 ts.SetScrambling(i, n == 21 ? 3 : 2);
             }
             Expected e;
             e.payload[0x100] = payload;
             return e;
         }},
    };
    return faults;
}

TEST(TSRealStream, InjectedFaults)
{
    for (const Fault& fault : Faults())
    {
        SCOPED_TRACE(fault.name);
        KOLBRIN_STREAM_OR_SKIP(path, fault.stream);
        const Demuxed& clean = CleanRun(path);
        ASSERT_EQ(clean.streams.count(fault.pid), 1u);
        std::vector<BYTE> bytes = ReadFile(path);
        TSErrorInjection ts(bytes, PacketSize(bytes));
        const Expected expected = fault.inject(ts, clean.streams.at(fault.pid));
        const Demuxed faulty = Demultiplex(ts.Bytes());

        ASSERT_EQ(faulty.streams.size(), clean.streams.size());
        for (const auto& entry : clean.streams)
        {
            const unsigned pid = entry.first;
            SCOPED_TRACE("PID " + std::to_string(pid));
            const Delivered& d = faulty.streams.at(pid);
            auto payload = expected.payload.find(pid);
            const std::vector<BYTE>& want = payload != expected.payload.end() ? payload->second : entry.second.payload;
            EXPECT_EQ(d.payload.size(), want.size());
            EXPECT_TRUE(d.payload == want);
            auto flagged = expected.flagged.find(pid);
            const size_t wantFlagged = flagged == expected.flagged.end() ? 0 : flagged->second;
            if (wantFlagged != SIZE_MAX)
            {
                EXPECT_EQ(d.Flagged(), wantFlagged);
            }
        }
        EXPECT_EQ(faulty.gaps, expected.gaps);
    }
}

// The first packet of a PES header that the fault cuts: whole PES packets all the same, and a stream that ffprobe
// reads as the original.
TEST(TSRealStream, PESHeaderSplitOverTwoPacketsArrivesWhole)
{
    struct Cut
    {
        unsigned pid;
        size_t pes; // which PES start of the PID
        int keep;   // bytes of the PES packet left in the first packet; < 0: the header's size less this
    };
    const Cut cuts[] = {{0x100, 3, 4}, {0x100, 5, 9}, {0x100, 7, -1}, {0x101, 4, 6}};
    for (const char* name : {"ts_h264_aac.ts", "m2ts_h264_lpcm.m2ts"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Demuxed& clean = CleanRun(path);
        const std::vector<BYTE> bytes = ReadFile(path);
        for (const Cut& cut : cuts)
        {
            const unsigned pid =
                std::string(name).find("m2ts") != std::string::npos ? (cut.pid == 0x100 ? 0x1011u : 0x1100u) : cut.pid;
            if (clean.streams.count(pid) == 0)
                continue;
            SCOPED_TRACE(std::string(name) + " PID " + std::to_string(pid) + " keep " + std::to_string(cut.keep));
            TSErrorInjection ts(bytes, PacketSize(bytes));
            const size_t i = ts.Find(static_cast<WORD>(pid), cut.pes, true);
            ASSERT_NE(i, TSErrorInjection::npos);
            const BYTE* payload = ts.Packet(i) + ts.PayloadOffset(i);
            const size_t keep = cut.keep > 0 ? static_cast<size_t>(cut.keep) : 9 + payload[8] - 1;
            ASSERT_TRUE(ts.SplitPESHeader(i, keep));
            ASSERT_EQ(ts.PacketCount() * ts.PacketSize(), bytes.size() + ts.PacketSize());

            const Demuxed split = Demultiplex(ts.Bytes());
            EXPECT_TRUE(split.gaps.empty());
            for (const auto& entry : clean.streams)
            {
                const Delivered& d = split.streams.at(entry.first);
                EXPECT_TRUE(d.payload == entry.second.payload) << entry.first;
                ASSERT_EQ(d.pes.size(), entry.second.pes.size()) << entry.first;
                for (size_t k = 0; k < d.pes.size(); ++k)
                {
                    EXPECT_EQ(d.pes[k].pts, entry.second.pes[k].pts);
                    EXPECT_EQ(d.pes[k].streamId, entry.second.pes[k].streamId);
                }
            }
            if (HaveTool("ffprobe") && HaveTool("tshark") && HaveTool("ffmpeg"))
            {
                // ffprobe reads the rewritten stream as the original.
                TempDir dir("ts-split");
                const std::string copy = (dir / "split.ts").string();
                AppendToFile(copy, ts.Bytes());
                std::map<int, std::vector<std::pair<long long, long long>>> theirs, original;
                std::istringstream lines(RunCommand("ffprobe -v quiet -fflags +noparse+nofillin -show_entries "
                                                    "packet=stream_index,pts,size -of csv=p=0 '" +
                                                    copy + "'"));
                std::string line;
                while (std::getline(lines, line))
                {
                    int index = 0;
                    long long pts = 0, size = 0;
                    if (std::sscanf(line.c_str(), "%d,%lld,%lld", &index, &pts, &size) == 3)
                        theirs[index].emplace_back(Mod33(pts), size);
                }
                for (const ToolStream& t : FactsOf(path).streams)
                    for (const ProbedPES& p : t.pes)
                        original[t.index].emplace_back(p.pts, p.size);
                EXPECT_EQ(theirs, original);
            }
        }
    }
}

// With every table gone, PES headers alone make the streams: MPEG video and MPEG audio stream_ids, the video
// detected from its payload, the audio tried as MPEG audio only.
TEST(TSRealStream, WithoutTablesTheVideoAndMPEGAudioStreamsAreFoundFromTheirPES)
{
    struct Case
    {
        const char* stream;
        std::set<unsigned> found;
    };
    const Case cases[] = {
        {"ts_mpeg2_mp2.ts", {0x100, 0x101}},
        {"ts_mpeg4_mp3.ts", {0x100, 0x101}},
        {"ts_h264_aac.ts", {0x100}}, // AAC on stream_id 0xC0 is no MPEG audio
        {"ts_hevc_ac3.ts", {0x100}}, // AC-3 on private_stream_1 starts no stream
        {"ts_two_programs.ts", {0x100, 0x101, 0x102}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stream);
        KOLBRIN_STREAM_OR_SKIP(path, c.stream);
        const std::vector<BYTE> bytes = ReadFile(path);
        TSErrorInjection ts(bytes, PacketSize(bytes));
        ts.RemovePSI();
        ASSERT_LT(ts.Bytes().size(), bytes.size());

        EXPECT_TRUE(Demultiplex(ts.Bytes()).streams.empty());
        RunOptions options;
        options.unannounced = true;
        const Demuxed found = Demultiplex(ts.Bytes(), options);
        // An audio PID that is no MPEG audio gets a stream of no type at the end of detection.
        std::set<unsigned> pids;
        for (const auto& entry : found.streams)
            if (entry.second.typed)
                pids.insert(entry.first);
        EXPECT_EQ(pids, c.found);
        const Demuxed& clean = CleanRun(path);
        for (unsigned pid : c.found)
        {
            const Delivered& d = found.streams.at(pid);
            EXPECT_EQ(d.key, "Prog 0, PID " + std::to_string(pid));
            EXPECT_TRUE(d.payload == clean.streams.at(pid).payload) << pid;
            EXPECT_EQ(d.pes.size(), clean.streams.at(pid).pes.size()) << pid;
        }
    }
}
} // namespace
} // namespace kolbrin_test::ts
