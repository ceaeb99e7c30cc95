// Format "detect": the elementary-stream type detection of one stream of a program stream, an MPEG-1 system
// stream or a transport stream, and the units of the stream that detection builds.
//   kolbrin-dump detect FILE --stream-id 0xE0 [--sub-id 0x80] [--hint N] [--units]
//   kolbrin-dump detect FILE --pid P [--hint N] [--units]
// The stream's PES payloads go through their carrier to a stream detector made at the stream's first packet
// with the hint the container would choose (or N); it is asked after every packet whether it has decided, and
// at the end of the file detection is completed. Then one line:
//   {"detect": {"stream": "Prog 0, SID 224", "requested": 26, "es_type": 1, ...the descriptor's values}}
// private_stream_1 (decided 8) lists its sub-streams in "sub_streams", each with its own "es_type" (3 AC-3,
// 4 DTS, 22 LPCM, "subpicture", 0 undecided); with --sub-id the line describes that sub-stream alone.
// In a transport stream the stream is the PES layer of the PID, as the demultiplexer's core decides it when it
// connects the file: the line is that of the core's detector that offered the PID's stream (its hint is the one
// the PES level takes from the stream_id, the stream_type and the PMT level's code). With --hint N, which the core
// never asks for, the library's transport stream container runs instead (the packet size measured by the
// container probe), N replacing the PMT level's code. The stream is named by its key ("Prog 1, PID 256"); a PID
// that gets no stream prints "stream": "" and es_type 0 (with a hint: a PID that gets no PID stream, or whose PES
// layer met no packet).
// With --units the processor is then reset and the file fed again from the start, as the demultiplexer does
// after its initial parse (for --pid without a hint: a scan parser tree seeded with the streams the core found),
// and every unit that the parser of the stream built (of the sub-stream, with --sub-id) delivers is printed in the line
// format of that format's own dump, "au": true marking the units that start an access unit.
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "CoreDetection.h"
#include "DetectFields.h"
#include "Dump.h"
#include "PesRouting.h"
#include "TransportDemux.h"
#include "UnitPrinters.h"
#include "containers/templates/CommonStreamDetector.h"
#include "core/DemuxerSettings.h"
#include "core/ScanProcessors.h"

namespace
{
using SPL::DetectPrivatePS;
using SPL::DetectStreams;

// One sub-stream of private_stream_1: its own type and its descriptor's values.
dump::Fields SubStreamFields(const DetectPrivatePS& sub)
{
    dump::Fields f;
    f.Str("stream", dump::KeyText(sub.GetKey())).Hex("sub_id", sub.GetKey().m_bSubStreamId);
    dump::AddSubStreamType(f, sub);
    dump::AddSubStreamValues(f, sub);
    return f;
}

// Stands in for the container: the packets of the chosen stream_id go to one stream detector while detection
// runs, then to the streams it built, by key; every other packet goes to a carrier that only steps over it.
template <class Carrier> class DetectContainer : public SPL::BaseEventConsumer
{
public:
    using Detector = SPL::CommonStreamDetector<DetectContainer, Carrier>;

    DetectContainer() = default;
    DetectContainer(const DetectContainer&) = delete;
    DetectContainer& operator=(const DetectContainer&) = delete;
    ~DetectContainer() override
    {
        delete m_pDetector;
        for (auto& entry : m_Streams)
            delete entry.second;
    }

    // makeDetector: whether the container makes a detector for the stream_id at all.
    void Configure(BYTE streamId, UINT32 hint, bool makeDetector)
    {
        m_bStreamId = streamId;
        m_dwHint = hint;
        m_bDetecting = makeDetector;
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* packet = dynamic_cast<typename Carrier::PacketEvent*>(event);
        if (packet == nullptr)
        {
            // Without a skip the processor counts a header as processed only up to its start.
            info->skip = 1;
            return true;
        }
        const SPL::StreamKey key = dump::PacketKey(*packet->GetHeader());
        if (m_bDetecting && key.m_bStreamId == m_bStreamId)
        {
            if (m_pDetector == nullptr)
                m_pDetector = new Detector(key, this, m_dwHint);
            const bool answer = m_pDetector->OnEvent(event, info);
            // The container asks after every packet whether the stream is decided.
            m_pDetector->Detect(false);
            return answer;
        }
        auto found = m_Streams.find(key);
        return (found != m_Streams.end() ? found->second : &m_Skipper)->OnEvent(event, info);
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override
    {
        m_Skipper.Reset();
        for (auto& entry : m_Streams)
            entry.second->Reset();
    }
    void EndOfStream()
    {
        for (auto& entry : m_Streams)
            entry.second->EndOfStream();
    }

    // The detector builds the streams of the decided type; from now on packets go to them.
    void CompleteDetection()
    {
        m_bDetecting = false;
        if (m_pDetector != nullptr)
            m_pDetector->CreateStream();
    }
    void OnStreamDetected(Carrier* stream)
    {
        Carrier*& entry = m_Streams[stream->GetKey()];
        delete entry;
        entry = stream;
    }

    const Detector* GetDetector() const { return m_pDetector; }
    const std::map<SPL::StreamKey, Carrier*>& GetStreams() const { return m_Streams; }

private:
    BYTE m_bStreamId = 0;
    UINT32 m_dwHint = SPL::ES_TYPE_NONE;
    bool m_bDetecting = true;
    Detector* m_pDetector = nullptr;
    std::map<SPL::StreamKey, Carrier*> m_Streams;
    Carrier m_Skipper{SPL::StreamKey(), nullptr};
};

// The line of a detector (null: none was made) or, with --sub-id, of its sub-stream.
dump::Fields DetectLine(const DetectStreams* detector, long long subId, UINT32 hint)
{
    dump::Fields f;
    if (detector == nullptr)
        f.Str("stream", "").Int("requested", hint).Int("es_type", SPL::ES_TYPE_NONE);
    else if (detector->GetDecidedType() == SPL::ES_TYPE_PRIVATE_1 && subId >= 0)
    {
        auto found = detector->GetSubStreams().find(static_cast<BYTE>(subId));
        if (found != detector->GetSubStreams().end())
            f = SubStreamFields(*found->second);
        else
        {
            SPL::StreamKey key = detector->GetStreamKey();
            key.m_bSubStreamId = static_cast<BYTE>(subId);
            f.Str("stream", dump::KeyText(key))
                .Hex("sub_id", static_cast<unsigned long long>(subId))
                .Int("es_type", SPL::ES_TYPE_NONE);
        }
    }
    else
    {
        f.Str("stream", dump::KeyText(detector->GetStreamKey()))
            .Int("requested", detector->GetRequestedType())
            .Int("es_type", detector->GetDecidedType());
        dump::AddDetectedValues(f, *detector);
        if (detector->GetDecidedType() == SPL::ES_TYPE_PRIVATE_1)
        {
            std::vector<dump::Fields> subs;
            for (const auto& entry : detector->GetSubStreams())
                subs.push_back(SubStreamFields(*entry.second));
            f.Arr("sub_streams", subs);
        }
    }
    return f;
}

template <class Consumer, class Carrier>
int RunDetect(const dump::Options& options, const dump::FileBytes& file, dump::Output& out, BYTE streamId,
              long long subId, UINT32 hint, bool makeDetector)
{
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, Consumer, DetectContainer<Carrier>> processor;
    DetectContainer<Carrier>& container = processor.GetStream();
    container.Configure(streamId, hint, makeDetector);
    dump::FeedPlain(processor, file, options);
    container.CompleteDetection();

    const dump::Fields f = DetectLine(container.GetDetector(), subId, hint);
    out.Line(dump::Fields().Obj("detect", f));
    if (!options.Has("units"))
        return 0;

    std::vector<std::unique_ptr<SPL::BaseNotify>> printers;
    int lane = 0;
    for (const auto& entry : container.GetStreams())
    {
        const SPL::StreamKey& key = entry.first;
        if (key.m_bStreamId != streamId || (subId >= 0 && key.m_bSubStreamId != subId))
            continue;
        if (auto printer = dump::MakeUnitPrinter(entry.second->GetESStream(), out, lane++))
            printers.push_back(std::move(printer));
    }
    processor.Reset();
    dump::FeedPlain(processor, file, options);
    processor.EndOfStream();
    return 0;
}

int NeedsTransportStream()
{
    std::fprintf(stderr, "kolbrin-dump: detect --pid P (0 to 0x1FFF) needs a transport stream\n");
    return 2;
}

// The transport stream container as the demultiplexer runs it, but after every packet of the chosen PID its PID
// stream is asked whether it has decided, and a hint replaces the code the PMT level chooses for the PID.
class DetectTransport : public SPL_TS::TSTransportStream
{
public:
    void Configure(WORD pid, long long hint)
    {
        m_wPID = pid;
        m_llHint = hint;
    }

    bool OnTSPacketHdr(SPL::BaseEventParser<SPL_TS::TSPacketHdr>* event, SPL::SkipInfo* info) override
    {
        const bool answer = TSTransportStream::OnTSPacketHdr(event, info);
        if (event->GetHeader()->PID() == m_wPID)
        {
            GetPIDStreams(m_wPID, m_Streams);
            for (SPL_TS::TSStreamPIDBase* stream : m_Streams)
                stream->IsDetected(false);
        }
        return answer;
    }
    SPL_TS::TSStreamPIDBase* CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType) override
    {
        if (PID == m_wPID && m_llHint >= 0)
            esType = static_cast<UINT32>(m_llHint);
        return TSTransportStream::CreateStream(PID, program_number, stream_type, esType);
    }

private:
    WORD m_wPID = 0;
    long long m_llHint = -1;
    std::vector<SPL_TS::TSStreamPIDBase*> m_Streams;
};

// The printers of the streams of the first PID stream of the PID, subscribed to them.
std::vector<std::unique_ptr<SPL::BaseNotify>> PIDPrinters(SPL_TS::TSTransportStream& ts, WORD pid, dump::Output& out)
{
    std::vector<std::unique_ptr<SPL::BaseNotify>> printers;
    int lane = 0;
    for (SPL_TS::TSStreamPID* stream : dump::PIDStreams(ts))
    {
        if (stream->GetPID() != pid)
            continue;
        for (const auto& entry : stream->GetProgramStream().GetStreams())
            if (auto printer = dump::MakeUnitPrinter(entry.second->GetESStream(), out, lane++))
                printers.push_back(std::move(printer));
        break;
    }
    return printers;
}

// The PID as the core decides it when it connects the file: the line of the detector that offered the PID's
// stream (that of the first PMT that listed it), and the units from a scan tree fed from the file's start.
// Exit 2 when the core does not take the file as a transport stream.
int RunDetectCore(const dump::Options& options, const dump::FileBytes& file, dump::Output& out, WORD pid)
{
    dump::CoreDetection detection;
    dump::Fields f = DetectLine(nullptr, -1, SPL::ES_TYPE_NONE);
    bool described = false;
    const HRESULT hr =
        detection.Run(options.file, false,
                      [&](const dump::CoreOffer& o)
                      {
                          if (described || o.detector == nullptr || !o.key.IsPIDKey() || o.key.m_dwPID != pid)
                              return;
                          described = true;
                          f = DetectLine(o.detector, -1, SPL::ES_TYPE_NONE);
                      });
    if (FAILED(hr) || detection.GetTypeCode() != DMX::E_STREAM_TYPE_TRANSPORT)
        return NeedsTransportStream();
    out.Line(dump::Fields().Obj("detect", f));
    if (!options.Has("units") || !described)
        return 0;
    auto scan = detection.CreateScanParser();
    auto* ts = dynamic_cast<DMX::ScanProcessorTS*>(scan.get());
    if (ts == nullptr)
        return 0;
    const auto printers = PIDPrinters(ts->GetStream(), pid, out);
    dump::FeedPlain(*scan, file, options);
    scan->EndOfStream();
    return 0;
}

// A hint for the PID, which the core never asks for: the library's transport stream container over the file,
// with the hint in place of the PMT level's code, detection completed at the end; then the file again from the
// start for the units.
int RunDetectHint(const dump::Options& options, const dump::FileBytes& file, dump::Output& out, WORD pid,
                  long long hint)
{
    BYTE packetSize = 0;
    if (!dump::IsTransportStream(file, &packetSize))
        return NeedsTransportStream();
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, DetectTransport>
        processor;
    processor.GetConsumer().SetPacketSize(packetSize);
    DetectTransport& ts = processor.GetStream();
    ts.Configure(pid, hint);
    dump::FeedPlain(processor, file, options);
    dump::Fields f = DetectLine(nullptr, -1, static_cast<UINT32>(hint));
    // The first PID stream of the PID (that of the first PMT that listed it) is the one described.
    for (SPL_TS::TSStreamPID* stream : dump::PIDStreams(ts))
    {
        if (stream->GetPID() != pid)
            continue;
        const auto& detectors = stream->GetProgramStream().GetDetectors();
        if (!detectors.empty())
            f = DetectLine(detectors.begin()->second, -1, SPL::ES_TYPE_NONE);
        break;
    }
    ts.CompleteDetection();
    out.Line(dump::Fields().Obj("detect", f));
    if (!options.Has("units"))
        return 0;
    const auto printers = PIDPrinters(ts, pid, out);
    processor.Reset();
    dump::FeedPlain(processor, file, options);
    processor.EndOfStream();
    return 0;
}

class DetectFormat : public dump::Format
{
public:
    const char* Name() const override { return "detect"; }
    const char* Help() const override
    {
        return "type detection of one stream: --stream-id ID [--sub-id ID] or --pid P, [--hint N] [--units]";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        if (dump::RefuseInPlace(options))
            return 2;
        const long long streamId = options.Number("stream-id", -1);
        const long long subId = options.Number("sub-id", -1);
        const long long hint = options.Number("hint", -1);
        const long long pid = options.Number("pid", -1);
        if (pid >= 0)
        {
            if (pid > 0x1FFF || streamId >= 0 || subId >= 0 || hint > 0xFFFFFFFFll)
                return NeedsTransportStream();
            if (hint >= 0)
                return RunDetectHint(options, file, out, static_cast<WORD>(pid), hint);
            return RunDetectCore(options, file, out, static_cast<WORD>(pid));
        }
        if (streamId < 0xBC || streamId > 0xFE || subId > 0xFF || hint > 0xFFFFFFFFll)
        {
            std::fprintf(stderr, "kolbrin-dump: detect needs --stream-id ID (0xBC to 0xFE)\n");
            return 2;
        }
        const BYTE id = static_cast<BYTE>(streamId);
        const bool mpeg1 = dump::IsMPEG1SystemStream(file);
        const UINT32 requested = hint >= 0 ? static_cast<UINT32>(hint) : SPL::StreamIdESType(id, mpeg1);
        // An MPEG-1 system stream makes detectors for audio and video stream_ids only.
        if (mpeg1)
            return RunDetect<SPL_SS::SSParserConsumer, SPL_SS::SSESStream>(options, file, out, id, subId, requested,
                                                                           hint >= 0 || requested != 0);
        return RunDetect<SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSPESStream>(options, file, out, id, subId,
                                                                                     requested, true);
    }
};
KOLBRIN_DUMP_FORMAT(DetectFormat);
} // namespace
