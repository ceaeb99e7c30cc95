// A valid value of one kind: CLimitImpl<ULONG> (VT_UI4) for numbers and enumerations, CLimitImpl<bool> (VT_BOOL,
// 1 or 0) for switches.
#pragma once

#include "params/CParamLimit.h"
#include "params/ParamTraits.h"

namespace ModuleConfig
{
template <class T> class CLimitImpl : public CParamLimit
{
public:
    using Traits = ParamTraits<T>;
    using Value = typename Traits::Field;

    // A label that cannot be allocated reads as empty.
    CLimitImpl(const wchar_t* pszLabel, Value value) : m_bstrLabel(SysAllocString(pszLabel)), m_Value(value) {}
    ~CLimitImpl() override { SysFreeString(m_bstrLabel); }

    HRESULT GetEntry(VARIANT* pValue, BSTR* pLabel) const override
    {
        if (pLabel != nullptr)
        {
            *pLabel = SysAllocStringLen(m_bstrLabel, SysStringLen(m_bstrLabel));
            if (*pLabel == nullptr)
                return E_OUTOFMEMORY;
        }
        if (pValue != nullptr)
        {
            VariantInit(pValue);
            Traits::Put(*pValue, m_Value);
        }
        return S_OK;
    }

    bool Matches(const VARIANT* pValue) const override
    {
        if (pValue == nullptr)
            return false;
        VARIANT converted;
        VariantInit(&converted);
        if (FAILED(VariantChangeType(&converted, pValue, 0, Traits::vt)))
            return false;
        const bool equal = Traits::Equal(Traits::Take(converted), m_Value);
        VariantClear(&converted);
        return equal;
    }

private:
    BSTR m_bstrLabel;
    Value m_Value;
};
} // namespace ModuleConfig
