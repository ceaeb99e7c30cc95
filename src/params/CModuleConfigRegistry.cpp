// The direct registry form of a container's parameters: one value per persistent, writable parameter, named by
// its display name and typed by its VARIANT type. No parameter holds an array, so arrays are neither written nor
// read here.
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "params/CModuleConfig.h"
#include "params/ScopedRegKey.h"
#include "platform/AutomationTypes.h"

namespace ModuleConfig
{
namespace
{
static_assert(std::endian::native == std::endian::little, "registry numbers are copied as little-endian bytes");

// The longest text read back, its terminator included: the registry's limit of 259 characters for such values.
constexpr DWORD kMaxTextChars = 260;

// The bytes a number of the type occupies at the start of the VARIANT's value; 0 for a type not stored as one
// (currencies and dates are not).
ULONG NumberWidth(VARTYPE vt)
{
    return vt == VT_CY || vt == VT_DATE ? 0 : kolbrin::ValueWidth(vt);
}

void WriteValue(HKEY key, const wchar_t* pszName, const VARIANT& value)
{
    if (value.vt == VT_BSTR)
    {
        if (value.bstrVal != nullptr)
            RegSetValueExW(key, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.bstrVal),
                           static_cast<DWORD>((SysStringLen(value.bstrVal) + 1) * sizeof(wchar_t)));
        return;
    }
    const ULONG width = NumberWidth(value.vt);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value.ullVal);
    if (width == 0)
        return;
    if (value.vt == VT_R4 || value.vt == VT_R8)
        RegSetValueExW(key, pszName, 0, REG_BINARY, bytes, width);
    else if (width == 8)
        RegSetValueExW(key, pszName, 0, REG_QWORD, bytes, width);
    else
    {
        // Zero-extended; a switch by its low byte (true as the parameters produce it is 1).
        DWORD dword = 0;
        std::memcpy(&dword, bytes, value.vt == VT_BOOL ? 1 : width);
        RegSetValueExW(key, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
    }
}

// Registry data of any type copied over the start of the value, within its width.
bool ReadNumber(HKEY key, const wchar_t* pszName, VARIANT& value)
{
    const ULONG width = NumberWidth(value.vt);
    DWORD size = 0;
    if (width == 0 || RegQueryValueExW(key, pszName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    try
    {
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key, pszName, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
            return false;
        std::memcpy(&value.ullVal, data.data(), size < width ? size : width);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// A REG_SZ of at most 259 characters; text stored without its terminator ends where the data ends.
bool ReadText(HKEY key, const wchar_t* pszName, VARIANT& value)
{
    wchar_t text[kMaxTextChars];
    DWORD type = REG_NONE;
    DWORD size = sizeof(text);
    if (RegQueryValueExW(key, pszName, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    const std::size_t chars = size / sizeof(wchar_t);
    const std::size_t length = std::wstring_view(text, chars).find(L'\0');
    const BSTR copy = SysAllocStringLen(text, static_cast<UINT>(length == std::wstring_view::npos ? chars : length));
    if (copy == nullptr)
        return false;
    VariantClear(&value);
    value.vt = VT_BSTR;
    value.bstrVal = copy;
    return true;
}
} // namespace

HRESULT CModuleConfig::SaveToRegistryValues(HKEY root, const wchar_t* pszSubKey)
{
    ScopedRegKey key;
    const LONG rc = key.Create(root, pszSubKey);
    for (CBaseParam* param : m_Params)
    {
        VARIANT value;
        if (param->GetValue(&value, TRUE) != S_OK)
            continue;
        if (key.Get() != nullptr && param->IsPersistent() && !param->IsReadOnly())
            WriteValue(key.Get(), param->DisplayName(), value);
        VariantClear(&value);
    }
    return HRESULT_FROM_WIN32(rc);
}

HRESULT CModuleConfig::LoadFromRegistryValues(HKEY root, const wchar_t* pszSubKey)
{
    ScopedRegKey key;
    const LONG rc = key.Create(root, pszSubKey);
    for (CBaseParam* param : m_Params)
    {
        if (!param->IsPersistent() || param->IsReadOnly())
            continue;
        VARIANT value;
        if (FAILED(param->GetDefaultValue(&value)))
            continue;
        const bool read =
            key.Get() != nullptr && (value.vt == VT_BSTR ? ReadText(key.Get(), param->DisplayName(), value)
                                                         : ReadNumber(key.Get(), param->DisplayName(), value));
        if (read)
            param->SetValue(&value, FALSE);
        VariantClear(&value);
    }
    return HRESULT_FROM_WIN32(rc);
}
} // namespace ModuleConfig
