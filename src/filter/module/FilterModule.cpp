// The module "kolbrin.ax": its entry, its table of class templates and its registration exports.
#include "filter/DemuxerFilter.h"
#include "filter/FilterSetup.h"
#include <string>

#include "platform/Guid.h"
#include "platform/ModuleEntry.h"
#include "platform/Registry.h"
#include "streamlib/Logging.h"

// Constant initialization fills the table before any dynamic initializer of the module runs.
constinit const CFactoryTemplate g_Templates[] = {
    {L"Norvane MPEG Demultiplexer", &DMX::CLSID_NorvaneMpegDemultiplexer, DMX::DemuxerFilter::CreateDemultiplexer,
     nullptr, &DMX::g_DemultiplexerSetup},
    {L"Norvane Stream Parser", &DMX::CLSID_NorvaneStreamParser, DMX::DemuxerFilter::CreateStreamParser, nullptr,
     &DMX::g_StreamParserSetup},
};
// Must equal the number of entries in g_Templates: the base class library walks the table by this
// count, so an added entry is missed until it is raised.
constinit const int g_cTemplates = 2;

namespace
{
// "Filter\{class id}" under HKEY_CLASSES_ROOT, for the demultiplexer only; false when the id cannot be formatted.
bool FilterKeyName(wchar_t (&name)[64])
{
    wchar_t clsid[40];
    if (StringFromGUID2(DMX::CLSID_NorvaneMpegDemultiplexer, clsid, 40) == 0)
        return false;
    const std::wstring text = std::wstring(L"Filter\\") + clsid;
    // copy writes at most 63 characters and returns how many, so the terminator stays inside the
    // 64: 7 for the prefix plus 38 for the id in braces puts it at index 45.
    name[text.copy(name, 63)] = 0;
    return true;
}
} // namespace

BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_DETACH)
        return DllEntryPoint(hInstance, DLL_PROCESS_DETACH, lpReserved);
    if (dwReason == DLL_PROCESS_ATTACH)
    {
        kolbrin::SetModuleHandle(hInstance);
        SPL_LOG(Logging::CAT_TRACE, 1, L"DLL_PROCESS_ATTACH");
        return DllEntryPoint(hInstance, DLL_PROCESS_ATTACH, lpReserved);
    }
    // Thread attach and detach end here without reaching DllEntryPoint.
    return TRUE;
}

HRESULT DllRegisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    wchar_t name[64];
    if (!FilterKeyName(name))
        return hr;
    HKEY key = nullptr;
    // An existing key is opened instead, so registering twice works; a failure here leaves the
    // answer unchanged.
    if (RegCreateKeyW(HKEY_CLASSES_ROOT, name, &key) == ERROR_SUCCESS)
        RegCloseKey(key);
    return hr;
}

HRESULT DllUnregisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (FAILED(hr))
        return hr;
    wchar_t name[64];
    // The delete's result is dropped, so a key that is already gone does not fail the
    // unregistration.
    if (FilterKeyName(name))
        RegDeleteKeyW(HKEY_CLASSES_ROOT, name);
    return hr;
}
