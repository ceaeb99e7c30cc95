/*
 * Holds a text as a pending copy, a default and a field reached through two accessors. A direct
 * write goes to the field and refreshes the pending copy; any other replaces the pending copy
 * alone and marks the parameter changed. Reads hand out a new BSTR. Detaching drops the accessors,
 * so the methods that read the field test for it first.
 */
#include "params/CParamStrWSTRING.h"

#include <utility>

#include "params/GuardedCall.h"

namespace ModuleConfig
{
namespace
{
// The units the text takes in UTF-16: a character above U+FFFF is a surrogate pair.
ULONG Utf16Units(std::wstring_view text)
{
    ULONG units = 0;
    // With a 32-bit wchar_t, "A" followed by U+1F600 gives 1 + 2 = 3; with a 16-bit one the two
    // surrogates count 1 each, for the same 3.
    for (const wchar_t c : text)
        units += static_cast<std::uint32_t>(c) > 0xFFFF && static_cast<std::uint32_t>(c) <= 0x10FFFF ? 2 : 1;
    return units;
}

HRESULT PutText(VARIANT* pValue, const std::wstring& text)
{
    VariantInit(pValue);
    const BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    pValue->vt = VT_BSTR;
    pValue->bstrVal = copy;
    return S_OK;
}
} // namespace

CParamStrWSTRING::CParamStrWSTRING(CModuleConfig* pOwner, const GUID* pGuid, bool bReadOnly, Field field,
                                   const wchar_t* pszDefault, const wchar_t* pszName, bool bVisible, bool bPersistent)
    : CBaseParam(pOwner, pGuid, bReadOnly, pszName, bVisible, bPersistent), m_Field(std::move(field)),
      m_strPending(pszDefault), m_strDefault(pszDefault)
{
}

ULONG CParamStrWSTRING::GetPersistSize() const
{
    // A detached parameter has an empty accessor, and calling an empty std::function throws.
    const ULONG units = IsDetached() ? 0 : Utf16Units(m_Field.get());
    return CBaseParam::GetPersistSize() + 4 + 2 * units;
}

HRESULT CParamStrWSTRING::SetValue(const VARIANT* pValue, BOOL bSetAndCommit)
{
    const HRESULT hr = CheckWrite(pValue);
    if (FAILED(hr))
        return hr;
    if (pValue->vt != VT_BSTR)
        return E_FAIL;
    if (pValue->bstrVal == nullptr)
        return S_OK;
    return GuardedCall(
        [&]
        {
            // Taking the length from the BSTR keeps zero characters inside the text.
            std::wstring text(pValue->bstrVal, SysStringLen(pValue->bstrVal));
            if (bSetAndCommit)
            {
                m_Field.set(text);
                // Read back from the field, so the pending copy equals what the setter really
                // stored.
                m_strPending = m_Field.get();
                return CheckEffectiveWrite();
            }
            m_strPending = std::move(text);
            MarkChanged();
            return S_OK;
        });
}

HRESULT CParamStrWSTRING::GetValue(VARIANT* pValue, BOOL bEffective)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pValue == nullptr)
        return E_POINTER;
    // A read-only parameter answers with its field even when the pending value is asked for.
    return GuardedCall([&] { return PutText(pValue, !IsReadOnly() && !bEffective ? m_strPending : m_Field.get()); });
}

HRESULT CParamStrWSTRING::GetDefaultValue(VARIANT* pValue)
{
    if (IsDetached())
        return E_UNEXPECTED;
    if (pValue == nullptr)
        return E_POINTER;
    return PutText(pValue, m_strDefault);
}

HRESULT CParamStrWSTRING::GetInfo(VARIANT*, BSTR*, BSTR*, BOOL*, BOOL*)
{
    return IsDetached() ? E_UNEXPECTED : E_NOTIMPL;
}

HRESULT CParamStrWSTRING::GetValidValues(LONG*, VARIANT*, BSTR*)
{
    return IsDetached() ? E_UNEXPECTED : E_NOTIMPL;
}

void CParamStrWSTRING::Detach()
{
    CBaseParam::Detach();
    m_Field = Field{};
}
} // namespace ModuleConfig
