/*
 * Holds the filter together between its input pin, the demuxing core and the output pins. When the
 * input connects, CompleteConnect lets the core look at the stream and sizes the input buffers
 * from what it found. While streaming, each filled buffer enters Receive, joins the allocator's
 * window and is offered to the core by ProcessWindow; the bytes the core took then leave the
 * window through Advance. Receive, EndOfStream and the reset paths share m_llWindowPosition and
 * that window, so a reset must not overlap a delivery. Pause and Stop take the filter lock first
 * and the streaming lock second.
 */
#include "filter/DemuxerFilter.h"

#include <algorithm>
#include <new>

#include "containers/mediatype/MakeMediaType.h"
#include "core/Demuxer.h"
#include "filter/CSequentialAllocator.h"
#include "filter/DemuxerPinInput.h"
#include "filter/LoggingUtils.h"
#include "params/ConfigHelper.h"
#include "params/IModuleConfig.h"
#include "platform/Automation.h"
#include "platform/MediaGuidNames.h"
#include "platform/Registry.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
constexpr wchar_t kVendorInfo[] = L"Norvane";
// Two seconds of data are capped at this many bytes.
constexpr LONGLONG kTwoSecondsCap = 10000000;

// A BSTR freed with its scope.
struct ScopedBstr
{
    // The length is passed explicitly, so the BSTR is a copy of its own with its own terminator. b
    // is null when the allocation fails, which SysFreeString accepts.
    explicit ScopedBstr(const std::wstring& text) : b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    // A copy would free the same BSTR a second time.
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { SysFreeString(b); }
    BSTR b;
};
} // namespace

// Turns the stream's needs in bytes into a number of buffers of INPUT_BUFFER_SIZE, kept within
// INPUT_BUFFERS_MIN and INPUT_BUFFERS_MAX.
UINT32 InputBufferCount(UINT32 dwBitrate, UINT32 dwSpread, UINT32 dwInitDataLength)
{
    const LONGLONG twoSeconds = std::min<LONGLONG>(2 * static_cast<LONGLONG>(dwBitrate / 8), kTwoSecondsCap);
    // The larger of two seconds of data and the spread is doubled, and the initial data length is
    // the floor. 8,000,000 bit/s give 2,000,000 bytes for two seconds and 4,000,000 here if the
    // spread is smaller. From 40,000,000 bit/s on the cap holds, so the bitrate alone asks for at
    // most 20,000,000 bytes; a larger spread or initial length can still ask for more.
    const LONGLONG wanted = std::max<LONGLONG>(dwInitDataLength, 2 * std::max<LONGLONG>(twoSeconds, dwSpread));
    // Rounds down: a started buffer is not counted, and inputs that are all 0 give 0, which the
    // minimum below raises.
    const LONGLONG count = wanted / INPUT_BUFFER_SIZE;
    if (count > INPUT_BUFFERS_MAX)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerFilter input buffers %I64d limited to %u", count, INPUT_BUFFERS_MAX);
        return INPUT_BUFFERS_MAX;
    }
    return std::max(static_cast<UINT32>(count), INPUT_BUFFERS_MIN);
}

// The input pin and the core are made in Init, which can report a failure as its result.
DemuxerFilter::DemuxerFilter(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter(L"DemuxerFilter", pUnk, &m_csFilter, CLSID_NorvaneMpegDemultiplexer, phr)
{
}

// The output pins go first, then the input pin, and the core last. RemoveOutputPins takes the
// filter lock again, which the same thread may do.
DemuxerFilter::~DemuxerFilter()
{
    {
        CAutoLock lock(&m_csFilter);
        RemoveOutputPins();
        delete m_pInput;
        m_pInput = nullptr;
        if (m_pDemuxer != nullptr)
            m_pDemuxer->Release();
        m_pDemuxer = nullptr;
        SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerFilter::~DemuxerFilter");
    }
}

// Must succeed before the filter is connected. After a failure the members already made stay in
// place for the destructor. The results of loading and saving the settings are not passed on, so
// registry trouble does not prevent the filter's creation.
HRESULT DemuxerFilter::Init()
{
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) DemuxerPinInput(this, &hr);
    if (m_pInput == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    m_pDemuxer = Demuxer::Create(m_pSettings, this, m_bStreamParser);
    if (m_pDemuxer == nullptr)
        return E_OUTOFMEMORY;
    LoadSettings();
    SaveSettings();
    return S_OK;
}

// Prefers the key belonging to the host process and falls back to the shared default key. Either
// way CommitChanges ends the load, and its result is the answer.
HRESULT DemuxerFilter::LoadSettings()
{
    const std::wstring hostKey = GetHostSettingsKey(GetHostExecutablePath());
    if (!hostKey.empty())
    {
        HKEY key = nullptr;
        // Opened only to learn whether the key exists; loading goes by the path, so the handle is
        // closed at once.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, hostKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
        {
            RegCloseKey(key);
            ScopedBstr subKey(hostKey);
            LoadFromRegistry(HKEY_CURRENT_USER, subKey.b, TRUE);
            return CommitChanges(nullptr);
        }
    }
    BSTR settingsKey = GetSettingsRegistryKey();
    // The text is copied out before the BSTR is freed.
    const std::wstring defaultKey =
        std::wstring(settingsKey != nullptr ? settingsKey : L"", SysStringLen(settingsKey)) + L"\\Default";
    SysFreeString(settingsKey);
    ScopedBstr subKey(defaultKey);
    LoadFromRegistry(HKEY_CURRENT_USER, subKey.b, TRUE);
    // Only this branch writes back what it loaded; the host branch leaves its key as it found it.
    SaveToRegistry(HKEY_CURRENT_USER, subKey.b, TRUE);
    return CommitChanges(nullptr);
}

HRESULT DemuxerFilter::SaveSettings()
{
    SaveHostSettings(this);
    return S_OK;
}

HRESULT DemuxerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IMpeg2Demultiplexer)
        return GetInterface(static_cast<IMpeg2Demultiplexer*>(this), ppv);
    if (riid == IID_IModuleConfig)
        return GetInterface(static_cast<IModuleConfig*>(this), ppv);
    // IPersist is inherited both through the filter's own interfaces and through IModuleConfig, so
    // a direct cast would be ambiguous. Going through IModuleConfig picks the settings object's
    // persistence, and answering IPersist here keeps it on the same branch as IPersistStream.
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(static_cast<IModuleConfig*>(this)), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist*>(static_cast<IModuleConfig*>(this)), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int DemuxerFilter::GetPinCount()
{
    return static_cast<int>(m_OutPins.GetCount()) + 1;
}

// Index 0 is the input pin and the outputs follow, so n = 3 is output 2. Negative values are
// turned away before the conversion to unsigned would make them huge. An index past the last
// output gives null, which the loop in Stop relies on.
CBasePin* DemuxerFilter::GetPin(int n)
{
    if (n == 0)
        return m_pInput;
    if (n < 0)
        return nullptr;
    return m_OutPins.GetPin(static_cast<UINT32>(n - 1));
}

// The text is allocated for the caller, who frees it with CoTaskMemFree.
HRESULT DemuxerFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo == nullptr)
        return E_POINTER;
    *pVendorInfo = kolbrin::CoTaskMemText(kVendorInfo);
    return *pVendorInfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The returned pointer carries no reference for the caller: the output pin list owns the pin, and
// it is valid until RemoveOutputPins.
IDemuxerPinOutput* DemuxerFilter::CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                                     const SPL::BaseStreamDescriptor* pDescriptor,
                                                     UINT32 dwPayloadOffset)
{
    HRESULT hr = S_OK;
    auto* pPin = new (std::nothrow) DemuxerPinOutput(this, &hr, pszName != nullptr ? pszName : L"", key, dwPayloadOffset);
    if (pPin == nullptr)
        return nullptr;
    if (FAILED(hr))
    {
        // Nobody holds a reference yet, so the object is deleted directly.
        delete pPin;
        return nullptr;
    }
    AddOutputPin(pPin);
    SPL::MakeMediaType(pPin, pDescriptor);
    if (pPin->MediaTypeCount() == 0)
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerFilter::CreateStreamOutput %s: no media type", pPin->Name().c_str());
    // Comes after the media types are set, so that a graph reacting to the event finds the pin
    // complete. A pin without a media type is logged but kept.
    NotifyPinsChanged();
    return pPin;
}

HRESULT DemuxerFilter::SeekInput(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock)
{
    if (m_pInput == nullptr)
        return E_UNEXPECTED;
    return m_pInput->Seek(rtStart, rtStop, bLock);
}

// The stream type is fetched from the core rather than carried in the notification, and is 0
// without a core. Other codes are ignored.
void DemuxerFilter::Notify(UINT32 dwCode)
{
    if (dwCode == NOTIFY_STREAM_TYPE)
        SetStreamType(m_pDemuxer != nullptr ? m_pDemuxer->GetInfo(Demuxer::INFO_STREAM_TYPE) : 0);
    else if (dwCode == NOTIFY_RESCAN)
        SetBaseTime(0);
}

// Makes a pin on request from outside, with a default stream key and a payload offset of 0, unlike
// CreateStreamOutput, which gets both from its caller.
HRESULT DemuxerFilter::CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin)
{
    if (pMediaType == nullptr || pszPinName == nullptr || ppIPin == nullptr)
    {
        SPL_LOG_FAILED(E_POINTER);
        return E_POINTER;
    }
    *ppIPin = nullptr;
    SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerFilter::CreateOutputPin %s", pszPinName);
    SPL_LOG(Logging::CAT_TRACE, 1, L"    major type:  %hs", kolbrin::MediaGuidText(pMediaType->majortype).c_str());
    SPL_LOG(Logging::CAT_TRACE, 1, L"    sub type  :  %hs", kolbrin::MediaGuidText(pMediaType->subtype).c_str());
    HRESULT hr = S_OK;
    auto* pPin = new (std::nothrow) DemuxerPinOutput(this, &hr, pszPinName, SPL::StreamKey(), 0);
    if (pPin == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pPin;
        return hr;
    }
    // Done before the pin is listed, so a refused media type needs no removal from the list and no
    // graph event.
    hr = pPin->AddMediaType(*pMediaType);
    if (FAILED(hr))
    {
        delete pPin;
        return hr;
    }
    AddOutputPin(pPin);
    NotifyPinsChanged();
    *ppIPin = pPin;
    // A second reference, for the caller; the first, taken in AddOutputPin, belongs to the list.
    pPin->NonDelegatingAddRef();
    return S_OK;
}

HRESULT DemuxerFilter::SetOutputPinMediaType(LPWSTR, AM_MEDIA_TYPE*)
{
    return E_NOTIMPL;
}

HRESULT DemuxerFilter::DeleteOutputPin(LPWSTR)
{
    return E_NOTIMPL;
}

void DemuxerFilter::RemoveOutputPins()
{
    CAutoLock lock(&m_csFilter);
    m_OutPins.RemoveAll();
    NotifyPinsChanged();
}

void DemuxerFilter::AddOutputPin(DemuxerPinOutput* pPin)
{
    pPin->NonDelegatingAddRef();
    m_OutPins.Add(pPin);
}

// The version goes up before the event is sent, so that pin enumerators already open are out of
// date by the time the graph reacts.
void DemuxerFilter::NotifyPinsChanged()
{
    IncrementPinVersion();
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
}

bool DemuxerFilter::CheckEOS()
{
    return m_OutPins.HasPendingEndOfStream();
}

// Gives the file name of the upstream filter. S_FALSE with an empty name means that the filter is
// no file source; CompleteConnect accepts that and connects without a name.
HRESULT DemuxerFilter::GetSourceName(std::wstring& name)
{
    name.clear();
    if (m_pInput == nullptr)
        return E_UNEXPECTED;
    IPin* pUpstream = nullptr;
    HRESULT hr = m_pInput->ConnectedTo(&pUpstream);
    if (FAILED(hr))
        return hr;
    PIN_INFO info{};
    hr = pUpstream->QueryPinInfo(&info);
    // QueryPinInfo has put its own reference on info.pFilter, so the pin is no longer needed.
    pUpstream->Release();
    if (FAILED(hr))
        return hr;
    if (info.pFilter == nullptr)
        return E_FAIL;
    IFileSourceFilter* pSource = nullptr;
    hr = info.pFilter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pSource));
    // Drops the reference from QueryPinInfo; pSource, if there is one, holds its own.
    info.pFilter->Release();
    if (FAILED(hr) || pSource == nullptr)
        return S_FALSE;
    LPOLESTR pszName = nullptr;
    hr = pSource->GetCurFile(&pszName, nullptr);
    pSource->Release();
    if (FAILED(hr))
        return hr;
    if (pszName != nullptr)
        name = pszName;
    // GetCurFile allocated the text for its caller; null is allowed here.
    CoTaskMemFree(pszName);
    return S_OK;
}

// The order matters: the core must have seen the stream through the reader before
// SizeInputAllocator asks it for bitrate and spread, and before it can name an index file. The
// first failure ends the connection attempt.
HRESULT DemuxerFilter::CompleteConnect()
{
    std::wstring name;
    HRESULT hr = GetSourceName(name);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    hr = m_pDemuxer->CompleteConnect(m_pInput->GetReader(), name.c_str());
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    hr = SizeInputAllocator();
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    std::wstring indexName;
    m_pDemuxer->GetIndexFileName(indexName);
    SetIndexDefaultFileName(indexName);
    return S_OK;
}

HRESULT DemuxerFilter::SizeInputAllocator()
{
    IMemAllocator* pAllocator = m_pInput->GetPullAllocator();
    if (pAllocator == nullptr)
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES request{};
    // Starts from the present properties so that alignment and prefix stay as they are; only size
    // and count are replaced below.
    HRESULT hr = pAllocator->GetProperties(&request);
    if (FAILED(hr))
        return hr;
    request.cbBuffer = static_cast<LONG>(INPUT_BUFFER_SIZE);
    request.cBuffers = static_cast<LONG>(InputBufferCount(m_pDemuxer->GetInfo(Demuxer::INFO_BITRATE),
                                                          m_pDemuxer->GetInfo(Demuxer::INFO_SPREAD),
                                                          m_pSettings->m_dwInitDataLength));
    ALLOCATOR_PROPERTIES actual{};
    // Must happen while the allocator is not committed, otherwise it answers
    // VFW_E_ALREADY_COMMITTED.
    return pAllocator->SetProperties(&request, &actual);
}

// Undoes what a connection set up: the output pins, the window and times, the core's work, and the
// stream type and index names taken from the old input.
void DemuxerFilter::ReleaseInput()
{
    RemoveOutputPins();
    ResetStreaming();
    if (m_pDemuxer != nullptr)
        m_pDemuxer->Stop();
    SetStreamType(0);
    SetIndexFileNames(std::wstring_view(), true);
    SetIndexDefaultFileName(std::wstring_view());
}

void DemuxerFilter::SetIndexDefaultFileName(std::wstring_view name)
{
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    m_pSettings->SetIndexDefaultFileName(name);
}

// Returns the core's time, the receive window and the collected values to their start. Nothing may
// be delivering meanwhile, as the window is emptied without a lock of this method's own; Pause and
// Stop hold the streaming lock around the call.
void DemuxerFilter::ResetStreaming()
{
    if (m_pDemuxer != nullptr)
        m_pDemuxer->ResetTime();
    // An emptied window gives its buffers back, which also completes a decommit that waited for them.
    if (CSequentialAllocator* pAllocator = GetInputAllocator())
        pAllocator->Reset();
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    m_llValues.clear();
}

CSequentialAllocator* DemuxerFilter::GetInputAllocator()
{
    return m_pInput != nullptr ? m_pInput->GetSequentialAllocator() : nullptr;
}

// Takes over the caller's reference without adding one; the former core is released first.
void DemuxerFilter::ReplaceDemuxer(IDemuxerPull* pDemuxer)
{
    if (m_pDemuxer != nullptr)
        m_pDemuxer->Release();
    m_pDemuxer = pDemuxer;
}

// Offers the window's first dwLength bytes to the core and returns how many it took. 0 means it
// needs more data, -1 that it threw. The window itself is not moved: the caller advances it and
// m_llWindowPosition together.
LONGLONG DemuxerFilter::ProcessWindow(CSequentialAllocator* pAllocator, LONGLONG llPosition, DWORD dwLength)
{
    DWORD dwValid = 0;
    const BYTE* pData = pAllocator->GetValid(&dwValid);
    UINT32 dwConsumed = dwLength;
    // The pins' runs of deliveries: this thread's until SendQueued ends them.
    m_OutPins.BeginRun();
    try
    {
        SPL_LOG(Logging::CAT_TRACE, 7, L"DemuxerFilter::Receive ProcessData at %I64d", llPosition);
        // dwConsumed goes in as the bytes available and comes back as the bytes used.
        m_pDemuxer->ProcessData(llPosition, pData, &dwConsumed);
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerFilter::Receive ProcessData EXCEPTION");
        // The run of deliveries ends all the same: its samples go out and the input buffers they hold come back.
        SendQueued();
        return -1;
    }
    if (dwConsumed > dwLength)
    {
        // The window holds no more: a larger count would release buffers still being read into.
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerFilter::Receive consumed %u of %u bytes", dwConsumed, dwLength);
        dwConsumed = dwLength;
    }
    // Must come before the pull thread asks for its next buffer: until the run ends, its open
    // holds keep input samples referenced, and GetBuffer could wait for one of them.
    SendQueued();
    return dwConsumed;
}

// Times on the input are byte positions multiplied by UNITS. m_llWindowPosition is kept as the
// stream position of the window's first byte, so each Advance here goes with an equal change of
// it.
HRESULT DemuxerFilter::Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequested)
{
    CSequentialAllocator* pAllocator = GetInputAllocator();
    if (pAllocator == nullptr || m_pDemuxer == nullptr || pSample == nullptr)
        return E_UNEXPECTED;
    // The bytes before the requested start in a buffer read from an aligned-down position.
    const LONGLONG llSkip = rtRequested >= rtStart ? (rtRequested - rtStart) / UNITS : 0;
    const LONGLONG llBuffer = rtStart / UNITS;
    // Must be read before AddBuffer: these leftover bytes lie directly in front of the new buffer
    // and put the window's start that far back.
    DWORD dwBefore = 0;
    pAllocator->GetValid(&dwBefore);
    pAllocator->AddBuffer(pSample);
    DWORD dwValid = 0;
    pAllocator->GetValid(&dwValid);
    // A buffer shorter than the skip (the requested start lies past its data) is skipped whole; the skipped bytes
    // leave the window now, so that a short window that waits for the next buffer holds only wanted bytes.
    const auto dwSkip = static_cast<DWORD>(std::min<LONGLONG>(llSkip, dwValid));
    // With 100 bytes left over and a buffer read from byte 4096, the window starts at 3996. After
    // a seek to byte 5000 read from 4096, nothing is left over and 904 bytes are skipped: 4096 - 0
    // + 904 = 5000.
    m_llWindowPosition = llBuffer - dwBefore + dwSkip;
    if (dwSkip > 0)
    {
        const HRESULT hr = pAllocator->Advance(static_cast<LONG>(dwSkip));
        if (FAILED(hr))
            return hr;
    }
    // 188 bytes wait, 189 go to the core. What waits stays in the window for the next Receive or
    // for EndOfStream.
    const DWORD dwLength = dwValid - dwSkip;
    // One transport packet or less: the bytes wait for the next buffer, which may complete a unit.
    if (dwLength <= 188)
        return S_OK;
    const LONGLONG llConsumed = ProcessWindow(pAllocator, m_llWindowPosition, dwLength);
    if (llConsumed < 0)
        return E_UNEXPECTED;
    m_llWindowPosition += llConsumed;
    // When the window ends at the region's end, this result includes that of moving its tail.
    return pAllocator->Advance(static_cast<LONG>(llConsumed));
}

// Runs after the last buffer. Unlike Receive it has no minimum length, since no further buffer
// will complete a unit.
HRESULT DemuxerFilter::EndOfStream()
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"EndOfStream");
    // The window's rest, however short, goes to the core while it still takes some.
    CSequentialAllocator* pAllocator = GetInputAllocator();
    if (pAllocator != nullptr && m_pDemuxer != nullptr)
    {
        DWORD dwValid = 0;
        while (pAllocator->GetValid(&dwValid) != nullptr && dwValid > 0)
        {
            const LONGLONG llConsumed = ProcessWindow(pAllocator, m_llWindowPosition, dwValid);
            // Ends the loop when the core takes nothing or has thrown; otherwise each pass
            // shortens the window, so the loop cannot run forever.
            if (llConsumed <= 0)
                break;
            m_llWindowPosition += llConsumed;
            if (FAILED(pAllocator->Advance(static_cast<LONG>(llConsumed))))
                break;
        }
    }
    // With this answer from the core the output pins get no end of stream, and S_FALSE tells the
    // caller so.
    if (m_pDemuxer != nullptr && m_pDemuxer->CheckPlayBackward() == 1)
        return S_FALSE;
    m_OutPins.EndOfStream();
    return S_OK;
}

// Leaves the window and the core alone, since a delivery may still be under way; EndFlush resets
// them.
HRESULT DemuxerFilter::BeginFlush()
{
    m_OutPins.BeginFlush();
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    m_llValues.clear();
    return S_OK;
}

HRESULT DemuxerFilter::EndFlush()
{
    // Before the output pins leave the flush, so that no bytes from before it are delivered after
    // it.
    ResetStreaming();
    m_OutPins.EndFlush();
    return S_OK;
}

void DemuxerFilter::OnSeek()
{
    // The old window goes before the new segment starts, so that its bytes are not taken for data
    // at the new position.
    ResetStreaming();
    if (m_pDemuxer != nullptr)
        m_pDemuxer->NewSegment();
}

// From the stopped state the outputs are activated before the input, because they must be ready
// when the first data arrives. From running only the state changes.
HRESULT DemuxerFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hrInput = S_OK;
    if (m_State == State_Stopped)
    {
        try
        {
            LogFilterGraph(m_pGraph);
            m_OutPins.ActivateAll();
            CAutoLock streaming(&m_csStreaming);
            // Under the streaming lock and before the input starts, so the first buffer meets an
            // empty window.
            ResetStreaming();
            if (m_pInput != nullptr && m_pInput->IsConnected())
            {
                hrInput = m_pInput->Active();
                if (FAILED(hrInput))
                    SPL_LOG_FAILED(hrInput);
            }
            // Set before CBaseFilter::Pause, which activates the pins itself when it still finds
            // the filter stopped. It is also set when the input failed to start, so that a later
            // Stop does its full work.
            m_State = State_Paused;
        }
        catch (...)
        {
            SPL_LOG(Logging::CAT_ERROR, 1, L"CBaseSplitterFilter::Pause EXCEPTION");
            return E_UNEXPECTED;
        }
    }
    else
    {
        m_State = State_Paused;
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"P A U S E");
    const HRESULT hr = CBaseFilter::Pause();
    // An input that failed to start takes precedence over the base class's result.
    return FAILED(hrInput) ? hrInput : hr;
}

HRESULT DemuxerFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Paused)
        SPL_LOG(Logging::CAT_TRACE, 1, L"Run from State_Paused");
    else if (m_State == State_Stopped)
        SPL_LOG(Logging::CAT_TRACE, 1, L"Run from State_Stopped");
    // From the stopped state the base class calls Pause first, which activates the pins.
    return CBaseFilter::Run(tStart);
}

// Works from the source of data downwards: waits for copy buffers are ended, the input is stopped,
// then the outputs are deactivated and the window emptied. A second call returns at once.
HRESULT DemuxerFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    SPL_LOG(Logging::CAT_TRACE, 1, L"STOP");
    // Downstream may keep its samples past its own Stop: a pull thread waiting for a copy buffer must end too.
    for (UINT32 i = 0; DemuxerPinOutput* pPin = m_OutPins.GetPin(i); ++i)
        pPin->StopCopying();
    // Before the streaming lock is taken: the pull thread delivers under that lock and must be
    // able to finish.
    if (m_pInput != nullptr && m_pInput->IsConnected())
        m_pInput->Inactive();
    {
        CAutoLock streaming(&m_csStreaming);
        m_OutPins.DeactivateAll();
        ResetStreaming();
    }
    // Set here directly, as the pins have been deactivated above without CBaseFilter::Stop.
    m_State = State_Stopped;
    return S_OK;
}
} // namespace DMX
