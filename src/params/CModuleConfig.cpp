/*
 * Finds parameters by GUID for the single-value calls and runs the operations that span the whole
 * list. Commit, discard and reset each pick their parameters in list order and end in Conclude,
 * where the subclass checks the set before flags are cleared and sinks are told. Exceptions in
 * these three are turned into an HRESULT, so none crosses the interface. The lock covers the sink
 * list but not the parameters.
 */
#include "params/CModuleConfig.h"

#include <algorithm>

namespace ModuleConfig
{
CModuleConfig::CModuleConfig(const CLSID& clsid, DWORD dwVersion) : m_dwVersion(dwVersion), m_clsid(clsid) {}

CModuleConfig::~CModuleConfig()
{
    for (CBaseParam* param : m_Params)
    {
        // Detach has to come before the release: a client may still hold a reference, and its
        // later calls must find no owner. If this was the last reference, the release destroys the
        // object.
        param->Detach();
        param->NonDelegatingRelease();
    }
}

void CModuleConfig::AddParameter(CBaseParam* pParam)
{
    m_Params.push_back(pParam);
}

CBaseParam* CModuleConfig::FindParameter(const GUID* pGuid) const
{
    if (pGuid == nullptr)
        return nullptr;
    for (CBaseParam* param : m_Params)
        if (param->Guid() == *pGuid)
            return param;
    return nullptr;
}

void CModuleConfig::NotifySinks(LONG count, const GUID* pGuids)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The copy keeps the walk valid when a sink changes the list from its callback. A sink added
    // during the walk is first called at the next notification.
    const std::vector<IModuleConfigSink*> sinks = m_Sinks;
    for (IModuleConfigSink* sink : sinks)
        if (std::find(m_Sinks.begin(), m_Sinks.end(), sink) != m_Sinks.end())
            sink->OnParamsChanged(count, pGuids);
}

HRESULT CModuleConfig::Conclude(const std::vector<CBaseParam*>& collected, VARIANT* pReason, HRESULT& hrChecked)
{
    std::vector<GUID> guids;
    guids.reserve(collected.size());
    for (const CBaseParam* param : collected)
        guids.push_back(param->Guid());
    const LONG count = static_cast<LONG>(guids.size());
    hrChecked = CheckChanges(count, guids.data(), pReason);
    // A refused check returns with the changed flags still set, so the next commit collects the
    // same parameters again.
    if (FAILED(hrChecked))
        return hrChecked;
    for (CBaseParam* param : collected)
        param->ClearChanged();
    // Runs after the flags are cleared, so a sink that looks at a parameter sees it as unchanged.
    // An empty collection also gets here, and the sinks are then called with a count of 0.
    NotifySinks(count, guids.data());
    return S_OK;
}

HRESULT CModuleConfig::GetClassID(CLSID* pClassID)
{
    if (pClassID == nullptr)
        return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
}

HRESULT CModuleConfig::IsDirty()
{
    return S_FALSE;
}

// FALSE keeps the value pending beside the field; GetValue passes TRUE to read the effective one.
// An unknown GUID answers E_UNEXPECTED here but E_INVALIDARG there.
HRESULT CModuleConfig::SetValue(const GUID* pGuid, const VARIANT* pValue)
{
    if (pGuid == nullptr || pValue == nullptr)
        return E_POINTER;
    CBaseParam* param = FindParameter(pGuid);
    if (param == nullptr)
        return E_UNEXPECTED;
    return param->SetValue(pValue, FALSE);
}

HRESULT CModuleConfig::GetValue(const GUID* pGuid, VARIANT* pValue)
{
    if (pGuid == nullptr || pValue == nullptr)
        return E_POINTER;
    // Done before the lookup so that an unknown GUID leaves an empty VARIANT. Old contents are
    // overwritten, not freed, so the caller must clear them beforehand.
    VariantInit(pValue);
    CBaseParam* param = FindParameter(pGuid);
    if (param == nullptr)
        return E_INVALIDARG;
    return param->GetValue(pValue, TRUE);
}

HRESULT CModuleConfig::GetParameter(const GUID* pGuid, IParamConfig** ppParam)
{
    if (ppParam == nullptr)
        return E_POINTER;
    CBaseParam* param = FindParameter(pGuid);
    if (param == nullptr)
    {
        *ppParam = nullptr;
        return E_INVALIDARG;
    }
    return GetInterface(static_cast<IParamConfig*>(param), reinterpret_cast<void**>(ppParam));
}

HRESULT CModuleConfig::HasParameter(const GUID* pGuid)
{
    if (pGuid == nullptr)
        return E_POINTER;
    return FindParameter(pGuid) != nullptr ? S_OK : S_FALSE;
}

// With no array or too little room nothing is copied and the needed count is returned: for 12
// parameters and room for 5, *pCount becomes 12 and the answer is S_FALSE.
HRESULT CModuleConfig::ListParameters(LONG* pCount, GUID* pGuids)
{
    if (pCount == nullptr)
        return E_POINTER;
    const LONG count = static_cast<LONG>(m_Params.size());
    if (pGuids == nullptr || *pCount < count)
    {
        *pCount = count;
        return S_FALSE;
    }
    for (std::size_t i = 0; i < m_Params.size(); ++i)
        pGuids[i] = m_Params[i]->Guid();
    *pCount = count;
    return S_OK;
}

HRESULT CModuleConfig::CommitChanges(VARIANT* pReason)
{
    // Declared outside the try so the handler can see how far the work got. Running out of memory
    // while collecting answers E_UNEXPECTED; an exception from a sink, after a check that held,
    // answers E_FAIL with the flags already cleared.
    HRESULT hrChecked = E_UNEXPECTED;
    try
    {
        std::vector<CBaseParam*> collected;
        // Read-only parameters are included whether changed or not, so the check and the sinks get
        // their GUIDs at every commit.
        for (CBaseParam* param : m_Params)
            if (param->IsChanged() || param->IsReadOnly())
            {
                collected.push_back(param);
            }
        return Conclude(collected, pReason, hrChecked);
    }
    catch (...)
    {
        return AnswerForException(hrChecked);
    }
}

HRESULT CModuleConfig::DiscardChanges()
{
    HRESULT hrChecked = E_UNEXPECTED;
    try
    {
        std::vector<CBaseParam*> collected;
        for (CBaseParam* param : m_Params)
        {
            if (!param->IsChanged())
                continue;
            // A read-only parameter refuses writes, so it skips the restore. It can still be
            // marked changed through SetVisible and is therefore collected below to have its flag
            // cleared.
            if (!param->IsReadOnly())
            {
                VARIANT effective;
                if (SUCCEEDED(param->GetValue(&effective, TRUE)))
                {
                    // Overwrites the pending value with the effective one. The result is not
                    // tested: the parameter is collected either way.
                    param->SetValue(&effective, FALSE);
                    VariantClear(&effective);
                }
            }
            collected.push_back(param);
        }
        return Conclude(collected, nullptr, hrChecked);
    }
    catch (...)
    {
        return AnswerForException(hrChecked);
    }
}

HRESULT CModuleConfig::ResetToDefaults()
{
    HRESULT hrChecked = E_UNEXPECTED;
    try
    {
        std::vector<CBaseParam*> collected;
        for (CBaseParam* param : m_Params)
        {
            if (param->IsReadOnly())
                continue;
            VARIANT value;
            if (FAILED(param->GetDefaultValue(&value)))
                continue;
            const HRESULT hr = param->SetValue(&value, FALSE);
            VariantClear(&value);
            // A parameter without a readable default, or one that refuses it, is left out of the
            // check and the notification, and the reset goes on with the rest.
            if (FAILED(hr))
                continue;
            collected.push_back(param);
        }
        return Conclude(collected, nullptr, hrChecked);
    }
    catch (...)
    {
        return AnswerForException(hrChecked);
    }
}

HRESULT CModuleConfig::AddNotifySink(IModuleConfigSink* pSink)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The list stores the bare pointer and takes no reference, so a sink must be removed before it
    // is destroyed. One added twice is called twice per notification, and a single
    // RemoveNotifySink drops both entries.
    m_Sinks.push_back(pSink);
    return S_OK;
}

HRESULT CModuleConfig::RemoveNotifySink(IModuleConfigSink* pSink)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    m_Sinks.erase(std::remove(m_Sinks.begin(), m_Sinks.end(), pSink), m_Sinks.end());
    return S_OK;
}
} // namespace ModuleConfig
