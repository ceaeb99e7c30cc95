// A parameter bound to a wide-string field, carried as VT_BSTR. The field is reached only through its owner's
// accessors, which guard it against a copy of the record taken on another thread at the same moment.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "params/CBaseParam.h"

namespace ModuleConfig
{
class CParamStrWSTRING : public CBaseParam
{
public:
    struct Field
    {
        std::function<std::wstring()> get;
        std::function<void(std::wstring_view)> set;
    };

    // Pending and default values start as the default text; the field is left as it is.
    CParamStrWSTRING(CModuleConfig* pOwner, const GUID* pGuid, bool bReadOnly, Field field, const wchar_t* pszDefault,
                     const wchar_t* pszName, bool bVisible, bool bPersistent);

    // 44, plus the length and two bytes per UTF-16 unit of the current value.
    ULONG GetPersistSize() const override;

    // VT_BSTR only (else E_FAIL); a null BSTR changes nothing.
    HRESULT SetValue(const VARIANT* pValue, BOOL bSetAndCommit) override;
    HRESULT GetValue(VARIANT* pValue, BOOL bEffective) override;
    HRESULT GetDefaultValue(VARIANT* pValue) override;
    HRESULT GetInfo(VARIANT* pValue, BSTR* pLabel, BSTR* pName, BOOL* pReadOnly, BOOL* pVisible) override;
    HRESULT GetValidValues(LONG* pCount, VARIANT* pValues, BSTR* pLabels) override;

    void Detach() override;

private:
    Field m_Field;
    std::wstring m_strPending;
    std::wstring m_strDefault;
};
} // namespace ModuleConfig
