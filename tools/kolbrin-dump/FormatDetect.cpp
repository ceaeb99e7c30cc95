// Format "detect": the elementary-stream type detection of one stream of a program stream or an MPEG-1 system
// stream, and the units of the stream that detection builds.
//   kolbrin-dump detect FILE --stream-id 0xE0 [--sub-id 0x80] [--hint N] [--units]
// The stream's PES payloads go through their carrier to a stream detector made at the stream's first packet
// with the hint the container would choose (or N); it is asked after every packet whether it has decided, and
// at the end of the file detection is completed. Then one line:
//   {"detect": {"stream": "Prog 0, SID 224", "requested": 26, "es_type": 1, ...the descriptor's values}}
// private_stream_1 (decided 8) lists its sub-streams in "sub_streams", each with its own "es_type" (3 AC-3,
// 4 DTS, 22 LPCM, "subpicture", 0 undecided); with --sub-id the line describes that sub-stream alone.
// With --units the processor is then reset and the file fed again from the start, as the demultiplexer does
// after its initial parse, and every unit that the parser of the stream built (of the sub-stream, with
// --sub-id) delivers is printed in the line format of that format's own dump, "au": true marking the units
// that start an access unit.
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BareStream.h"
#include "Dump.h"
#include "PesRouting.h"
#include "UnitPrinters.h"
#include "containers/templates/CommonStreamDetector.h"

namespace
{
using SPL::DetectPrivatePS;
using SPL::DetectStreams;

std::string KeyText(const SPL::StreamKey& key)
{
    char text[SPL::STREAM_KEY_TEXT_SIZE];
    return key.ToString(text);
}

// The hint each container gives a new stream_id.
UINT32 ContainerHint(BYTE streamId, bool mpeg1)
{
    if (SPL::IsMPEGVideoStreamId(streamId))
        return SPL::ES_TYPE_VIDEO_DETECT;
    if (SPL::IsMPEGAudioStreamId(streamId))
        return SPL::ES_TYPE_AUDIO_DETECT;
    if (mpeg1)
        return SPL::ES_TYPE_NONE;
    switch (streamId)
    {
    case SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_1:
        return SPL::ES_TYPE_PRIVATE_1;
    case SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_2:
        return SPL::ES_TYPE_PRIVATE_2;
    case SPL_PS::PSPesPacket::STREAM_ID_PADDING:
        return SPL::ES_TYPE_PADDING;
    default:
        return SPL::ES_TYPE_NONE;
    }
}

void AddAudio(dump::Fields& f, long long rate, long long channels)
{
    f.Int("sample_rate", rate).Int("channels", channels);
}

void AddLPCM(dump::Fields& f, const SPL_LPCM::LPCMStreamDescriptor& d, bool hdmv)
{
    if (hdmv)
        f.Int("sample_rate", d.m_HDMVHdr.m_dwSamplingRate)
            .Int("channels", d.m_HDMVHdr.m_bChannels)
            .Int("bits", d.m_HDMVHdr.m_bBitsPerSample);
    else
        f.Int("sample_rate", d.m_Hdr.m_dwSamplingRate)
            .Int("channels", d.m_Hdr.m_bChannels)
            .Int("bits", d.m_Hdr.m_dwBitsPerSample);
}

void AddAC3(dump::Fields& f, const SPL_AC3::AC3StreamDescriptor& d)
{
    AddAudio(f, d.GetHeader().GetSamplingRate(), d.GetHeader().GetChannels());
    f.Int("bsid", d.GetHeader().bsid).Int("stream_kind", d.GetStreamKind());
}

void AddDTS(dump::Fields& f, const SPL_DTS::DTSStreamDescriptor& d)
{
    AddAudio(f, d.GetHeader().GetSamplingRate(), d.GetHeader().GetChannels());
    f.Bool("dts_hd", d.IsDTSHD());
}

// The values of the descriptor of the decided type.
void AddDescriptor(dump::Fields& f, const DetectStreams& d)
{
    switch (d.GetDecidedType())
    {
    case SPL::ES_TYPE_MPEG_VIDEO:
        return dump::AddMpvDetect(f, d.m_VES);
    case SPL::ES_TYPE_MPEG_AUDIO:
        AddAudio(f, d.m_AES.GetHeader().GetSamplingRate(), dump::MpaChannels(d.m_AES.GetHeader()));
        f.Int("layer", d.m_AES.GetHeader().layer).Int("bitrate", d.m_AES.GetHeader().GetBitrate());
        return;
    case SPL::ES_TYPE_AC3:
        return AddAC3(f, d.m_AC3);
    case SPL::ES_TYPE_DTS:
    case SPL::ES_TYPE_DTS_86:
        return AddDTS(f, d.m_DTS);
    case SPL::ES_TYPE_AAC_ADTS:
    case SPL::ES_TYPE_AAC_LATM:
        AddAudio(f, d.m_AAC.m_Hdr.m_dwSamplingRate, d.m_AAC.m_Hdr.m_bChannels);
        f.Bool("latm", d.m_AAC.IsLATM()).Int("config_size", d.m_AAC.GetDataSize());
        return;
    case SPL::ES_TYPE_MPEG4_VISUAL:
        return dump::AddMpeg4vDetect(f, d.m_MPEG4);
    case SPL::ES_TYPE_H264:
        return dump::AddH264Detect(f, d.m_H264);
    case SPL::ES_TYPE_VC1:
        return dump::AddVc1Detect(f, d.m_VC1);
    case SPL::ES_TYPE_HEVC:
        // A stream detected from its slices alone has no parameter sets to show.
        if (d.m_HEVC.IsDetected())
            dump::AddHevcDetect(f, d.m_HEVC);
        return;
    case SPL::ES_TYPE_AES3:
        f.Int("channels", d.m_AES3.m_Hdr.m_bChannels).Int("bits", d.m_AES3.m_Hdr.m_bBitsPerSample);
        return;
    case SPL::ES_TYPE_LPCM_HDMV:
    case SPL::ES_TYPE_LPCM_DVD:
        return AddLPCM(f, d.m_LPCM, d.GetDecidedType() == SPL::ES_TYPE_LPCM_HDMV);
    default:
        return;
    }
}

// One sub-stream of private_stream_1: its own type and its descriptor's values.
dump::Fields SubStreamFields(const DetectPrivatePS& sub)
{
    dump::Fields f;
    f.Str("stream", KeyText(sub.GetKey())).Hex("sub_id", sub.GetKey().m_bSubStreamId);
    switch (sub.GetDecidedKind())
    {
    case DetectPrivatePS::KIND_AC3:
        f.Int("es_type", SPL::ES_TYPE_AC3);
        AddAC3(f, sub.m_AC3);
        break;
    case DetectPrivatePS::KIND_DTS:
        f.Int("es_type", SPL::ES_TYPE_DTS);
        AddDTS(f, sub.m_DTS);
        break;
    case DetectPrivatePS::KIND_LPCM:
        f.Int("es_type", SPL::ES_TYPE_LPCM_DVD);
        AddLPCM(f, sub.m_LPCM, false);
        break;
    case DetectPrivatePS::KIND_SUBPICTURE:
        f.Str("es_type", "subpicture")
            .Int("unit_size", sub.m_SUBP.m_wUnitSize)
            .Int("control_offset", sub.m_SUBP.m_wControlOffset);
        break;
    default:
        f.Int("es_type", SPL::ES_TYPE_NONE);
        break;
    }
    return f;
}

// Stands in for the container: the packets of the chosen stream_id go to one stream detector while detection
// runs, then to the streams it built, by key; every other packet goes to a carrier that only steps over it.
template <class Carrier>
class DetectContainer : public SPL::BaseEventConsumer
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

template <class S, class H>
std::unique_ptr<SPL::BaseNotify> Frames(dump::Fields (*line)(const SPL::BaseEventParser<H>&), dump::Output& out,
                                        int lane)
{
    return std::make_unique<dump::EventPrinter<S, H, decltype(line)>>(out, line, true, lane);
}

// The printer of the elementary stream a carrier parses, or none for a plain carrier.
std::unique_ptr<SPL::BaseNotify> MakePrinter(SPL::BaseStream* es, dump::Output& out, int lane)
{
    if (es == nullptr)
        return nullptr;
    std::unique_ptr<SPL::BaseNotify> printer;
    if (dynamic_cast<SPL_VES::VESStream*>(es) != nullptr)
        printer = std::make_unique<dump::MpvPrinter>(out, true, lane);
    else if (dynamic_cast<SPL_H264::H264Stream*>(es) != nullptr)
        printer = std::make_unique<dump::H264Printer>(out, true, lane);
    else if (dynamic_cast<SPL_HEVC::HEVCStream*>(es) != nullptr)
        printer = std::make_unique<dump::HevcPrinter>(out, true, lane);
    else if (dynamic_cast<SPL_AES::AESStream*>(es) != nullptr)
        printer = Frames<SPL_AES::AESStream, SPL_AES::AESHdr>(&dump::MpaFrameLine, out, lane);
    else if (dynamic_cast<SPL_AC3::AC3Stream*>(es) != nullptr)
        printer = Frames<SPL_AC3::AC3Stream, SPL_AC3::AC3Hdr>(&dump::Ac3FrameLine, out, lane);
    else if (dynamic_cast<SPL_DTS::DTSStream*>(es) != nullptr)
        printer = Frames<SPL_DTS::DTSStream, SPL_DTS::DTSHdr>(&dump::DtsFrameLine, out, lane);
    else if (dynamic_cast<SPL_AAC::AACStream*>(es) != nullptr)
        printer = Frames<SPL_AAC::AACStream, SPL_AAC::AACHdr>(&dump::AdtsFrameLine, out, lane);
    else if (dynamic_cast<SPL_MPEG4::MPEG4Stream*>(es) != nullptr)
        printer = std::make_unique<dump::Mpeg4vPrinter>(out, true, lane);
    else if (dynamic_cast<SPL_VC1::VC1Stream*>(es) != nullptr)
        printer = std::make_unique<dump::Vc1Printer>(out, true, lane);
    else if (dynamic_cast<SPL_LPCM::LPCMStream*>(es) != nullptr)
        printer = std::make_unique<dump::LpcmPrinter>(out, true, lane);
    else if (dynamic_cast<SPL_AES3::AES3Stream*>(es) != nullptr)
        printer = std::make_unique<dump::Aes3Printer>(out, true, lane);
    if (printer != nullptr)
        dynamic_cast<SPL::StreamStateHelper*>(es)->Subscribe(printer.get());
    return printer;
}

template <class Consumer, class Carrier>
int RunDetect(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out, BYTE streamId,
              long long subId, UINT32 hint, bool makeDetector)
{
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, Consumer, DetectContainer<Carrier>> processor;
    DetectContainer<Carrier>& container = processor.GetStream();
    container.Configure(streamId, hint, makeDetector);
    dump::FeedPlain(processor, file, options);
    container.CompleteDetection();

    const auto* detector = container.GetDetector();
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
            f.Str("stream", KeyText(key)).Hex("sub_id", subId).Int("es_type", SPL::ES_TYPE_NONE);
        }
    }
    else
    {
        f.Str("stream", KeyText(detector->GetStreamKey()))
            .Int("requested", detector->GetRequestedType())
            .Int("es_type", detector->GetDecidedType());
        AddDescriptor(f, *detector);
        if (detector->GetDecidedType() == SPL::ES_TYPE_PRIVATE_1)
        {
            std::vector<dump::Fields> subs;
            for (const auto& entry : detector->GetSubStreams())
                subs.push_back(SubStreamFields(*entry.second));
            f.Arr("sub_streams", subs);
        }
    }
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
        if (auto printer = MakePrinter(entry.second->GetESStream(), out, lane++))
            printers.push_back(std::move(printer));
    }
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
        return "type detection of one stream: --stream-id ID [--sub-id ID] [--hint N] [--units]";
    }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        if (dump::RefuseInPlace(options))
            return 2;
        const long long streamId = options.Number("stream-id", -1);
        const long long subId = options.Number("sub-id", -1);
        const long long hint = options.Number("hint", -1);
        if (streamId < 0xBC || streamId > 0xFE || subId > 0xFF || hint > 0xFFFFFFFFll)
        {
            std::fprintf(stderr, "kolbrin-dump: detect needs --stream-id ID (0xBC to 0xFE)\n");
            return 2;
        }
        const BYTE id = static_cast<BYTE>(streamId);
        const bool mpeg1 = dump::IsMPEG1SystemStream(file);
        const UINT32 requested = hint >= 0 ? static_cast<UINT32>(hint) : ContainerHint(id, mpeg1);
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
