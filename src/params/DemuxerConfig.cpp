/*
 * Writes single fields of the embedded settings record under the settings lock, without going
 * through the parameters' SetValue or CommitChanges.
 */
#include "params/DemuxerConfig.h"

namespace DMX
{
HRESULT DemuxerConfig::CheckVersion()
{
    return m_dwVersion == 1 ? S_OK : E_FAIL;
}

DemuxerSettings* DemuxerConfig::GetSettings()
{
    // The lock covers just the read of a pointer that is fixed at construction; callers then use
    // the record's fields without it.
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    return m_pSettings;
}

void DemuxerConfig::SetStreamType(UINT32 dwType)
{
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    m_pSettings->m_dwStreamType = dwType;
}

void DemuxerConfig::SetBaseTime(REFERENCE_TIME rtTime)
{
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    m_pSettings->m_rtBaseTime = rtTime;
}

void DemuxerConfig::SetIndexFileNames(std::wstring_view name, bool bForce)
{
    SPL_SYS::CAutoLock lock(&m_SettingsLock);
    if (bForce || m_pSettings->GetIndexToLoad().empty())
        m_pSettings->SetIndexToLoad(name);
    if (bForce || m_pSettings->GetIndexToSave().empty())
        m_pSettings->SetIndexToSave(name);
}
} // namespace DMX
