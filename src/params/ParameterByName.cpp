/*
 * Turns a display name into a GUID by asking each listed parameter for its name, then uses the
 * GUID for setting text. Reading a label starts from the GUID directly. Interfaces and strings
 * obtained on the way are released before returning.
 */
#include "params/ParameterByName.h"

#include <vector>

#include "platform/Format.h"

namespace ModuleConfig
{
bool FindParameterByName(IModuleConfig* pConfig, std::wstring_view name, GUID* pGuid)
{
    // The first call, without an array, asks for the count that sizes the array of the second.
    LONG count = 0;
    pConfig->ListParameters(&count, nullptr);
    if (count <= 0)
        return false;
    std::vector<GUID> guids(static_cast<std::size_t>(count));
    if (pConfig->ListParameters(&count, guids.data()) != S_OK)
        return false;
    for (const GUID& candidate : guids)
    {
        IParamConfig* pParam = nullptr;
        if (FAILED(pConfig->GetParameter(&candidate, &pParam)))
            continue;
        BSTR text = nullptr;
        // The match is exact, including case. A null name has length 0 and so equals only an empty
        // one.
        const bool same = SUCCEEDED(pParam->GetName(&text)) && name == std::wstring_view(text, SysStringLen(text));
        SysFreeString(text);
        pParam->Release();
        if (same)
        {
            *pGuid = candidate;
            return true;
        }
    }
    return false;
}

HRESULT SetParameterText(IModuleConfig* pConfig, std::string_view setting)
{
    // The first '=' splits, so the value may contain more: "Index to load=a=b" gives the name
    // "Index to load" and the value "a=b". Spaces are kept.
    const std::size_t eq = setting.find('=');
    GUID guid{};
    if (eq == std::string_view::npos ||
        !FindParameterByName(pConfig, kolbrin::Utf8ToWide(setting.substr(0, eq)), &guid))
        return E_INVALIDARG;
    const std::wstring text = kolbrin::Utf8ToWide(setting.substr(eq + 1));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value.bstrVal == nullptr)
        return E_OUTOFMEMORY;
    // The value is only pending afterwards; the caller still has to commit it.
    const HRESULT hr = pConfig->SetValue(&guid, &value);
    VariantClear(&value);
    return hr;
}

std::wstring EffectiveValueLabel(IModuleConfig* pConfig, const GUID& guid)
{
    IParamConfig* pParam = nullptr;
    if (FAILED(pConfig->GetParameter(&guid, &pParam)))
        return {};
    std::wstring label;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(pParam->GetValue(&value, TRUE)))
    {
        BSTR text = nullptr;
        if (SUCCEEDED(pParam->GetValueName(&value, &text)) && text != nullptr)
            label.assign(text, SysStringLen(text));
        SysFreeString(text);
    }
    // VariantInit above makes this valid even when GetValue failed.
    VariantClear(&value);
    pParam->Release();
    return label;
}
} // namespace ModuleConfig
