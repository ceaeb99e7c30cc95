/*
 * Holds the connection between the core and one source: Init takes over a reader and a scan
 * parser, and Reset or the destructor lets them go. Init and Rescan both go through UpdateRegistry
 * to refresh the core's stream registry, while the seek and duration queries return fixed answers.
 */
#include "navigation/NavManager.h"

#include "core/Demuxer.h"
#include "core/IInputStreamReader.h"
#include "core/SRStream.h"
#include "streamlib/ParserProcessorBase.h"

namespace DMX::NAV
{
NavManager::~NavManager()
{
    DeleteScanParser();
}

LONGLONG NavManager::GetTotalLength()
{
    return TIME_NOT_SET;
}

LONGLONG NavManager::GetAvailableLength()
{
    return TIME_NOT_SET;
}

HRESULT NavManager::SetMediaIndex(IMediaIndexInternal*)
{
    return S_OK;
}

void NavManager::OnIndexReady(bool) {}

HRESULT NavManager::Seek(const NavSeekData&, const NavSeekData&, float)
{
    return S_FALSE;
}

HRESULT NavManager::SetRate(float)
{
    return S_OK;
}

HRESULT NavManager::Reseek()
{
    // Replays the stored positions and rate through the virtual Seek; after a Reset these are
    // empty positions and 1.0.
    return Seek(m_SeekState.m_posStart, m_SeekState.m_posStop, static_cast<float>(m_SeekState.m_dLastRate));
}

LONGLONG NavManager::GetDurationInFormat(UINT32)
{
    return TIME_NOT_SET;
}

LONGLONG NavManager::GetCurrentPosition(UINT32)
{
    return 0;
}

bool NavManager::IsInitialized()
{
    return m_bReady != 0;
}

HRESULT NavManager::Init(IInputStreamReader* pReader, SPL::ParserProcessorBase* pScanParser, UINT32 dwStreamType)
{
    // Must come before the assignments: it deletes the parser of an earlier Init and would
    // otherwise delete the new one. For the same reason pScanParser must not be the parser already
    // held.
    Reset();
    m_pReader = pReader;
    m_pScanParser = pScanParser;
    if (m_pDemuxer != nullptr)
    {
        SRRoot& root = m_pDemuxer->GetRoot();
        root.m_bContainer = dwStreamType == E_STREAM_TYPE_TRANSPORT || dwStreamType == E_STREAM_TYPE_PROGRAM ||
                                    dwStreamType == E_STREAM_TYPE_SYSTEM || dwStreamType == E_STREAM_TYPE_PVA
                                ? 1
                                : 0;
        root.m_dwType = dwStreamType;
        root.m_bBackward = 0;
        root.m_bFast = 0;
        root.m_dRate = 1.0;
        UpdateRegistry();
    }
    return S_OK;
}

// Needs m_pDemuxer set; both callers check it first.
void NavManager::UpdateRegistry()
{
    SRRoot& root = m_pDemuxer->GetRoot();
    DemuxerSettings settings;
    m_pDemuxer->GetSettings(settings);
    root.UpdateBaseTime();
    // Without a reader, as after Reset, the length counts as 0.
    root.CalculateBitrate(m_pReader != nullptr ? m_pReader->GetLength() : 0, settings);
}

void NavManager::Reset()
{
    // m_posDuration, m_dwTimePerFrame and m_bReady keep their values.
    SPL_SYS::CAutoLock lock(this);
    DeleteScanParser();
    m_pReader = nullptr;
    m_bInitDone = 0;
    m_SeekState.m_bIndexDuration = 0;
    m_SeekState.m_llSeekStart = TIME_NOT_SET;
    m_SeekState.m_llSeekStop = TIME_NOT_SET;
    m_SeekState.m_posStart.Reset();
    m_SeekState.m_posStop.Reset();
    m_SeekState.m_dLastRate = 1.0;
}

HRESULT NavManager::Rescan()
{
    if (m_pDemuxer == nullptr)
        return S_OK;
    std::vector<SRStream*> streams;
    m_pDemuxer->GetRoot().GetStreams(streams);
    for (SRStream* stream : streams)
        stream->ClearUnits();
    UpdateRegistry();
    // Notified last, so a callback that reads the registry finds the refreshed values.
    if (m_pCallback != nullptr)
        m_pCallback->Notify(NOTIFY_RESCAN);
    return S_OK;
}

HRESULT NavManager::CheckPlayBackward()
{
    return S_FALSE;
}

void NavManager::DeleteScanParser()
{
    delete m_pScanParser;
    // Cleared so that the destructor after a Reset deletes nothing twice.
    m_pScanParser = nullptr;
}
} // namespace DMX::NAV
