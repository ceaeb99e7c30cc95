// The test module: one aggregatable class and one filter class with setup data.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modules/testmodule/TestModuleClasses.h"
#include "platform/Format.h"
#include "platform/ModuleEntry.h"

namespace
{
// Without the variable nothing is written, and a file that can't be opened drops the line
// silently. Opening in append mode and closing after each line keeps earlier lines and leaves
// nothing buffered when the module is unloaded.
void Log(const std::string& line)
{
    const char* path = std::getenv("KOLBRIN_TESTMODULE_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Accepts an outer object without checking it, which is what makes the class aggregatable. Queries
// for ids other than ITestValue go on to CUnknown.
class CTestValue final : public CUnknown, public ITestValue
{
public:
    explicit CTestValue(IUnknown* pUnk) : CUnknown(L"CTestValue", pUnk) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_ITestValue)
            return GetInterface(static_cast<ITestValue*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    LONG GetValue() override { return m_lValue; }
    void SetValue(LONG value) override { m_lValue = value; }

    // The result pointer is left untouched, since construction has no failure of its own to
    // report.
    static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT*) { return new CTestValue(pUnk); }
    static void Init(BOOL bLoading, const CLSID*) { Log(std::string("init ") + (bLoading ? "1" : "0")); }

private:
    LONG m_lValue = 0;
};

class CTestFilter final : public CUnknown, public IPersist
{
public:
    // The result is written only on refusal, so the caller must have set it to success beforehand.
    CTestFilter(IUnknown* pUnk, HRESULT* phr) : CUnknown(L"CTestFilter", pUnk, phr)
    {
        // Made all the same, so that the factory has an object to delete.
        if (pUnk != nullptr && phr != nullptr)
            *phr = CLASS_E_NOAGGREGATION;
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IPersist)
            return GetInterface(static_cast<IPersist*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT GetClassID(CLSID* pClassID) override
    {
        if (pClassID == nullptr)
            return E_POINTER;
        *pClassID = CLSID_TestFilter;
        return S_OK;
    }

    static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CTestFilter(pUnk, phr); }
};

// The pin table below repeats the lengths of these arrays as plain numbers, 1 and 2. A type added
// here needs its count changed there.
constexpr AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&MEDIATYPE_TestMajor, &MEDIASUBTYPE_TestA}};
constexpr AMOVIESETUP_MEDIATYPE kOutputTypes[] = {{&MEDIATYPE_TestMajor, &MEDIASUBTYPE_TestA},
                                                  {&MEDIATYPE_TestMajor, &MEDIASUBTYPE_TestB}};
constexpr AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, L"", 1, kInputTypes},
    {L"Output", FALSE, TRUE, TRUE, TRUE, nullptr, nullptr, 2, kOutputTypes},
};
// The 2 is the number of pins in kPins and has to follow that array.
constexpr AMOVIESETUP_FILTER kFilterSetup = {&CLSID_TestFilter, L"Test Filter", kTestFilterMerit, 2, kPins};
} // namespace

// The value class has an init routine and no setup data, the filter class the reverse, so both
// kinds of null member occur. g_cTemplates must equal the number of rows.
constinit const CFactoryTemplate g_Templates[] = {
    {L"Test Value", &CLSID_TestValue, CTestValue::CreateInstance, CTestValue::Init, nullptr},
    {L"Test Filter", &CLSID_TestFilter, CTestFilter::CreateInstance, nullptr, &kFilterSetup},
};
constinit const int g_cTemplates = 2;

// DllEntryPoint runs before the log line at both attach and detach, so whatever it logs through
// the init routine comes ahead of "attach" or "detach". Other reasons answer TRUE without reaching
// it.
BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH)
    {
        wchar_t path[4096];
        // The returned length bounds the view made of the path below, so no terminator is searched
        // for.
        const DWORD length = GetModuleFileNameW(hInstance, path, 4096);
        const BOOL result = DllEntryPoint(hInstance, dwReason, lpReserved);
        Log("attach " + kolbrin::WideToUtf8(std::wstring_view(path, length)) + " handle " +
            (kolbrin::ModuleHandle() == hInstance ? "1" : "0"));
        // The forced failure comes last: the entry point has already run and the attach line is
        // written when FALSE is answered.
        return std::getenv("KOLBRIN_TESTMODULE_FAIL_ATTACH") != nullptr ? FALSE : result;
    }
    if (dwReason == DLL_PROCESS_DETACH)
    {
        const BOOL result = DllEntryPoint(hInstance, dwReason, lpReserved);
        Log("detach");
        return result;
    }
    return TRUE;
}

HRESULT DllRegisterServer()
{
    // TRUE registers the classes of g_Templates; the same call with FALSE in DllUnregisterServer
    // removes them.
    return AMovieDllRegisterServer2(TRUE);
}

HRESULT DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}
