/*
 * Implements what parameters of every kind share: identity, flags, the link to the owning
 * container and the lookups in the list of valid values. Reading and writing the value itself is
 * left to the derived kinds, which use CheckWrite before a write and CheckEffectiveWrite after one
 * that reached the field. The owner pointer doubles as the alive flag: Detach clears it, and the
 * client calls that use the parameter's data test it first. The changed flag set here is what the
 * container later collects and clears.
 */
#include "params/CBaseParam.h"

#include <cwchar>

#include "params/CModuleConfig.h"

namespace ModuleConfig
{
namespace
{
// Compares by stored length, so text after an embedded null character counts too. A null BSTR has
// length 0 and therefore equals an empty one, and wmemcmp is not reached with a null pointer.
bool SameText(BSTR a, BSTR b)
{
    const UINT n = SysStringLen(a);
    return n == SysStringLen(b) && (n == 0 || std::wmemcmp(a, b, n) == 0);
}
} // namespace

CBaseParam::CBaseParam(CModuleConfig* pOwner, const GUID* pGuid, bool bReadOnly, const wchar_t* pszName, bool bVisible,
                       bool bPersistent)
    : CUnknown(L"CBaseParam", nullptr), m_pOwner(pOwner), m_pGuid(pGuid), m_bReadOnly(bReadOnly ? 1 : 0),
      m_pszName(pszName), m_bVisible(bVisible ? 1 : 0), m_bPersistent(bPersistent ? 1 : 0)
{
    // The reference of its creator, the container.
    NonDelegatingAddRef();
}

CBaseParam::~CBaseParam() = default;

HRESULT CBaseParam::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IParamConfig || riid == IID_IUnknown)
        return GetInterface(static_cast<IParamConfig*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CBaseParam::GetPersistSize() const
{
    // GUID 16, VARTYPE 2, the widest payload with room to spare, the visible flag 4.
    return 44;
}

void CBaseParam::Detach()
{
    m_pOwner = nullptr;
}

HRESULT CBaseParam::CheckWrite(const VARIANT* pValue) const
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pValue == nullptr)
        return E_POINTER;
    return IsReadOnly() ? E_ACCESSDENIED : S_OK;
}

// Uses the owner without testing it, so CheckWrite must have succeeded first. A failed check is
// passed on and leaves the changed flag as it was.
HRESULT CBaseParam::CheckEffectiveWrite()
{
    const HRESULT hr = m_pOwner->CheckChanges(1, m_pGuid, nullptr);
    if (SUCCEEDED(hr))
        m_bChanged = 0;
    return hr;
}

void CBaseParam::AddValidValue(std::unique_ptr<CParamLimit> pEntry)
{
    if (!m_pValidValues)
        m_pValidValues = std::make_unique<CValidValues>();
    m_pValidValues->Add(std::move(pEntry));
}

HRESULT CBaseParam::SetVisible(BOOL bVisible)
{
    if (IsDetached())
        return E_UNEXPECTED;
    m_bVisible = bVisible != 0 ? 1 : 0;
    // Set even if the visibility is the same as before, so the next commit includes this parameter
    // and its GUID reaches the sinks.
    m_bChanged = 1;
    return S_OK;
}

HRESULT CBaseParam::GetVisible(BOOL* pVisible)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pVisible == nullptr)
        return E_POINTER;
    *pVisible = m_bVisible;
    return S_OK;
}

HRESULT CBaseParam::GetGUID(GUID* pGuid)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pGuid == nullptr)
        return E_POINTER;
    *pGuid = *m_pGuid;
    return S_OK;
}

// The caller gets a fresh string and must free it with SysFreeString.
HRESULT CBaseParam::GetName(BSTR* pName)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pName == nullptr)
        return E_POINTER;
    *pName = SysAllocString(m_pszName);
    return *pName != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseParam::GetReadOnly(BOOL* pReadOnly)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pReadOnly == nullptr)
        return E_POINTER;
    *pReadOnly = m_bReadOnly;
    return S_OK;
}

HRESULT CBaseParam::Reserved()
{
    return E_NOTIMPL;
}

// Meant to be called twice: with both arrays null it answers S_FALSE and the number of entries,
// then with arrays of *pCount slots it fills them. Either array may be left out. For a list of 3,
// room for 5 writes three entries, empties two slots and sets the count to 3; room for 2 writes
// the first two and leaves the count at 2.
HRESULT CBaseParam::GetValidValues(LONG* pCount, VARIANT* pValues, BSTR* pLabels)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pCount == nullptr)
        return E_POINTER;
    if (!m_pValidValues)
    {
        *pCount = 0;
        return E_UNEXPECTED;
    }
    const UINT entries = m_pValidValues->GetCount();
    if (pValues == nullptr && pLabels == nullptr)
    {
        *pCount = static_cast<LONG>(entries);
        return S_FALSE;
    }
    // Also keeps a negative count from becoming a huge slot number in the unsigned cast below.
    if (*pCount < 1)
        return S_OK;
    // Slots beyond the list are emptied and the count tells how many entries were written.
    const UINT slots = static_cast<UINT>(*pCount);
    for (UINT i = 0; i < slots; ++i)
    {
        const CParamLimit* entry = m_pValidValues->GetAt(i);
        if (entry == nullptr)
        {
            if (pValues != nullptr)
                VariantInit(&pValues[i]);
            if (pLabels != nullptr)
                pLabels[i] = nullptr;
            continue;
        }
        const HRESULT hr =
            entry->GetEntry(pValues != nullptr ? &pValues[i] : nullptr, pLabels != nullptr ? &pLabels[i] : nullptr);
        if (FAILED(hr))
            return hr;
    }
    if (slots > entries)
        *pCount = static_cast<LONG>(entries);
    return S_OK;
}

HRESULT CBaseParam::GetValueName(const VARIANT* pValue, BSTR* pLabel)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pValue == nullptr || pLabel == nullptr)
        return E_POINTER;
    const UINT entries = m_pValidValues ? m_pValidValues->GetCount() : 0;
    // Walks from the last entry to the first, so where several entries match the value, the one
    // added last supplies the label. The decrement sits in the condition because an unsigned index
    // cannot go below 0; with no list the loop does not run.
    for (UINT i = entries; i-- > 0;)
    {
        const CParamLimit* entry = m_pValidValues->GetAt(i);
        if (entry != nullptr && entry->Matches(pValue))
            return entry->GetEntry(nullptr, pLabel);
    }
    return E_UNEXPECTED;
}

HRESULT CBaseParam::GetValueByName(BSTR label, VARIANT* pValue)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pValue == nullptr)
        return E_POINTER;
    const UINT entries = m_pValidValues ? m_pValidValues->GetCount() : 0;
    for (UINT i = entries; i-- > 0;)
    {
        const CParamLimit* entry = m_pValidValues->GetAt(i);
        // GetEntry hands out a copy of the label, which has to be freed before the loop goes on or
        // returns. An entry whose label cannot be copied is skipped and does not end the search.
        BSTR entryLabel = nullptr;
        if (entry == nullptr || FAILED(entry->GetEntry(nullptr, &entryLabel)))
            continue;
        const bool same = SameText(entryLabel, label);
        SysFreeString(entryLabel);
        // The value is fetched only after the label matches, so the caller's VARIANT stays
        // untouched when nothing is found. As in GetValueName, the entry added last wins among
        // equal labels.
        if (same)
            return entry->GetEntry(pValue, nullptr);
    }
    return E_UNEXPECTED;
}
} // namespace ModuleConfig
