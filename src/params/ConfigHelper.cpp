/*
 * Copies a settings record to and from a module configuration, and saves a configuration under a
 * registry key for the running executable. Reading fills the record value by value; writing sets
 * its values first and commits them together at the end. The host key is the settings key with the
 * executable's file name as a subkey.
 */
#include "params/ConfigHelper.h"

#include <vector>

#include "params/DemuxerParamGuids.h"
#include "platform/Module.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
constexpr wchar_t kSettingsKey[] = L"Software\\Norvane\\Norvane MPEG Demultiplexer (x64)";

// A BSTR freed with its scope.
struct OwnedBstr
{
    explicit OwnedBstr(BSTR text) : b(text) {}
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(b); }
    BSTR b;
};

HRESULT ReadValue(IModuleConfig* pConfig, const GUID& guid, VARIANT& value)
{
    const HRESULT hr = pConfig->GetValue(&guid, &value);
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    return hr;
}

HRESULT WriteValue(IModuleConfig* pConfig, const GUID& guid, const VARIANT& value)
{
    const HRESULT hr = pConfig->SetValue(&guid, &value);
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    return hr;
}
} // namespace

// The caller owns the BSTR and frees it with SysFreeString; null means the allocation failed.
BSTR GetSettingsRegistryKey()
{
    return SysAllocString(kSettingsKey);
}

std::wstring GetHostSettingsKey(std::wstring_view executablePath)
{
    std::wstring name(kolbrin::FileNamePart(executablePath));
    if (name.empty())
        return std::wstring();
    // A backslash separates registry keys, so a name such as "a\b.exe" becomes "a_b.exe" to stay a
    // single subkey.
    for (wchar_t& c : name)
        if (c == L'\\')
            c = L'_';
    return std::wstring(kSettingsKey) + L"\\" + name;
}

std::wstring GetHostExecutablePath()
{
    std::vector<wchar_t> buffer(260);
    // The buffer grows from 260 to 520, 1040 and so on until the path fits. A failed call answers
    // 0, which is below the size and so ends the loop with an empty string.
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        // A path cut to fit answers the whole buffer's size.
        if (length < size)
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// Fields are stored as their values arrive, so a failure part way leaves the earlier ones already
// changed.
HRESULT ReadPageSettings(DemuxerSettings* pSettings, IModuleConfig* pConfig)
{
    if (pConfig == nullptr)
        return E_INVALIDARG;
    if (pSettings == nullptr)
        return E_POINTER;
    VARIANT value;
    pConfig->GetValue(&KOLBRIN_STREAM_TYPE, &value);
    pSettings->m_dwStreamType = value.vt == VT_I4 ? static_cast<UINT32>(value.lVal) : 0;

    HRESULT hr = ReadValue(pConfig, KOLBRIN_DISABLE_NAVIGATION, value);
    if (FAILED(hr))
        return hr;
    // VARIANT_TRUE is -1; the record holds 1 instead.
    pSettings->m_bDisableNavigation = value.boolVal != 0 ? 1 : 0;
    hr = ReadValue(pConfig, KOLBRIN_SUBPICTURE_SUPPORT, value);
    if (FAILED(hr))
        return hr;
    pSettings->m_bSubpictureSupport = value.boolVal != 0 ? 1 : 0;
    hr = ReadValue(pConfig, KOLBRIN_INIT_MODE, value);
    if (FAILED(hr))
        return hr;
    pSettings->m_dwInitMode = static_cast<UINT32>(value.lVal);
    hr = ReadValue(pConfig, KOLBRIN_INDEX_DEFAULT_FILE_NAME, value);
    if (FAILED(hr))
        return hr;
    if (value.vt == VT_BSTR)
        pSettings->SetIndexDefaultFileName(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
    // Frees the file name's BSTR, which the view above pointed into.
    VariantClear(&value);
    return S_OK;
}

// Writes the two switches and the init mode; the stream type and the index file name are not
// written back. The first write that fails returns before the commit.
HRESULT WritePageSettings(const DemuxerSettings* pSettings, IModuleConfig* pConfig)
{
    if (pConfig == nullptr)
        return E_INVALIDARG;
    if (pSettings == nullptr)
        return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = pSettings->m_bDisableNavigation != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    HRESULT hr = WriteValue(pConfig, KOLBRIN_DISABLE_NAVIGATION, value);
    if (FAILED(hr))
        return hr;
    value.boolVal = pSettings->m_bSubpictureSupport != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    hr = WriteValue(pConfig, KOLBRIN_SUBPICTURE_SUPPORT, value);
    if (FAILED(hr))
        return hr;
    value.vt = VT_I4;
    value.lVal = static_cast<LONG>(pSettings->m_dwInitMode);
    hr = WriteValue(pConfig, KOLBRIN_INIT_MODE, value);
    if (FAILED(hr))
        return hr;
    hr = pConfig->CommitChanges(nullptr);
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    // Folds other success codes, such as S_FALSE, into S_OK.
    return FAILED(hr) ? hr : S_OK;
}

void SaveHostSettings(IModuleConfig* pConfig)
{
    if (pConfig == nullptr)
        return;
    const std::wstring key = GetHostSettingsKey(GetHostExecutablePath());
    if (key.empty())
        return;
    OwnedBstr subKey(SysAllocStringLen(key.data(), static_cast<UINT>(key.size())));
    // TRUE picks the direct form, which CModuleConfig passes to SaveToRegistryValues instead of
    // writing the single stream value. The result is dropped, so callers don't learn of a failed
    // save.
    if (subKey.b != nullptr)
        pConfig->SaveToRegistry(HKEY_CURRENT_USER, subKey.b, TRUE);
}
} // namespace DMX
