// A parameter bound to a field of its own type: CParamImpl<ULONG> (VT_UI4), CParamImpl<LONGLONG> (VT_I8),
// CParamImpl<bool> (VT_BOOL over a byte field) and CParamImpl<E> for a 32-bit enumeration E (VT_I4); ParamTraits
// says how each is held and carried. Numbers and enumerations take valid values as CLimitImpl<ULONG>, switches as
// CLimitImpl<bool>.
#pragma once

#include <memory>
#include <type_traits>

#include "params/CBaseParam.h"
#include "params/CLimitImpl.h"
#include "params/ParamTraits.h"

namespace ModuleConfig
{
template <class T> class CParamImpl : public CBaseParam
{
public:
    using Traits = ParamTraits<T>;
    using Field = typename Traits::Field;
    using Limit = std::conditional_t<std::is_same_v<T, bool>, CLimitImpl<bool>, CLimitImpl<ULONG>>;

    // The default is written into the field, and the pending value taken from there, so the three start equal.
    CParamImpl(CModuleConfig* pOwner, const GUID* pGuid, bool bReadOnly, Field* pField, Field defaultValue,
               const wchar_t* pszName, bool bVisible, bool bPersistent)
        : CBaseParam(pOwner, pGuid, bReadOnly, pszName, bVisible, bPersistent), m_pField(pField),
          m_Default(defaultValue)
    {
        *m_pField = m_Default;
        m_Pending = *m_pField;
    }

    void AddValidValue(const wchar_t* pszLabel, typename Limit::Value value)
    {
        CBaseParam::AddValidValue(std::make_unique<Limit>(pszLabel, value));
    }

    // Without a list every value is valid; an empty list admits none; else the first entry that matches.
    virtual HRESULT IsValidValue(const VARIANT* pValue) const
    {
        if (pValue == nullptr)
            return E_POINTER;
        const CValidValues* list = ValidValues();
        if (list == nullptr)
            return S_OK;
        const UINT entries = list->GetCount();
        for (UINT i = 0; i < entries; ++i)
        {
            const CParamLimit* entry = list->GetAt(i);
            if (entry != nullptr && entry->Matches(pValue))
                return S_OK;
        }
        return E_INVALIDARG;
    }

    // S_OK for a value of the parameter's type, S_FALSE for one that was converted.
    HRESULT SetValue(const VARIANT* pValue, BOOL bSetAndCommit) override
    {
        HRESULT hr = CheckWrite(pValue);
        if (FAILED(hr))
            return hr;
        hr = IsValidValue(pValue);
        if (FAILED(hr))
            return hr;
        VARIANT converted;
        VariantInit(&converted);
        hr = VariantChangeType(&converted, pValue, 0, Traits::vt);
        if (FAILED(hr))
            return hr;
        const Field value = Traits::Take(converted);
        if (bSetAndCommit)
        {
            *m_pField = value;
            m_Pending = *m_pField;
            CheckEffectiveWrite();
        }
        else
        {
            m_Pending = value;
            MarkChanged();
        }
        return pValue->vt == Traits::vt ? S_OK : S_FALSE;
    }

    // The pending value of a writable parameter asked for it, else the field.
    HRESULT GetValue(VARIANT* pValue, BOOL bEffective) override
    {
        if (IsDetached())
            return E_UNEXPECTED;
        if (pValue == nullptr)
            return E_POINTER;
        VariantInit(pValue);
        Traits::Put(*pValue, !IsReadOnly() && !bEffective ? m_Pending : *m_pField);
        return S_OK;
    }

    HRESULT GetDefaultValue(VARIANT* pValue) override
    {
        if (IsDetached())
            return E_UNEXPECTED;
        if (pValue == nullptr)
            return E_POINTER;
        VariantInit(pValue);
        Traits::Put(*pValue, m_Default);
        return S_OK;
    }

    // Fills each output it is given and still answers E_NOTIMPL; the label is null when the value has none.
    HRESULT GetInfo(VARIANT* pValue, BSTR* pLabel, BSTR* pName, BOOL* pReadOnly, BOOL* pVisible) override
    {
        if (IsDetached())
            return E_UNEXPECTED;
        VARIANT effective;
        GetValue(&effective, TRUE);
        if (pValue != nullptr)
            *pValue = effective;
        if (pLabel != nullptr && FAILED(GetValueName(&effective, pLabel)))
            *pLabel = nullptr;
        if (pName != nullptr && FAILED(GetName(pName)))
            *pName = nullptr;
        if (pReadOnly != nullptr)
            GetReadOnly(pReadOnly);
        if (pVisible != nullptr)
            GetVisible(pVisible);
        return E_NOTIMPL;
    }

    void Detach() override
    {
        CBaseParam::Detach();
        m_pField = nullptr;
    }

private:
    Field* m_pField;
    Field m_Pending{};
    Field m_Default;
};
} // namespace ModuleConfig
