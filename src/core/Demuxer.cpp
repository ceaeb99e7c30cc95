/*
 * Ties the parts of the demultiplexer together and passes the filter's calls on to them.
 * CompleteConnect runs first: it resets the registry, lets the dispatcher detect the source, and
 * then brings up navigation and the index manager, each reading through a view of its own. After
 * that ProcessData feeds bytes to the dispatcher, while NewSegment and CheckPlayBackward use
 * navigation's state to restart the outputs or finish them. The stream registry is the state they
 * share, and Stop takes the connection down again.
 */
#include "core/Demuxer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "core/FileTypeChecker.h"
#include "core/SRStream.h"
#include "navigation/NavManager.h"
#include "streamlib/Logging.h"

namespace DMX
{
Demuxer* Demuxer::Create(DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, BYTE bStreamParser)
{
    return new (std::nothrow) Demuxer(pSettings, pCallback, bStreamParser);
}

// The registry has to be constructed before the dispatcher and the index manager, which both take
// its address. Navigation is allocated without throwing, so the constructor succeeds even when
// that fails; the methods here that call into navigation therefore test the pointer first.
Demuxer::Demuxer(DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, BYTE bStreamParser)
    : m_pCallback(pCallback), m_pSettings(pSettings), m_Root(pSettings),
      m_Dispatcher(pSettings, pCallback, &m_Root, bStreamParser), m_IndexManager(&m_Root),
      m_pNavManager(new (std::nothrow) NAV::NavManager(this))
{
}

Demuxer::~Demuxer()
{
    // The destructor's body runs before the members are destroyed, so navigation goes while the
    // registry, the dispatcher and the view it reads through still exist.
    delete m_pNavManager;
    m_pNavManager = nullptr;
}

void Demuxer::GetSettings(DemuxerSettings& settings) const
{
    // Without a settings record the caller's structure is left as it was.
    if (m_pSettings != nullptr)
        settings = *m_pSettings;
}

HRESULT Demuxer::MapStreamId(IDemuxerPinOutput* pOutput, UINT32 dwStreamId, UINT32 dwCode, UINT32 dwSubStream,
                             UINT32 dwDataOffset, UINT32, UINT64* pHandle)
{
    return m_Dispatcher.GetDataParser().MapStreamId(pOutput, dwStreamId, dwCode, dwSubStream, dwDataOffset, pHandle);
}

HRESULT Demuxer::UnmapStreamId(IDemuxerPinOutput* pOutput, UINT64 qwHandle)
{
    return m_Dispatcher.GetDataParser().UnmapStreamId(pOutput, qwHandle);
}

// Asks the parser whether it would accept the PID before creating the sink, so a refused PID
// leaves nothing to undo. Once the mapping succeeds, the sink stays with the dispatcher.
HRESULT Demuxer::MapPID(IDemuxerPinOutput* pOutput, UINT32 dwPID, UINT32 dwContent, UINT32, UINT32 dwStreamCode,
                        UINT64* pHandle, UINT32 dwPayloadOffset)
{
    CommonDataParser& parser = m_Dispatcher.GetDataParser();
    // The check, the sink and the mapping in one hold of the parser lock: nothing else decides in between.
    SPL_SYS::CAutoLock lock(&parser.GetLock());
    if (pHandle == nullptr)
        return E_POINTER;
    const HRESULT hr = parser.CheckMapPID(dwPID, dwContent);
    if (FAILED(hr))
        return hr;
    // Of the key's parts only the PID varies here, so sinks for different PIDs get different keys.
    const SPL::StreamKey key(0x7FFFFFFF, 0, 0, dwPID, 1);
    IDataDispatcherCallback* sink = m_Dispatcher.CreateCallback(key, pOutput);
    if (sink == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT mapped = parser.MapPID(pOutput, dwPID, dwContent, sink, pHandle, dwPayloadOffset, dwStreamCode);
    // The parser did not take the sink, so it is given back to the dispatcher that made it.
    if (FAILED(mapped))
        m_Dispatcher.DeleteCallback(sink);
    return mapped;
}

HRESULT Demuxer::UnmapPID(IDemuxerPinOutput* pOutput, UINT64 qwHandle, WORD wPID)
{
    return m_Dispatcher.GetDataParser().UnmapPID(pOutput, qwHandle, wPID);
}

void Demuxer::Release()
{
    // The object must come from new, as Create makes it, and must not be touched after this call.
    delete this;
}

// The order matters: the scan parser is created from what detection found, navigation needs that
// parser and the type code, and the index manager needs a navigation that is already initialised.
HRESULT Demuxer::CompleteConnect(IInputStreamReader* pReader, const wchar_t* pszSourceName)
{
    m_Root.Reset();
    if (m_pNavManager == nullptr)
        return E_OUTOFMEMORY;
    m_pNavManager->m_pCallback = m_pCallback;
    // S_OK here means that the refused file type was recognised, so it ends the connection; other
    // results let it go on.
    if (FileTypeChecker::Check(pReader) == S_OK)
        return E_FAIL;
    // The scan limit is read from the live record, or from a default-constructed one when there is
    // no record.
    const UINT32 initLength =
        m_pSettings != nullptr ? m_pSettings->m_dwInitDataLength : DemuxerSettings().m_dwInitDataLength;
    HRESULT hr = m_Dispatcher.Init(pReader, initLength);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    SPL::ParserProcessorBase* scan = m_Dispatcher.GetDataParser().CreateScanParser(m_pNavManager->GetNavParser());
    if (scan == nullptr)
        return E_OUTOFMEMORY;
    // Navigation and the index build read the source through views of their own, so that their positions never
    // move playback's.
    std::unique_ptr<InputReaderView> navReader;
    std::unique_ptr<InputReaderView> indexReader;
    try
    {
        navReader = m_Dispatcher.GetReaderView()->CreateView();
        indexReader = m_Dispatcher.GetReaderView()->CreateView();
    }
    catch (const std::bad_alloc&)
    {
        // Navigation has not been given the scan parser yet, so it is still freed here; from the
        // Init call below on, this method no longer deletes it.
        delete scan;
        return E_OUTOFMEMORY;
    }
    try
    {
        hr = m_pNavManager->Init(navReader.get(), scan, m_Dispatcher.GetDataParser().GetTypeCode());
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"CBaseSplitterFilter::CompleteConnect EXCEPTION");
        hr = E_FAIL;
    }
    // The view is kept even when Init failed, so that a pointer navigation may have stored does
    // not outlive it. The index manager's view is treated the same way below.
    m_pNavReader = std::move(navReader);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    const DemuxerSettings settings = m_pSettings != nullptr ? *m_pSettings : DemuxerSettings();
    hr = m_IndexManager.Init(indexReader.get(), pszSourceName, settings.m_dwIndexingMode, m_pNavManager, &m_Dispatcher);
    m_pIndexReader = std::move(indexReader);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    if (m_pCallback != nullptr)
        m_pCallback->Notify(NOTIFY_STREAM_TYPE);
    return S_OK;
}

INavManager* Demuxer::GetNavigation()
{
    return m_pNavManager;
}

HRESULT Demuxer::ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength)
{
    return m_Dispatcher.ProcessData(llPosition, pData, pdwLength);
}

// The users of the source are reset before their views are destroyed, and the callback is told
// last, when the old connection is gone.
void Demuxer::Stop()
{
    m_IndexManager.Reset();
    m_Dispatcher.Reset();
    m_Root.Reset();
    if (m_pNavManager != nullptr)
        m_pNavManager->Reset();
    // Their users forgot them above.
    m_pNavReader.reset();
    m_pIndexReader.reset();
    if (m_pCallback != nullptr)
        m_pCallback->Notify(NOTIFY_STREAM_TYPE);
}

void Demuxer::ResetTime()
{
    m_Dispatcher.ResetTime();
}

HRESULT Demuxer::Rescan()
{
    if (m_pNavManager == nullptr)
        return E_OUTOFMEMORY;
    return m_pNavManager->Rescan();
}

// Times are rebased even without navigation; the rest needs its seek state. That state is copied
// once, so all outputs get the same start, stop and rate.
void Demuxer::NewSegment()
{
    m_Dispatcher.RebaseTime();
    if (m_pNavManager == nullptr)
        return;
    const NAV::NavSeekState state = *m_pNavManager->GetSeekState();
    std::vector<SRStream*> streams;
    m_Root.GetStreams(streams);
    for (SRStream* stream : streams)
    {
        const auto& pictures = stream->m_SeekData.m_PictureList;
        // Replaces whatever was left to deliver with the pictures the seek selected, also for
        // streams without an output.
        stream->m_SeekData.m_DeliveryList.assign(pictures.begin(), pictures.end());
        if (stream->m_pOutput != nullptr)
            stream->m_pOutput->NewSegment(state.m_posStart.m_llTime, state.m_posStop.m_llTime, state.m_dLastRate);
    }
}

// Returns 1 when navigation made a backward step and playback goes on. Otherwise the remaining
// data is flushed before end of stream is signalled, since the outputs should get it first, and
// the result is 0.
UINT32 Demuxer::CheckPlayBackward()
{
    if (m_pNavManager != nullptr && m_pNavManager->CheckPlayBackward() == S_OK)
        return 1;
    // What the streams still hold (a bare stream's last unit, a carrier's cut packet) goes out before the end.
    m_Dispatcher.EndOfData(0, nullptr, 0);
    m_Dispatcher.EndOfStream();
    return 0;
}

// First positions of 188, 5000 and 2000 give 5000 - 188 = 4812. A single positioned stream gives
// 0.
UINT32 Demuxer::GetSpread() const
{
    std::vector<SRStream*> streams;
    m_Root.GetStreams(streams);
    LONGLONG smallest = std::numeric_limits<LONGLONG>::max();
    LONGLONG largest = std::numeric_limits<LONGLONG>::min();
    for (const SRStream* stream : streams)
    {
        if (stream->m_llPosFirst == TIME_NOT_SET)
            continue;
        smallest = std::min(smallest, stream->m_llPosFirst);
        largest = std::max(largest, stream->m_llPosFirst);
    }
    // Still true only if no stream had a position, because the start values are the wrong way
    // round: smallest at the maximum and largest at the minimum.
    if (largest < smallest)
        return 0;
    // The difference of two 64-bit positions can exceed 64 signed bits, so it is taken in 128 bits
    // and then capped at 4294967295.
    const unsigned __int128 spread = static_cast<unsigned __int128>(static_cast<__int128>(largest) - smallest);
    return spread > std::numeric_limits<UINT32>::max() ? std::numeric_limits<UINT32>::max()
                                                       : static_cast<UINT32>(spread);
}

UINT32 Demuxer::GetInfo(UINT32 dwCode)
{
    switch (dwCode)
    {
    case INFO_BITRATE:
        return m_Root.m_dwBitrate;
    case INFO_STREAM_TYPE:
        return m_Dispatcher.GetDataParser().GetTypeCode();
    case INFO_SPREAD:
        return GetSpread();
    case INFO_FRAME_DURATION:
        return m_Root.GetFrameDuration();
    case INFO_RESERVED:
    default:
        return 0;
    }
}

// Any non-zero value is stored as 1, in the registry and not in the settings record. Other options
// are ignored and still answer S_OK.
HRESULT Demuxer::SetOption(UINT32 dwOption, UINT32 dwValue)
{
    if (dwOption == OPTION_ALWAYS_PTS_NAVIGATION)
        m_Root.m_bAlwaysPtsNavigation = dwValue != 0 ? 1 : 0;
    return S_OK;
}

HRESULT Demuxer::SetStreamTypeOverride(WORD wStreamType, WORD wReplacement)
{
    return m_Dispatcher.GetDataParser().SetStreamTypeOverride(wStreamType, wReplacement);
}

HRESULT Demuxer::IndexLoad(const wchar_t* pszName)
{
    const HRESULT hr = m_IndexManager.IndexLoad(pszName);
    // Success codes other than S_OK also stop here, so the index is announced as ready only after
    // a complete S_OK. The announcement itself fails only on a real error code.
    if (hr != S_OK)
    {
        SPL_LOG_NOT_SOK(hr);
        return hr;
    }
    const HRESULT ready = m_IndexManager.NotifyIndexReady();
    if (FAILED(ready))
    {
        SPL_LOG_FAILED(ready);
        return ready;
    }
    return S_OK;
}

HRESULT Demuxer::IndexSave(const wchar_t* pszName)
{
    return m_IndexManager.IndexSave(pszName);
}

HRESULT Demuxer::SetIndexingStatus(UINT32 dwStatus)
{
    return m_IndexManager.SetIndexingStatus(dwStatus);
}

UINT32 Demuxer::GetIndexingStatus()
{
    return m_IndexManager.GetIndexingStatus();
}

HRESULT Demuxer::GetIndexFileName(std::wstring& name)
{
    return m_IndexManager.GetIndexFileName(name);
}

HRESULT Demuxer::SetMediaIndex(IMediaIndexInternal* pIndex)
{
    if (m_pNavManager == nullptr)
        return E_OUTOFMEMORY;
    return m_pNavManager->SetMediaIndex(pIndex);
}
} // namespace DMX
