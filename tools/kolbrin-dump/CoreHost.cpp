// The lines, in the order their events happen:
//   {"output": "<name>", "key": "<key text>", "payload_offset": N, "types": ["<subtype>", ...]}  an output made
//   {"sample": "<name>", "pos": P, "size": N, "time": T, "media_time": M, "discontinuity": true,
//    "unit_start": true, "copy": true}  a sample delivered; unset times and clear flags are left out
//   {"segment": "<name>", "start": S, "stop": E, "rate": R}  a new segment
//   {"eos": "<name>"}  end of stream, once per output and segment
//   {"notify": C}  a notification (4 only when asked for)
//   {"info": {"bitrate": B, "spread": S, "frame_duration": F, "backward": R}}  after the end of the input: the
//     core's GetInfo 0, 6 and 7, and what CheckPlayBackward answered
//   {"stop": N}  after Stop (and its notification): the stream type the core answers then (GetInfo 2)
//   {"summary": "<name>", "samples": N, "timed": N, "bytes": N, "first_time": T, "last_time": T}  with summaries,
//     in place of the sample lines, printed by PrintSummaries; the times are those of the first and last timed
//     sample, left out when none was timed.
// A subtype is named by its constant in platform/MediaGuids.h, else given as its GUID text.
#include "CoreHost.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "containers/mediatype/MakeMediaType.h"
#include "core/IDemuxerPinOutput.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/MediaGuids.h"
#include "platform/MediaType.h"
#include "streamlib/StreamKey.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace dump
{
namespace
{

// The notification the core sends after every timed sample, on which the filter takes no action.
constexpr UINT32 NOTIFY_TIMED_SAMPLE = 4;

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

// The reader with a watch that sees every call.
class WatchedReader : public DMX::IInputStreamReader
{
public:
    WatchedReader(DMX::IInputStreamReader& reader, const std::function<void()>& watch)
        : m_Reader(reader), m_Watch(watch)
    {
    }
    INT32 SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead) override
    {
        m_Watch();
        return m_Reader.SyncRead(pBuffer, lLength, pdwRead);
    }
    LONGLONG GetLength() override
    {
        m_Watch();
        return m_Reader.GetLength();
    }
    LONGLONG GetAvailable() override
    {
        m_Watch();
        return m_Reader.GetAvailable();
    }
    HRESULT SetPosition(LONGLONG llPosition) override
    {
        m_Watch();
        return m_Reader.SetPosition(llPosition);
    }
    LONGLONG GetPosition() override
    {
        m_Watch();
        return m_Reader.GetPosition();
    }

private:
    DMX::IInputStreamReader& m_Reader;
    const std::function<void()>& m_Watch;
};
} // namespace

// An output pin as the core sees it: always connected, end of stream once per segment; what reaches it is
// printed, or counted for its summary.
class CoreOutput : public DMX::IDemuxerPinOutput, public DMX::IMediaTypeHandler
{
public:
    CoreOutput(Output& out, std::string name, bool summary, PullDriver* driver)
        : m_Out(out), m_strName(std::move(name)), m_bSummary(summary), m_pDriver(driver)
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
        if (info.m_bCopy == 0)
            m_pDriver->CheckSample(pData, dwLength, info.m_llPosition);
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
    bool IsConnected() override { return true; }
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
    Output& m_Out;
    std::string m_strName;
    bool m_bSummary;
    PullDriver* m_pDriver;
    std::vector<std::string> m_Types;
    bool m_bEndOfStreamSent = false;
    long long m_llSamples = 0;
    long long m_llTimed = 0;
    long long m_llBytes = 0;
    REFERENCE_TIME m_rtFirst = TIME_NOT_SET;
    REFERENCE_TIME m_rtLast = TIME_NOT_SET;
};

std::string HexText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

CoreHost::CoreHost(Output& out, Printing printing, bool streamParser)
    : m_Out(out), m_Printing(printing),
      m_pDemuxer(new DMX::Demuxer(&m_Settings, this, static_cast<BYTE>(streamParser ? 1 : 0))),
      m_pDriver(std::make_unique<PullDriver>(m_pDemuxer))
{
}

CoreHost::~CoreHost() = default;

void CoreHost::SetStreamTypeOverride(WORD streamType, WORD replacement)
{
    m_pDemuxer->SetStreamTypeOverride(streamType, replacement);
}

UINT32 CoreHost::GetTypeCode()
{
    return GetDataParser().GetTypeCode();
}

void CoreHost::Line(const Fields& fields)
{
    if (m_Printing.quiet)
        return;
    if (m_bConnected)
        m_Out.Line(fields);
    else
        m_Held.push_back(fields);
}

DMX::IDemuxerPinOutput* CoreHost::CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                                     const SPL::BaseStreamDescriptor* pDescriptor,
                                                     UINT32 dwPayloadOffset)
{
    if (m_OnOffer)
        m_OnOffer(pszName, key, pDescriptor, dwPayloadOffset);
    const std::string name = Narrow(pszName != nullptr ? pszName : L"");
    auto* output = new (std::nothrow) CoreOutput(m_Out, name, m_Printing.summary || m_Printing.quiet, m_pDriver.get());
    if (output == nullptr)
        return nullptr;
    m_Outputs.emplace_back(output);
    SPL::MakeMediaType(output, pDescriptor);
    char keyText[SPL::STREAM_KEY_TEXT_SIZE];
    std::string types = "[";
    for (size_t i = 0; i < output->Types().size(); ++i)
        types += (i != 0 ? ", " : "") + Quote(output->Types()[i]);
    types += "]";
    Line(Fields()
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
    Line(Fields().UInt("notify", dwCode));
}

HRESULT CoreHost::Connect(const std::string& path)
{
    kolbrin::FileAsyncReader* source = nullptr;
    HRESULT hr = kolbrin::FileAsyncReader::Open(kolbrin::Utf8ToWide(path).c_str(), &source);
    if (FAILED(hr))
        return hr;
    m_Reader.SetReader(source);
    source->Release();
    DMX::IInputStreamReader* reader = &m_Reader;
    if (m_OnReaderCall)
    {
        m_pWatchedReader = std::make_unique<WatchedReader>(m_Reader, m_OnReaderCall);
        reader = m_pWatchedReader.get();
    }
    // The core refuses an MXF file before anything else is read of it, then detects and parses; the time state is
    // reset as the filter pauses from stopped.
    return m_pDriver->Connect(reader, kolbrin::Utf8ToWide(path).c_str());
}

void CoreHost::Accept()
{
    m_bConnected = true;
    for (const Fields& f : m_Held)
        m_Out.Line(f);
    m_Held.clear();
}

void CoreHost::Run(const BYTE* data, UINT64 size, const std::function<std::uint32_t()>& nextBuffer,
                   const std::function<void(UINT64)>& done)
{
    Accept();
    DMX::IDemuxerPull& core = m_pDriver->Core();
    struct Made
    {
        const Mapping* mapping;
        CoreOutput* output;
        UINT64 handle;
    };
    std::vector<Made> made;
    for (const Mapping& m : m_Extras.mappings)
    {
        auto* output =
            new (std::nothrow) CoreOutput(m_Out, m.name, m_Printing.summary || m_Printing.quiet, m_pDriver.get());
        if (output == nullptr)
            continue;
        m_Outputs.emplace_back(output);
        UINT64 handle = 0;
        const HRESULT hr =
            m.pid ? core.MapPID(output, m.values[0], m.values[1], 0, m.values[2], &handle, 0)
                  : core.MapStreamId(output, m.values[0], m.values[1], m.values[2], m.values[3], 0, &handle);
        Line(Fields().Str("map", m.name).Str("hr", HexText(hr)));
        if (SUCCEEDED(hr))
            made.push_back({&m, output, handle});
    }
    PullDriver::Plan plan;
    plan.nextBuffer = nextBuffer;
    plan.done = done;
    plan.resetAt = m_Extras.resetAt;
    plan.onReset = [this](UINT64 at) { Line(Fields().UInt("reset", at)); };
    plan.before = [&](UINT64 at)
    {
        if (at < m_Extras.unmapAt || made.empty())
            return;
        for (const Made& m : made)
        {
            const HRESULT hr = m.mapping->pid
                                   ? core.UnmapPID(m.output, m.handle, static_cast<WORD>(m.mapping->values[0]))
                                   : core.UnmapStreamId(m.output, m.handle);
            Line(Fields().Str("unmap", m.mapping->name).UInt("pos", at).Str("hr", HexText(hr)));
        }
        made.clear();
    };
    const UINT32 backward = m_pDriver->Run(data, size, plan);
    if (m_pDriver->Failed())
        return;
    Line(Fields().Obj("info", Fields()
                                  .UInt("bitrate", core.GetInfo(DMX::Demuxer::INFO_BITRATE))
                                  .UInt("spread", core.GetInfo(DMX::Demuxer::INFO_SPREAD))
                                  .UInt("frame_duration", core.GetInfo(DMX::Demuxer::INFO_FRAME_DURATION))
                                  .UInt("backward", backward)));
}

UINT32 CoreHost::GetStreamType()
{
    return m_pDriver->Core().GetInfo(DMX::Demuxer::INFO_STREAM_TYPE);
}

void CoreHost::Stop()
{
    m_pDriver->Stop();
    Line(Fields().UInt("stop", GetStreamType()));
}

void CoreHost::PrintSummaries()
{
    for (const auto& output : m_Outputs)
        output->PrintSummary();
}
} // namespace dump
