#include "navigation/NavManager.h"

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

HRESULT NavManager::Init(IInputStreamReader* pReader, SPL::ParserProcessorBase* pScanParser, UINT32)
{
    Reset();
    m_pReader = pReader;
    m_pScanParser = pScanParser;
    return S_OK;
}

void NavManager::Reset()
{
    SPL_SYS::CAutoLock lock(this);
    DeleteScanParser();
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
    return S_OK;
}

HRESULT NavManager::CheckPlayBackward()
{
    return S_FALSE;
}

void NavManager::DeleteScanParser()
{
    delete m_pScanParser;
    m_pScanParser = nullptr;
}
} // namespace DMX::NAV
