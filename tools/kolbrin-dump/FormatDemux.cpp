// Format "demux": runs the container of the file (MPEG-2 transport stream, MPEG-2 program stream, MPEG-1 system
// stream or PVA) over it, completes detection as the demultiplexer does when its initial parse ends, and prints one
// line per stream the container found, in key order:
//   {"stream": "Prog 0, SID 224", "pid": 0, "stream_id": "0xE0", "sub_id": "0x00", "es_type": 1, "detect": {...}}
// es_type is the decided type; for a private_stream_1 sub-stream it is the sub-stream's own (3 AC-3, 4 DTS,
// 22 LPCM, "subpicture"). detect holds the values of the descriptor of that type.
// A transport stream's packet size is the one the container probe measures; its streams are those the PID
// streams built, by PID (a PID that two programs list once per program, in the order the PMTs came), each named
// by its key: "Prog 1, PID 256", with the PID in "pid" and the stream_id of the PES packet that made it in
// "stream_id".
// With --units the processor is then reset and the file fed again from the start, and each unit that a stream's
// parser delivers is printed, in the order delivered:
//   {"stream": "Prog 0, SID 224", "pos": P, "size": N, "unit": "picture", "au": true, "pts": T}
// "au": true marks a unit that starts an access unit; pts (100-ns units) is on the first such unit that starts
// in a packet with a PTS, and is that packet's PTS.
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DetectFields.h"
#include "Dump.h"
#include "PesRouting.h"
#include "TransportDemux.h"
#include "UnitPrinters.h"
#include "containers/ESType.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSSystemStream.h"

namespace
{
using SPL::StreamKey;

constexpr LONGLONG NO_PTS = -1;

// What detection decided for a stream, kept before the detectors go.
struct StreamFacts
{
    std::string esType; // JSON value
    dump::Fields values;
};

template <class Container> std::map<StreamKey, StreamFacts> CollectFacts(Container& container)
{
    // Asked as completion asks them, so that what is kept is what the streams are built from.
    container.IsDetected(true);
    std::map<StreamKey, StreamFacts> facts;
    for (const auto& entry : container.GetDetectors())
    {
        const SPL::DetectStreams& detector = *entry.second;
        if (detector.GetDecidedType() == SPL::ES_TYPE_PRIVATE_1)
            for (const auto& sub : detector.GetSubStreams())
            {
                dump::Fields type;
                dump::AddSubStreamType(type, *sub.second);
                StreamFacts& f = facts[sub.second->GetKey()];
                f.esType = type.Text().substr(type.Text().find(": ") + 2);
                dump::AddSubStreamValues(f.values, *sub.second);
            }
        if (facts.count(detector.GetStreamKey()) != 0)
            continue;
        StreamFacts& f = facts[detector.GetStreamKey()];
        f.esType = std::to_string(detector.GetDecidedType());
        dump::AddDetectedValues(f.values, detector);
    }
    return facts;
}

// The raw PTS of the packet a carrier publishes in its state 0, or NO_PTS.
LONGLONG PacketPTS(SPL_PS::PSPESStream&, SPL::BaseEvent* event)
{
    const auto& h = *static_cast<SPL::BaseEventParser<SPL_PS::PSPesPacket>*>(event)->GetHeader();
    return h.IsPTSValid() ? static_cast<LONGLONG>(h.GetPTS()) : NO_PTS;
}
LONGLONG PacketPTS(SPL_SS::SSESStream&, SPL::BaseEvent* event)
{
    const auto& h = *static_cast<SPL::BaseEventParser<SPL_SS::SSHdrPacket>*>(event)->GetHeader();
    return h.m_bPTSPresent != 0 ? static_cast<LONGLONG>(h.PTS) : NO_PTS;
}
LONGLONG PacketPTS(SPL_PVA::PVAEStream& carrier, SPL::BaseEvent* event)
{
    // Video packets carry the PTS in their own header, audio packets in the PES header inside.
    const auto& h = *static_cast<SPL::BaseEventParser<SPL_PVA::PVAHdr>*>(event)->GetHeader();
    if (h.stream_id == SPL_PVA::PVAHdr::STREAM_ID_VIDEO)
        return h.PTS_flag != 0 ? static_cast<LONGLONG>(h.PTS) : NO_PTS;
    return carrier.GetPTS() != SPL_PVA::PVAEStream::PTS_UNSET ? carrier.GetPTS() : NO_PTS;
}

// One stream's unit lines: the carrier tells where each packet starts and its PTS, the printer of its parser
// hands over the units, and each unit line goes out in the stream's lane.
template <class Carrier> class StreamUnits : public SPL::BaseNotify, public dump::UnitSink
{
public:
    StreamUnits(dump::Output& out, int lane) : m_Out(out), m_nLane(lane) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* carrier = dynamic_cast<Carrier*>(source);
        if (carrier == nullptr || carrier->GetStateValue() != 0)
            return;
        SPL::BaseEvent* event = carrier->GetEvent();
        m_Packets.push_back(Packet{event->m_llPosition, PacketPTS(*carrier, event)});
    }

    void OnUnit(long long position, const dump::Fields& line, bool accessUnit) override
    {
        dump::Fields f;
        f.Str("unit", dump::UnitKind(line));
        if (accessUnit)
        {
            f.Bool("au", true);
            // Units come in the order of their positions: a packet followed by one that starts at or before
            // this unit holds no unit to come.
            while (m_Packets.size() > 1 && m_Packets[1].position <= position)
                m_Packets.pop_front();
            if (!m_Packets.empty() && m_Packets.front().position <= position && m_Packets.front().pts != NO_PTS)
            {
                f.Int("pts", SPL::PTSToReferenceTime(m_Packets.front().pts));
                m_Packets.front().pts = NO_PTS;
            }
        }
        m_Out.Unit(position, f, m_nLane);
    }

private:
    struct Packet
    {
        LONGLONG position;
        LONGLONG pts; // NO_PTS once given to a unit
    };
    dump::Output& m_Out;
    int m_nLane;
    std::deque<Packet> m_Packets;
};

// One line per stream of the map, with what detection decided for its key.
template <class Carrier>
void PrintStreams(const std::map<StreamKey, Carrier*>& streams, const std::map<StreamKey, StreamFacts>& facts,
                  dump::Output& out)
{
    for (const auto& entry : streams)
    {
        const StreamKey& key = entry.first;
        dump::Fields f;
        f.Str("stream", dump::KeyText(key))
            .Int("pid", key.m_dwPID)
            .Hex("stream_id", key.m_bStreamId)
            .Hex("sub_id", key.m_bSubStreamId);
        auto found = facts.find(key);
        f.Raw("es_type", found != facts.end() ? found->second.esType : "0");
        f.Obj("detect", found != facts.end() ? found->second.values : dump::Fields());
        out.Line(f);
    }
}

// The unit lines of every stream that has a parser, each stream in a lane of its own.
template <class Carrier> class UnitLanes
{
public:
    explicit UnitLanes(dump::Output& out) : m_Out(out) {}

    void Add(const std::map<StreamKey, Carrier*>& streams)
    {
        for (const auto& entry : streams)
        {
            const int lane = static_cast<int>(m_Lanes.size());
            auto units = std::make_unique<StreamUnits<Carrier>>(m_Out, lane);
            auto printer = dump::MakeUnitPrinter(entry.second->GetESStream(), m_Out, lane, units.get());
            if (printer == nullptr)
                continue;
            m_Out.SetLanePrefix(lane, dump::Fields().Str("stream", dump::KeyText(entry.first)));
            entry.second->Subscribe(units.get());
            m_Lanes.push_back(std::move(units));
            m_Printers.push_back(std::move(printer));
        }
    }

private:
    dump::Output& m_Out;
    std::vector<std::unique_ptr<StreamUnits<Carrier>>> m_Lanes;
    std::vector<std::unique_ptr<SPL::BaseNotify>> m_Printers;
};

template <class Parser, class Consumer, class Container>
int RunDemux(const dump::Options& options, const dump::FileBytes& file, dump::Output& out)
{
    using Carrier = typename Container::CarrierType;
    auto processor = std::make_unique<SPL::ParserProcessor<Parser, Consumer, Container>>();
    Container& container = processor->GetStream();
    dump::FeedPlain(*processor, file, options);
    const std::map<StreamKey, StreamFacts> facts = CollectFacts(container);
    container.CompleteDetection();
    PrintStreams(container.GetStreams(), facts, out);
    if (!options.Has("units"))
        return 0;

    UnitLanes<Carrier> lanes(out);
    lanes.Add(container.GetStreams());
    processor->Reset();
    dump::FeedPlain(*processor, file, options);
    processor->EndOfStream();
    return 0;
}

int RunTransportDemux(const dump::Options& options, const dump::FileBytes& file, dump::Output& out,
                      BYTE packetSize)
{
    dump::TransportDemux<> demux(packetSize);
    std::map<const SPL_TS::TSStreamPID*, std::map<StreamKey, StreamFacts>> facts;
    demux.Detect(options, file,
                 [&](SPL_TS::TSStreamPID& pid)
                 {
                     // Asked as the transport stream's completion asks them.
                     pid.IsDetected(true);
                     facts[&pid] = CollectFacts(pid.GetProgramStream());
                 });
    const std::vector<SPL_TS::TSStreamPID*> pids = demux.PIDStreams();
    for (SPL_TS::TSStreamPID* pid : pids)
        PrintStreams(pid->GetProgramStream().GetStreams(), facts[pid], out);
    if (!options.Has("units"))
        return 0;

    UnitLanes<SPL_PS::PSPESStream> lanes(out);
    for (SPL_TS::TSStreamPID* pid : pids)
        lanes.Add(pid->GetProgramStream().GetStreams());
    demux.Feed(options, file);
    return 0;
}

// A PVA file starts with a packet whose successor, when the file holds it, starts with the sync word too.
bool IsPVAFile(const dump::FileBytes& file)
{
    SPL_PVA::PVAHdr h;
    const UINT32 size = file.size() < 16 ? static_cast<UINT32>(file.size()) : 16;
    if (size < SPL_PVA::PVAHdr::FIXED_SIZE || !h.Read(file.data(), size))
        return false;
    const std::size_t next = h.GetTotalSize();
    return next + 2 > file.size() || SPL_PVA::PVAHdr::IsSync(file.data() + next);
}

enum class ContainerKind
{
    Transport,
    ProgramStream,
    SystemStream,
    PVA,
};

// The one place the container of a file is chosen; a transport stream's packet size comes with it.
ContainerKind ChooseContainer(const dump::FileBytes& file, BYTE* packetSize)
{
    if (dump::IsTransportStream(file, packetSize))
        return ContainerKind::Transport;
    if (IsPVAFile(file))
        return ContainerKind::PVA;
    if (dump::IsMPEG1SystemStream(file))
        return ContainerKind::SystemStream;
    return ContainerKind::ProgramStream;
}

class DemuxFormat : public dump::Format
{
public:
    const char* Name() const override { return "demux"; }
    const char* Help() const override { return "the streams a container finds, and with --units their units"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        if (dump::RefuseInPlace(options))
            return 2;
        BYTE packetSize = 0;
        switch (ChooseContainer(file, &packetSize))
        {
        case ContainerKind::Transport:
            return RunTransportDemux(options, file, out, packetSize);
        case ContainerKind::PVA:
            return RunDemux<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>(options, file, out);
        case ContainerKind::SystemStream:
            return RunDemux<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>(options,
                                                                                                             file, out);
        case ContainerKind::ProgramStream:
        default:
            return RunDemux<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                            SPL_PS::PSProgramStream>(options, file, out);
        }
    }
};
KOLBRIN_DUMP_FORMAT(DemuxFormat);
} // namespace
