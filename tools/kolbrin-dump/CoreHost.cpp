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

#include "containers/mediatype/MakeMediaType.h"
#include "core/FileTypeChecker.h"
#include "core/IDemuxerPinOutput.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/MediaGuidNames.h"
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
// A window this long or shorter waits for the next buffer: the filter never hands the core so few bytes.
constexpr UINT64 SHORTEST_WINDOW = 188;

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
    CoreOutput(Output& out, std::string name, bool summary, CoreWindow* window)
        : m_Out(out), m_strName(std::move(name)), m_bSummary(summary), m_pWindow(window)
    {
    }

    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override
    {
        m_Types.push_back(kolbrin::MediaGuidText(mt.subtype));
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
    std::vector<std::string> m_Types;
    bool m_bEndOfStreamSent = false;
    long long m_llSamples = 0;
    long long m_llTimed = 0;
    long long m_llBytes = 0;
    REFERENCE_TIME m_rtFirst = TIME_NOT_SET;
    REFERENCE_TIME m_rtLast = TIME_NOT_SET;
};

CoreHost::CoreHost(Output& out, Printing printing, bool streamParser)
    : m_Out(out), m_Printing(printing), m_Root(&m_Settings),
      m_Dispatcher(&m_Settings, this, &m_Root, streamParser ? 1 : 0)
{
}

CoreHost::~CoreHost() = default;

void CoreHost::SetStreamTypeOverride(WORD streamType, WORD replacement)
{
    GetDataParser().SetStreamTypeOverride(streamType, replacement);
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
    auto* output = new (std::nothrow) CoreOutput(m_Out, name, m_Printing.summary || m_Printing.quiet, &m_Window);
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
    // An MXF file is refused before anything else is read of it.
    if (DMX::FileTypeChecker::Check(&m_Reader) == S_OK)
        return E_FAIL;
    DMX::IInputStreamReader* reader = &m_Reader;
    if (m_OnReaderCall)
    {
        m_pWatchedReader = std::make_unique<WatchedReader>(m_Reader, m_OnReaderCall);
        reader = m_pWatchedReader.get();
    }
    hr = m_Dispatcher.Init(reader, m_Settings.m_dwInitDataLength);
    if (FAILED(hr))
        return hr;
    // As the filter pauses from stopped.
    m_Dispatcher.ResetTime();
    return S_OK;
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
    m_Window.base = data;
    UINT64 start = 0;    // the first byte of the window: the tail the core did not consume
    UINT64 received = 0; // the end of what the source has handed over
    while (received < size)
    {
        received += std::min<UINT64>(std::max<std::uint32_t>(nextBuffer(), 1), size - received);
        if (received - start <= SHORTEST_WINDOW)
            continue;
        // A window longer than a length can say goes in as far as it can.
        UINT32 length = static_cast<UINT32>(std::min<UINT64>(received - start, 0xFFFFFFFFu));
        m_Window.position = static_cast<LONGLONG>(start);
        m_Window.length = length;
        m_Dispatcher.ProcessData(static_cast<LONGLONG>(start), data + start, &length);
        start += length;
        if (done)
            done(start);
    }
    // What is left of the file, however short, is the last window.
    const UINT32 rest = static_cast<UINT32>(std::min<UINT64>(size - start, 0xFFFFFFFFu));
    m_Window.position = static_cast<LONGLONG>(start);
    m_Window.length = rest;
    m_Dispatcher.EndOfData(static_cast<LONGLONG>(start), data + start, rest);
    m_Dispatcher.EndOfStream();
}

void CoreHost::PrintSummaries()
{
    for (const auto& output : m_Outputs)
        output->PrintSummary();
}
} // namespace dump
