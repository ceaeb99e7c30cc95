// Format "demux": the streams the demultiplexer's core finds in a container (MPEG-2 transport stream, MPEG-2
// program stream, MPEG-1 system stream or PVA) when it connects the file, one line per stream its detectors
// offer, in key order:
//   {"stream": "Prog 0, SID 224", "pid": 0, "stream_id": "0xE0", "sub_id": "0x00", "es_type": 1, "detect": {...}}
// es_type is the type the detector decided; for a private_stream_1 sub-stream it is the sub-stream's own (3 AC-3,
// 4 DTS, 22 LPCM, "subpicture"). detect holds the values of the descriptor of that type. Sub-pictures are shown
// too; a stream the core makes no stream of (private_stream_2) has no line.
// A transport stream's streams are those of its PID streams, by PID (a PID that two programs list once per
// program, in the order the PMTs came), each named by its key: "Prog 1, PID 256", with the PID in "pid" and the
// stream_id of the PID's first PES packet in "stream_id" (and, for private_stream_1, its first payload byte in
// "sub_id").
// With --units a scan parser tree of the container, seeded with the streams found, is fed the file from its
// start, and each unit that a stream's parser delivers is printed, in the order delivered:
//   {"stream": "Prog 0, SID 224", "pos": P, "size": N, "unit": "picture", "au": true, "pts": T}
// "au": true marks a unit that starts an access unit; pts (100-ns units) is on the first such unit that starts
// in a packet with a PTS, and is that packet's PTS. A file without a container prints nothing.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreDetection.h"
#include "DetectFields.h"
#include "Dump.h"
#include "PesRouting.h"
#include "TransportDemux.h"
#include "UnitPrinters.h"
#include "containers/ESType.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSSystemStream.h"
#include "core/DemuxerSettings.h"
#include "core/ScanProcessors.h"

namespace
{
using SPL::StreamKey;

constexpr LONGLONG NO_PTS = -1;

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

// What a stream's line shows of what its detector decided.
struct StreamLine
{
    StreamKey key;
    // Those of the key, or of the stream's first PES packet.
    BYTE streamId;
    BYTE subId;
    std::string esType; // JSON value
    dump::Fields values;

    dump::Fields Line() const
    {
        dump::Fields f;
        f.Str("stream", dump::KeyText(key)).Int("pid", key.m_dwPID).Hex("stream_id", streamId).Hex("sub_id", subId);
        f.Raw("es_type", esType).Obj("detect", values);
        return f;
    }
};

// The line of an offer, from the detector that decided it; false for a stream made without one.
bool LineOf(const dump::CoreOffer& o, StreamLine& line)
{
    if (o.detector == nullptr)
        return false;
    line.key = o.key;
    line.streamId = o.key.m_bStreamId;
    line.subId = o.key.m_bSubStreamId;
    if (o.subStream != nullptr)
    {
        dump::Fields type;
        dump::AddSubStreamType(type, *o.subStream);
        line.esType = type.Text().substr(type.Text().find(": ") + 2);
        dump::AddSubStreamValues(line.values, *o.subStream);
    }
    else
    {
        line.esType = std::to_string(o.detector->GetDecidedType());
        dump::AddDetectedValues(line.values, *o.detector);
    }
    return true;
}

// The key of the first PES packet of each carrier it watches, as a program stream keys its packets.
class FirstPacketKey : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* carrier = dynamic_cast<SPL_PS::PSPESStream*>(source);
        if (carrier == nullptr || carrier->GetStateValue() != 0)
            return;
        const auto* event = static_cast<SPL::BaseEventParser<SPL_PS::PSPesPacket>*>(carrier->GetEvent());
        m_Keys.emplace(carrier, dump::PacketKey(*event->GetHeader()));
    }
    // Null when the carrier met no packet.
    const StreamKey* Of(const SPL_PS::PSPESStream* carrier) const
    {
        const auto found = m_Keys.find(carrier);
        return found != m_Keys.end() ? &found->second : nullptr;
    }

private:
    std::map<const SPL_PS::PSPESStream*, StreamKey> m_Keys;
};

// A transport stream's key leaves out the stream_id (and for private_stream_1 the first payload byte) of the PES
// packets its stream carries: a scan tree fed the file tells them.
void TakePacketIds(dump::CoreDetection& detection, const dump::Options& options, const dump::FileBytes& file,
                   std::vector<StreamLine>& lines)
{
    auto scan = detection.CreateScanParser();
    auto* ts = dynamic_cast<DMX::ScanProcessorTS*>(scan.get());
    if (ts == nullptr)
        return;
    FirstPacketKey ids;
    std::vector<std::pair<StreamKey, SPL_PS::PSPESStream*>> carriers;
    for (SPL_TS::TSStreamPID* pid : dump::PIDStreams(ts->GetStream()))
        for (const auto& entry : pid->GetProgramStream().GetStreams())
        {
            carriers.emplace_back(entry.first, entry.second);
            entry.second->Subscribe(&ids);
        }
    dump::FeedPlain(*scan, file, options);
    for (StreamLine& line : lines)
        for (const auto& [key, carrier] : carriers)
            if (const StreamKey* first = ids.Of(carrier);
                first != nullptr && key == line.key && key.m_dwProgram == line.key.m_dwProgram)
            {
                line.streamId = first->m_bStreamId;
                line.subId = first->m_bSubStreamId;
                break;
            }
    for (const auto& entry : carriers)
        entry.second->Unsubscribe(&ids);
}

// The unit lines of the streams of a scan tree: each stream with a parser in a lane of its own, the file fed
// from its start.
int RunUnits(dump::CoreDetection& detection, const dump::Options& options, const dump::FileBytes& file,
             dump::Output& out)
{
    auto scan = detection.CreateScanParser();
    if (scan == nullptr)
        return 0;
    UnitLanes<SPL_PS::PSPESStream> pes(out);
    UnitLanes<SPL_SS::SSESStream> ss(out);
    UnitLanes<SPL_PVA::PVAEStream> pva(out);
    if (auto* tsScan = dynamic_cast<DMX::ScanProcessorTS*>(scan.get()))
        for (SPL_TS::TSStreamPID* pid : dump::PIDStreams(tsScan->GetStream()))
            pes.Add(pid->GetProgramStream().GetStreams());
    else if (auto* psScan = dynamic_cast<DMX::ScanProcessorPS*>(scan.get()))
        pes.Add(psScan->GetStream().GetStreams());
    else if (auto* ssScan = dynamic_cast<DMX::ScanProcessorSS*>(scan.get()))
        ss.Add(ssScan->GetStream().GetStreams());
    else if (auto* pvaScan = dynamic_cast<DMX::ScanProcessorPVA*>(scan.get()))
        pva.Add(pvaScan->GetStream().GetStreams());
    dump::FeedPlain(*scan, file, options);
    scan->EndOfStream();
    return 0;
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
        dump::CoreDetection detection;
        std::vector<StreamLine> lines;
        const HRESULT hr = detection.Run(options.file, false,
                                         [&](const dump::CoreOffer& o)
                                         {
                                             StreamLine line;
                                             if (LineOf(o, line))
                                                 lines.push_back(std::move(line));
                                         });
        if (FAILED(hr) || !dump::IsContainerType(detection.GetTypeCode()))
            return 0;
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
        if (detection.GetTypeCode() == DMX::E_STREAM_TYPE_TRANSPORT)
            TakePacketIds(detection, options, file, lines);
        for (const StreamLine& line : lines)
            out.Line(line.Line());
        if (!options.Has("units"))
            return 0;
        return RunUnits(detection, options, file, out);
    }
};
KOLBRIN_DUMP_FORMAT(DemuxFormat);
} // namespace
