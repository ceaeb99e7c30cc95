/*
 * Serves COM classes from a table the caller passes in, and records them in the registry.
 * GetClassObject finds a table entry and wraps it in a CClassFactory, whose CreateInstance calls
 * the entry's creation function and hands out the first reference. Two module-wide atomics, the
 * server lock count and the attach-failure flag, feed CanUnloadNow and GetClassObject.
 * Registration builds keys below CLSID through KeyWriter and DeleteTree, stops at the first Win32
 * error and turns that into an HRESULT only on the way out.
 */
#include "platform/ClassFactory.h"

#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace
{
// Constant-initialised: the entry and the first factories may run before any other initialiser of the module.
constinit std::atomic<LONG> g_cServerLocks{0};
// Written by SetModuleAttachResult and read by GetClassObject; while it is true no factory is
// handed out.
constinit std::atomic<bool> g_bAttachFailed{false};

// The first match wins, so a later entry with the same class id is never reached. Entries with a
// null id are passed over before IsClassID would dereference it.
const CFactoryTemplate* FindTemplate(const CFactoryTemplate* templates, int count, REFCLSID rclsid)
{
    for (int i = 0; i < count; ++i)
        if (templates[i].m_ClsID != nullptr && templates[i].IsClassID(rclsid))
            return &templates[i];
    return nullptr;
}

// ---- registry ----

HRESULT FromWin32(LONG rc)
{
    // A Win32 error becomes a failing HRESULT, for example 5 (access denied) becomes 0x80070005.
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

std::wstring ClassKey(const CLSID& clsid)
{
    return L"CLSID\\" + kolbrin::GuidToWString(clsid);
}

std::wstring GuidText(const CLSID* clsid)
{
    return kolbrin::GuidToWString(clsid != nullptr ? *clsid : GUID_NULL);
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and includes the terminating null: "Both" is 5 characters, so 10 bytes
    // with a 2-byte wchar_t and 20 with a 4-byte one.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// A key of HKEY_CLASSES_ROOT, created when missing and closed when this goes.
class CreatedKey
{
public:
    explicit CreatedKey(const std::wstring& path)
    {
        m_lResult = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr);
    }
    // A copy would close the same handle a second time.
    CreatedKey(const CreatedKey&) = delete;
    CreatedKey& operator=(const CreatedKey&) = delete;
    ~CreatedKey()
    {
        if (m_lResult == ERROR_SUCCESS)
            RegCloseKey(m_hKey);
    }

    LONG Result() const { return m_lResult; }
    HKEY Key() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
    LONG m_lResult;
};

// Writes values into a key while every write succeeds; Result() is the first failure.
class KeyWriter
{
public:
    // Starting from the result of creating the key makes a failed creation skip every write and
    // show up in Result().
    explicit KeyWriter(const std::wstring& path) : m_Key(path), m_lResult(m_Key.Result()) {}

    KeyWriter& String(const wchar_t* name, const std::wstring& text)
    {
        if (m_lResult == ERROR_SUCCESS)
            m_lResult = SetString(m_Key.Key(), name, text);
        return *this;
    }
    KeyWriter& Dword(const wchar_t* name, DWORD value)
    {
        if (m_lResult == ERROR_SUCCESS)
            m_lResult = SetDword(m_Key.Key(), name, value);
        return *this;
    }
    LONG Result() const { return m_lResult; }

private:
    // Must stay declared before m_lResult, whose initialiser reads m_Key.Result().
    CreatedKey m_Key;
    LONG m_lResult;
};

// Deletes the key with everything below it, depth first; a missing key is no failure.
LONG DeleteTree(const std::wstring& path)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS)
        return rc;
    // The names first: deleting while enumerating would shift the indexes.
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[kRegMaxKeyName + 1];
        // Reset on every pass, because the call takes the buffer's capacity here and overwrites it
        // with the name's length, without the terminator.
        DWORD size = kRegMaxKeyName + 1;
        rc = RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    // Closed before the recursion, so that nested levels do not each hold a handle open, and
    // before this key itself is deleted.
    RegCloseKey(key);
    // Running out of items is the normal end of the enumeration; another code means the list of
    // names may be incomplete, so nothing is deleted.
    if (rc != ERROR_NO_MORE_ITEMS)
        return rc;
    for (const std::wstring& name : names)
    {
        // Subkeys go first, since RegDeleteKeyW does not remove a key that still has some.
        rc = DeleteTree(path + L"\\" + name);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// A missing key and a missing value both count as success, so removing the same record twice does
// not fail.
LONG DeleteValue(const std::wstring& path, const wchar_t* name)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS)
    {
        rc = RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The name becomes one component of a key path: "A\B" would create a key B nested below A instead
// of a single pin key.
bool IsKeyName(const wchar_t* name)
{
    return name != nullptr && name[0] != 0 && std::wstring_view(name).find(L'\\') == std::wstring_view::npos;
}

// Needs a non-null pin.strName, which RegisterFilterSetup has checked with IsKeyName before it
// calls this.
LONG WritePin(const std::wstring& pinsKey, const AMOVIESETUP_PIN& pin)
{
    const std::wstring pinKey = pinsKey + L"\\" + pin.strName;
    // Comparing with FALSE stores any nonzero flag as 1, so a BOOL of 2 is written as 1.
    LONG rc = KeyWriter(pinKey)
                  .Dword(L"Rendered", pin.bRendered != FALSE)
                  .Dword(L"Output", pin.bOutput != FALSE)
                  .Dword(L"Zero", pin.bZero != FALSE)
                  .Dword(L"Many", pin.bMany != FALSE)
                  .String(L"ConnectsToFilter", GuidText(pin.clsConnectsToFilter))
                  .String(L"ConnectsToPin", pin.strConnectsToPin != nullptr ? pin.strConnectsToPin : L"")
                  .Result();
    // A null lpMediaType writes no types even when nMediaTypes is above 0. The first failed write
    // ends the loop.
    for (UINT i = 0; rc == ERROR_SUCCESS && i < pin.nMediaTypes && pin.lpMediaType != nullptr; ++i)
        rc = KeyWriter(pinKey + L"\\Types\\" + std::to_wstring(i))
                 .String(L"MajorType", GuidText(pin.lpMediaType[i].clsMajorType))
                 .String(L"SubType", GuidText(pin.lpMediaType[i].clsMinorType))
                 .Result();
    return rc;
}

// Needs a non-null m_ClsID, which RegisterServer checks. The filter record goes under the setup
// data's own clsID, so that id has to equal m_ClsID for both to share one key.
HRESULT WriteClassKeys(const CFactoryTemplate& entry, const std::wstring& modulePath)
{
    const std::wstring key = ClassKey(*entry.m_ClsID);
    LONG rc = KeyWriter(key).String(nullptr, entry.m_Name != nullptr ? entry.m_Name : L"").Result();
    if (rc == ERROR_SUCCESS)
        rc = KeyWriter(key + L"\\InprocServer32")
                 .String(nullptr, modulePath)
                 .String(L"ThreadingModel", L"Both")
                 .Result();
    if (rc != ERROR_SUCCESS)
        return FromWin32(rc);
    return entry.m_pAMovieSetup_Filter != nullptr ? kolbrin::RegisterFilterSetup(entry.m_pAMovieSetup_Filter, TRUE)
                                                  : S_OK;
}

std::wstring ThisModulePath()
{
    std::vector<wchar_t> path(4096);
    for (;;)
    {
        const DWORD n = GetModuleFileNameW(kolbrin::ModuleHandle(), path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer size means the path was cut off, so the buffer doubles from
        // 4096 to 8192 and the call is repeated. A failure gives 0 and thus an empty string, which
        // RegisterServer answers with E_FAIL.
        if (n < path.size())
            return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}
} // namespace

// ---- CClassFactory ----

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CUnknown(L"Class Factory", nullptr), m_pTemplate(pTemplate)
{
}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IClassFactory)
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregated object is held through its own IUnknown alone.
    if (pUnkOuter != nullptr && riid != IID_IUnknown)
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    CUnknown* object = nullptr;
    // Exceptions from the creation function are turned into codes here, as they must not cross a
    // COM interface.
    try
    {
        object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
    }
    catch (...)
    {
        hr = E_UNEXPECTED;
    }
    // A null object without a recorded failure is taken as lack of memory.
    if (object == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        // No reference has been taken yet, so a plain delete is used instead of a release.
        delete object;
        return hr;
    }
    // A reference around the query: an object that refuses the interface goes again at the release.
    object->NonDelegatingAddRef();
    // On success the count goes from 0 to 1, to 2 with the caller's reference, and back to 1 at
    // the release. On refusal it goes from 1 to 0 and the object is deleted. The non-delegating
    // calls keep an outer object's count out of this.
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL fLock)
{
    if (fLock != FALSE)
    {
        g_cServerLocks.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }
    // An unlock without a lock leaves the count at 0.
    LONG locks = g_cServerLocks.load(std::memory_order_relaxed);
    // A failed exchange reloads locks, so the test against 0 is repeated with the current count
    // and two racing unlocks cannot take it below 0.
    while (locks > 0 && !g_cServerLocks.compare_exchange_weak(locks, locks - 1, std::memory_order_relaxed))
    {
    }
    // After a successful exchange locks still holds the value before the decrement: releasing the
    // last lock leaves 1 here and answers S_OK.
    return locks > 0 ? S_OK : E_UNEXPECTED;
}

LONG CClassFactory::ServerLocks()
{
    return g_cServerLocks.load(std::memory_order_acquire);
}

// ---- the module ----

namespace kolbrin
{
BOOL ModuleEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE hInstance, ULONG ulReason)
{
    // Thread attach and detach are ignored.
    if (ulReason != DLL_PROCESS_ATTACH && ulReason != DLL_PROCESS_DETACH)
        return TRUE;
    const BOOL loading = ulReason == DLL_PROCESS_ATTACH ? TRUE : FALSE;
    // The handle is stored before the init routines run, so they already find it set.
    if (loading)
        SetModuleHandle(hInstance);
    for (int i = 0; i < count; ++i)
        if (templates[i].m_lpfnInit != nullptr)
            templates[i].m_lpfnInit(loading, templates[i].m_ClsID);
    return TRUE;
}

HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (g_bAttachFailed.load(std::memory_order_acquire))
    {
        OutputDebugStringW(L"DllGetClassObject: DllMain failed at DLL_PROCESS_ATTACH, no class is served\n");
        return E_UNEXPECTED;
    }
    // Only the two interfaces the factory offers get past this, so the query at the end succeeds
    // and takes the factory's first reference. A refused query would leave an object with count 0
    // that nobody releases.
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    const CFactoryTemplate* entry = FindTemplate(templates, count, rclsid);
    if (entry == nullptr)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) CClassFactory(entry);
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    return factory->NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CanUnloadNow()
{
    return CBaseObject::ObjectsActive() == 0 && CClassFactory::ServerLocks() == 0 ? S_OK : S_FALSE;
}

void SetModuleAttachResult(BOOL bResult)
{
    // A later call with TRUE clears the flag again.
    g_bAttachFailed.store(bResult == FALSE, std::memory_order_release);
}

HRESULT RegisterServer(const CFactoryTemplate* templates, int count, BOOL bRegister)
{
    const std::wstring modulePath = bRegister != FALSE ? ThisModulePath() : std::wstring();
    if (bRegister != FALSE && modulePath.empty())
        return E_FAIL;
    // The first failure ends the loop, and entries already handled stay as they are.
    for (int i = 0; i < count; ++i)
    {
        const CFactoryTemplate& entry = templates[i];
        if (entry.m_ClsID == nullptr)
            return E_INVALIDARG;
        HRESULT hr;
        if (bRegister != FALSE)
            hr = WriteClassKeys(entry, modulePath);
        else
            hr = FromWin32(DeleteTree(ClassKey(*entry.m_ClsID)));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister)
{
    if (pSetup == nullptr || pSetup->clsID == nullptr)
        return E_INVALIDARG;
    // Every pin is checked before the registry is touched, so a bad name leaves an earlier record
    // intact. With nPins at 0 a null lpPin is accepted.
    for (UINT i = 0; i < pSetup->nPins; ++i)
        if (pSetup->lpPin == nullptr || !IsKeyName(pSetup->lpPin[i].strName))
            return E_INVALIDARG;
    const std::wstring key = ClassKey(*pSetup->clsID);
    const std::wstring pinsKey = key + L"\\Pins";
    // Pins of an earlier record that this one no longer has must not stay.
    LONG rc = DeleteTree(pinsKey);
    if (rc == ERROR_SUCCESS && bRegister == FALSE)
    {
        rc = DeleteValue(key, L"FriendlyName");
        if (rc == ERROR_SUCCESS)
            rc = DeleteValue(key, L"Merit");
        return FromWin32(rc);
    }
    if (rc == ERROR_SUCCESS)
        rc = KeyWriter(key)
                 .String(L"FriendlyName", pSetup->strName != nullptr ? pSetup->strName : L"")
                 .Dword(L"Merit", pSetup->dwMerit)
                 .Result();
    for (UINT i = 0; rc == ERROR_SUCCESS && i < pSetup->nPins; ++i)
        rc = WritePin(pinsKey, pSetup->lpPin[i]);
    return FromWin32(rc);
}
} // namespace kolbrin
