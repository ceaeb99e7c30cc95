// The lines, in the order their events happen:
//   {"output": "<name>", "key": "<key text>", "payload_offset": N, "types": ["<subtype>", ...]}  an output made
//   {"sample": "<name>", "pos": P, "size": N, "time": T, "media_time": M, "discontinuity": true,
//    "unit_start": true, "copy": true}  a sample delivered; unset times and clear flags are left out
//   {"segment": "<name>", "start": S, "stop": E, "rate": R}  a new segment
//   {"eos": "<name>"}  end of stream, once per output and segment
//   {"notify": C}  a notification (4 only when asked for)
//   {"summary": "<name>", "samples": N, "timed": N, "bytes": N, "first_time": T, "last_time": T}  with summaries,
//     in place of the sample lines, printed by PrintSummaries; the times are those of the first and last timed
//     sample, left out when none was timed.
// A subtype is named by its constant in platform/MediaGuids.h, else given as its GUID text.
#include "CoreHost.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "containers/mediatype/MakeMediaType.h"
#include "containers/ps/DetectPES.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "core/IDemuxerPinOutput.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "platform/Guid.h"
#include "platform/MediaGuids.h"
#include "platform/MediaType.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace dump
{
namespace
{
using namespace DMX::STREAMS;

// The notification the core sends after every timed sample, on which the filter takes no action.
constexpr UINT32 NOTIFY_TIMED_SAMPLE = 4;
// The bytes detection reads of a source: the probe, then a second read of up to 2 MiB; an HEVC stream whose
// parameter sets are not all there yet is tried once more with 3 MiB more.
constexpr UINT64 PROBE_SIZE = 0x40000;
constexpr UINT64 SECOND_READ = 0x200000;
constexpr UINT64 HEVC_RETRY_READ = 0x300000;
// A window this long or shorter waits for the next buffer.
constexpr UINT64 SHORTEST_WINDOW = 188;
// The initial parse of a container reads its input in chunks of this size.
constexpr UINT64 INIT_CHUNK = 0x10000;

struct GuidName
{
    const GUID* guid;
    const char* name;
};

#define KOLBRIN_GUID_NAME(g)                                                                                           \
    {                                                                                                                  \
        &g, #g                                                                                                         \
    }
const GuidName kGuidNames[] = {
    KOLBRIN_GUID_NAME(MEDIATYPE_Video),
    KOLBRIN_GUID_NAME(MEDIATYPE_Audio),
    KOLBRIN_GUID_NAME(MEDIATYPE_Stream),
    KOLBRIN_GUID_NAME(MEDIATYPE_PresentationGraphics),
    KOLBRIN_GUID_NAME(FORMAT_VideoInfo),
    KOLBRIN_GUID_NAME(FORMAT_WaveFormatEx),
    KOLBRIN_GUID_NAME(FORMAT_MPEGVideo),
    KOLBRIN_GUID_NAME(FORMAT_VideoInfo2),
    KOLBRIN_GUID_NAME(FORMAT_MPEG2Video),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1Payload),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG2_VIDEO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVD_SUBPICTURE),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_AVC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_H264),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_H264_2),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_HEVC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_HEVC_2),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_WVC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_h263),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_divx),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG2_AUDIO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DOLBY_AC3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVD_LPCM_AUDIO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DTS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1AudioPayload),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MP3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_RAW_AAC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_LATM_AAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG_ADTS_AAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG_HEAAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_WAVE_DTS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_dtsh),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DOLBY_TRUEHD),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_AES3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVBT),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVBS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_SPLICE_INFO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_PresentationGraphics),
};
#undef KOLBRIN_GUID_NAME

std::string GuidText(const GUID& guid)
{
    for (const GuidName& n : kGuidNames)
        if (*n.guid == guid)
            return n.name;
    return kolbrin::GuidToString(guid);
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The detection reads the bytes of the source from its start; a shorter source is read whole.
UINT32 ReadSize(UINT64 size, UINT64 wanted)
{
    return static_cast<UINT32>(std::min(size, wanted));
}
} // namespace

// An output pin as the core sees it: always connected, end of stream once per segment; what reaches it is
// printed, or counted for its summary.
class CoreOutput : public DMX::IDemuxerPinOutput, public DMX::IMediaTypeHandler
{
public:
    CoreOutput(Output& out, std::string name, bool summary, CoreWindow* window, const bool* connected)
        : m_Out(out), m_strName(std::move(name)), m_bSummary(summary), m_pWindow(window), m_pConnected(connected)
    {
    }

    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override
    {
        m_Types.push_back(GuidText(mt.subtype));
        return S_OK;
    }

    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (dwLength == 0 || pInfo == nullptr)
            return S_OK;
        const DMX::SampleInfo& info = *pInfo;
        if (info.m_bCopy == 0 && !InWindow(pData, dwLength, info.m_llPosition))
            m_pWindow->misplaced = true;
        ++m_llSamples;
        m_llBytes += dwLength;
        if (info.m_rtStreamTime != TIME_NOT_SET)
        {
            if (m_llTimed++ == 0)
                m_rtFirst = info.m_rtStreamTime;
            m_rtLast = info.m_rtStreamTime;
        }
        if (m_bSummary)
            return S_OK;
        Fields f;
        f.Str("sample", m_strName).Int("pos", info.m_llPosition).UInt("size", dwLength);
        if (info.m_rtStreamTime != TIME_NOT_SET)
            f.Int("time", info.m_rtStreamTime);
        if (info.m_llMediaTime != TIME_NOT_SET)
            f.Int("media_time", info.m_llMediaTime);
        if (info.m_bDiscontinuity != 0)
            f.Bool("discontinuity", true);
        if (info.m_bUnitStart != 0)
            f.Bool("unit_start", true);
        if (info.m_bCopy != 0)
            f.Bool("copy", true);
        m_Out.Line(f);
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) override
    {
        m_bEndOfStreamSent = false;
        m_Out.Line(Fields().Str("segment", m_strName).Int("start", rtStart).Int("stop", rtStop).Num("rate", dRate));
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        if (m_bEndOfStreamSent)
            return S_FALSE;
        m_bEndOfStreamSent = true;
        m_Out.Line(Fields().Str("eos", m_strName));
        return S_OK;
    }
    bool IsPESOutput() override { return false; }
    bool IsConnected() override { return *m_pConnected; }
    HRESULT QuerySink() override { return 0; }

    void PrintSummary() const
    {
        Fields f;
        f.Str("summary", m_strName).Int("samples", m_llSamples).Int("timed", m_llTimed).Int("bytes", m_llBytes);
        if (m_llTimed != 0)
            f.Int("first_time", m_rtFirst).Int("last_time", m_rtLast);
        m_Out.Line(f);
    }

    const std::vector<std::string>& Types() const { return m_Types; }

private:
    bool InWindow(const BYTE* pData, UINT32 dwLength, LONGLONG llPosition) const
    {
        const CoreWindow& w = *m_pWindow;
        return w.base != nullptr && pData == w.base + llPosition && llPosition >= w.position &&
               llPosition - w.position + dwLength <= w.length;
    }

    Output& m_Out;
    std::string m_strName;
    bool m_bSummary;
    CoreWindow* m_pWindow;
    const bool* m_pConnected;
    std::vector<std::string> m_Types;
    bool m_bEndOfStreamSent = false;
    long long m_llSamples = 0;
    long long m_llTimed = 0;
    long long m_llBytes = 0;
    REFERENCE_TIME m_rtFirst = TIME_NOT_SET;
    REFERENCE_TIME m_rtLast = TIME_NOT_SET;
};

CoreHost::CoreHost(Output& out, Printing printing, bool streamParser)
    : m_Out(out), m_Printing(printing), m_bStreamParser(streamParser), m_Root(&m_Settings),
      m_Dispatcher(&m_Settings, this, &m_Root, streamParser ? 1 : 0)
{
}

CoreHost::~CoreHost() = default;

DMX::IDemuxerPinOutput* CoreHost::CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                                     const SPL::BaseStreamDescriptor* pDescriptor,
                                                     UINT32 dwPayloadOffset)
{
    const std::string name = Narrow(pszName != nullptr ? pszName : L"");
    auto* output = new (std::nothrow) CoreOutput(m_Out, name, m_Printing.summary, &m_Window, &m_bOutputsConnected);
    if (output == nullptr)
        return nullptr;
    m_Outputs.emplace_back(output);
    SPL::MakeMediaType(output, pDescriptor);
    char keyText[SPL::STREAM_KEY_TEXT_SIZE];
    std::string types = "[";
    for (size_t i = 0; i < output->Types().size(); ++i)
        types += (i != 0 ? ", " : "") + Quote(output->Types()[i]);
    types += "]";
    m_Out.Line(Fields()
                   .Str("output", name)
                   .Str("key", key.ToString(keyText))
                   .UInt("payload_offset", dwPayloadOffset)
                   .Raw("types", types));
    return output;
}

void CoreHost::Notify(UINT32 dwCode)
{
    if (dwCode == NOTIFY_TIMED_SAMPLE && !m_Printing.notifyAll)
        return;
    m_Out.Line(Fields().UInt("notify", dwCode));
}

namespace
{
// The processor of type P over the descriptor: configure(processor) gives the consumer what the descriptor
// holds, then the stream object's Init creates its output.
template <class P, class D, class Configure>
std::unique_ptr<SPL::ParserProcessorBase> Build(DMX::IDataDispatcher* factory, const D& descriptor, Configure configure)
{
    auto processor = std::make_unique<P>();
    configure(*processor);
    // A stream whose output the filter did not give consumes its input without delivering.
    processor->GetStream().Init(factory, &descriptor);
    return processor;
}
template <class P, class D>
std::unique_ptr<SPL::ParserProcessorBase> Build(DMX::IDataDispatcher* factory, const D& descriptor)
{
    return Build<P>(factory, descriptor, [](P&) {});
}
} // namespace

UINT32 CoreHost::DetectContainer(const BYTE* data, UINT32 size)
{
    using namespace DMX;
    SPL_TS::TSStreamDescriptor ts;
    SPL_PS::DetectPES pes;
    SPL_SS::SSSystemStreamDescriptor ss;
    SPL_PVA::PVAStreamDescriptor pva;
    if (ts.Detect(data, size))
        return E_STREAM_TYPE_TRANSPORT;
    if (pes.DetectProgramStream(data, size) || pes.Detect(data, size))
        return E_STREAM_TYPE_PROGRAM;
    if (ss.DetectByPack(data, size) || ss.DetectByPacket(data, size))
        return E_STREAM_TYPE_SYSTEM;
    if (pva.Detect(data, size))
        return E_STREAM_TYPE_PVA;
    return TYPE_DETECT;
}

template <class P> bool CoreHost::InitContainer(const BYTE* data, UINT64 size, bool stopEarly)
{
    auto processor = std::make_unique<P>();
    auto& container = processor->GetStream();
    container.SetStreamFactory(&m_Dispatcher, 0);
    constexpr bool transport = std::is_same_v<P, ProcessorDTS>;
    if constexpr (transport)
    {
        processor->GetConsumer().SetPacketSize(m_bPacketSize);
        container.SetStreamTypeOverride(m_StreamTypeOverrides);
    }
    m_pProcessor = std::move(processor);
    // No sample leaves while the streams are found.
    m_bOutputsConnected = false;
    const UINT64 limit = m_Settings.m_dwInitDataLength;
    UINT64 start = 0; // the first byte not consumed
    UINT64 read = 0;
    do
    {
        read += std::min(size - read, INIT_CHUNK);
        const UINT32 length = static_cast<UINT32>(std::min<UINT64>(read - start, 0xFFFFFFFFu));
        start += ProcessData(static_cast<LONGLONG>(start), data + start, length);
        if (stopEarly && container.IsDetected(false))
            break;
        // A transport stream reads on until its tables are complete.
        if constexpr (transport)
            if (read > limit && container.IsDetectionComplete(false))
                break;
    } while ((read <= limit || transport) && read < size);
    m_bOutputsConnected = true;
    if (!container.IsDetected(true))
        return false;
    container.CompleteDetection();
    return true;
}

HRESULT CoreHost::Connect(UINT32 type, const BYTE* data, UINT64 size)
{
    using namespace DMX;
    if (type == TYPE_DETECT)
    {
        type = DetectContainer(data, ReadSize(size, PROBE_SIZE));
        // Bare streams are not detected yet.
        if (type == TYPE_DETECT)
            return VFW_E_UNSUPPORTED_STREAM;
    }
    if (type == E_STREAM_TYPE_TRANSPORT)
    {
        if (m_bStreamParser)
            return VFW_E_UNSUPPORTED_STREAM;
        SPL_TS::TSStreamDescriptor probe;
        if (probe.Detect(data, ReadSize(size, PROBE_SIZE)))
            m_bPacketSize = static_cast<BYTE>(probe.GetPacketSize());
        if (!InitContainer<ProcessorDTS>(data, size, false))
            return VFW_E_UNSUPPORTED_STREAM;
        return Start(type);
    }
    if (type == E_STREAM_TYPE_PROGRAM || type == E_STREAM_TYPE_SYSTEM || type == E_STREAM_TYPE_PVA)
    {
        // The stream parser takes bare audio only.
        if (m_bStreamParser)
            return VFW_E_UNSUPPORTED_STREAM;
        bool found = false;
        if (type == E_STREAM_TYPE_PROGRAM)
            found = InitContainer<ProcessorDPS>(data, size, false);
        else if (type == E_STREAM_TYPE_SYSTEM)
            found = InitContainer<ProcessorDSS>(data, size, true);
        else
            found = InitContainer<ProcessorDPVA>(data, size, true);
        if (!found)
            return VFW_E_UNSUPPORTED_STREAM;
        return Start(type);
    }
    const bool audio = type == E_STREAM_TYPE_MPEG2_AUDIO || type == E_STREAM_TYPE_AC3 || type == E_STREAM_TYPE_AAC;
    // The stream parser takes bare audio and nothing else; the demultiplexer refuses bare audio.
    if (audio != m_bStreamParser)
        return VFW_E_UNSUPPORTED_STREAM;
    const UINT32 probe = ReadSize(size, PROBE_SIZE);
    const UINT32 buffered = ReadSize(size, PROBE_SIZE + SECOND_READ);
    IDataDispatcher* factory = &m_Dispatcher;
    switch (type)
    {
    case E_STREAM_TYPE_MPEG2_VIDEO:
    case E_STREAM_TYPE_MPEG1_VIDEO:
    {
        SPL_VES::VESStreamDetector d;
        if (!d.Detect(data, buffered))
            return VFW_E_UNSUPPORTED_STREAM;
        type = d.m_SeqExt.IsValid() ? E_STREAM_TYPE_MPEG2_VIDEO : E_STREAM_TYPE_MPEG1_VIDEO;
        m_pProcessor = Build<ProcessorDVES>(factory, d);
        break;
    }
    case E_STREAM_TYPE_H264_VIDEO:
    {
        SPL_H264::H264StreamDescriptor d;
        if (!d.Detect(data, buffered, buffered == size, true))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor =
            Build<ProcessorDH264>(factory, d, [&](ProcessorDH264& p) { p.GetConsumer().SetParameterSets(d); });
        break;
    }
    case E_STREAM_TYPE_MPEG4_VIDEO:
    {
        SPL_MPEG4::MPEG4StreamDescriptor d;
        if (!d.Detect(data, buffered, true))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor =
            Build<ProcessorDMPEG4>(factory, d, [&](ProcessorDMPEG4& p) { p.GetConsumer().SetVidObjLayer(d); });
        break;
    }
    case E_STREAM_TYPE_VC1_VIDEO:
    {
        SPL_VC1::VC1StreamDescriptor d;
        if (!d.Detect(data, buffered))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor = Build<ProcessorDVC1>(factory, d);
        break;
    }
    case E_STREAM_TYPE_H263_VIDEO:
    {
        SPL_H263::H263StreamDescriptor d;
        if (!d.Detect(data, buffered))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor = Build<ProcessorDH263>(factory, d);
        break;
    }
    case E_STREAM_TYPE_HEVC:
    {
        SPL_HEVC::HEVCDescriptor d;
        bool found = d.Detect(data, buffered);
        // Slices seen before all parameter sets were: the detection reads on once.
        if (found && !d.IsDetected())
        {
            d = SPL_HEVC::HEVCDescriptor();
            found = d.Detect(data, ReadSize(size, PROBE_SIZE + SECOND_READ + HEVC_RETRY_READ));
        }
        if (!found || !d.IsDetected())
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor =
            Build<ProcessorDHEVC>(factory, d, [&](ProcessorDHEVC& p) { p.GetConsumer().SetParameterSets(d); });
        break;
    }
    case E_STREAM_TYPE_AC3:
    {
        SPL_AC3::AC3StreamDescriptor d;
        if (!d.Detect(data, probe, true))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor = Build<ProcessorDAC3Only>(factory, d);
        break;
    }
    case E_STREAM_TYPE_AAC:
    {
        SPL_AAC::AACStreamDescriptor d;
        if (!d.Detect(data, probe, true))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor = Build<ProcessorDAACOnly>(factory, d);
        break;
    }
    case E_STREAM_TYPE_MPEG2_AUDIO:
    {
        SPL_AES::AESStreamDescriptor d;
        if (!d.Detect(data, probe, true))
            return VFW_E_UNSUPPORTED_STREAM;
        m_pProcessor = Build<ProcessorDAESOnly>(factory, d);
        break;
    }
    default:
        return VFW_E_UNSUPPORTED_STREAM;
    }
    return Start(type);
}

HRESULT CoreHost::Start(UINT32 type)
{
    // Containers keep the streams they found; everything parsed so far is forgotten.
    m_dwType = type;
    m_pProcessor->Reset();
    m_dwPendingSkip = 0;
    m_Dispatcher.ResetTime();
    return S_OK;
}

UINT32 CoreHost::ProcessData(LONGLONG position, const BYTE* data, UINT32 length)
{
    const UINT32 skipped = std::min(m_dwPendingSkip, length);
    m_dwPendingSkip -= skipped;
    const UINT32 n = length - skipped;
    if (n == 0)
        return length;
    m_Window.position = position + skipped;
    m_Window.length = n;
    m_pProcessor->Process(position + skipped, data + skipped, n, 0, 0);
    m_dwPendingSkip = m_pProcessor->GetUnconsumed();
    return skipped + std::min(m_pProcessor->GetProcessed(), n);
}

void CoreHost::Run(const BYTE* data, UINT64 size, const std::function<std::uint32_t()>& nextBuffer,
                   const std::function<void(UINT64)>& done)
{
    m_Window.base = data;
    if (m_pProcessor != nullptr)
    {
        UINT64 start = 0;    // the first byte of the window: the tail the core did not consume
        UINT64 received = 0; // the end of what the source has handed over
        for (;;)
        {
            const bool arrived = received < size;
            if (arrived)
                received += std::min<UINT64>(std::max<std::uint32_t>(nextBuffer(), 1), size - received);
            const bool last = received == size;
            if (received - start <= SHORTEST_WINDOW && !last)
                continue;
            if (received == start)
                break;
            // A window longer than a length can say goes in as far as it can.
            const UINT32 length = static_cast<UINT32>(std::min<UINT64>(received - start, 0xFFFFFFFFu));
            const UINT32 consumed = ProcessData(static_cast<LONGLONG>(start), data + start, length);
            const UINT64 windowEnd = start + length;
            start += consumed;
            if (done)
                done(start);
            // The last window goes in once: what the core keeps of it is the end of data's to handle.
            if ((last && windowEnd == size) || (!arrived && consumed == 0))
                break;
        }
    }
    m_Dispatcher.EndOfStream();
}

void CoreHost::PrintSummaries()
{
    for (const auto& output : m_Outputs)
        output->PrintSummary();
}
} // namespace dump
