/*
 * Covers three parts of a COM module: what a class factory answers when creation fails or
 * succeeds, how the module entry point stores the handle and runs init routines, and how a
 * filter's registry record is written, replaced and removed. The factory cases run from a table of
 * small creation functions, each with one outcome. The registry tests work under a temporary
 * directory named by an environment variable, and all three parts use the same class id.
 */
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ClassFactory.h"
#include "platform/Registry.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace
{
// {9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}
constexpr CLSID CLSID_Plain = {0x9E2A4C10, 0x5B7D, 0x4F3E, {0x8C, 0x21, 0x6A, 0x0D, 0x3E, 0x9F, 0x1B, 0x01}};

// Adds no interface of its own, so a query for IPersist fails on an object that was made
// successfully.
class CPlain : public CUnknown
{
public:
    CPlain() : CUnknown(L"CPlain", nullptr) {}
};

// Leaves the result code untouched, so the factory has to supply E_OUTOFMEMORY for the missing
// object itself.
CUnknown* ReturnsNothing(IUnknown*, HRESULT*)
{
    return nullptr;
}
// Here the factory must pass on the code it was given and not replace it with E_OUTOFMEMORY.
CUnknown* ReturnsNothingWithACode(IUnknown*, HRESULT* phr)
{
    *phr = E_ACCESSDENIED;
    return nullptr;
}
// The exception must not leave CreateInstance, since COM callers expect an HRESULT; the test
// expects E_OUTOFMEMORY.
CUnknown* Throws(IUnknown*, HRESULT*)
{
    throw std::bad_alloc();
}
// The object comes back with no reference taken, so no Release by the caller can free it; the
// factory has to dispose of it when it sees the failure.
CUnknown* FailsAfterMaking(IUnknown*, HRESULT* phr)
{
    *phr = E_ABORT;
    return new CPlain();
}
CUnknown* Plain(IUnknown*, HRESULT*)
{
    return new CPlain();
}

TEST(CClassFactory, AnswersTheCreationFailureAndLeavesNoObject)
{
    struct Case
    {
        const char* name;
        LPFNNewCOMObject create;
        const IID* iid;
        HRESULT hr;
    };
    const Case cases[] = {
        {"no object, no code", ReturnsNothing, &IID_IUnknown, E_OUTOFMEMORY},
        {"no object and a code", ReturnsNothingWithACode, &IID_IUnknown, E_ACCESSDENIED},
        {"an exception", Throws, &IID_IUnknown, E_OUTOFMEMORY},
        {"an object and a failure", FailsAfterMaking, &IID_IUnknown, E_ABORT},
        {"an interface the object lacks", Plain, &IID_IPersist, E_NOINTERFACE},
        {"success", Plain, &IID_IUnknown, S_OK},
    };
    const LONG before = CBaseObject::ObjectsActive();
    for (const Case& c : cases)
    {
        const CFactoryTemplate entry = {L"Plain", &CLSID_Plain, c.create, nullptr, nullptr};
        void* pv = nullptr;
        ASSERT_EQ(kolbrin::GetClassObject(&entry, 1, CLSID_Plain, IID_IClassFactory, &pv), S_OK);
        auto* factory = static_cast<IClassFactory*>(pv);
        // Any non-null value will do: a failing CreateInstance has to overwrite it with null.
        pv = &pv;
        EXPECT_EQ(factory->CreateInstance(nullptr, *c.iid, &pv), c.hr) << c.name;
        if (SUCCEEDED(c.hr))
        {
            ASSERT_NE(pv, nullptr);
            // Zero shows that the caller held the only reference, so the factory kept none for
            // itself.
            EXPECT_EQ(static_cast<IUnknown*>(pv)->Release(), 0u);
        }
        else
        {
            EXPECT_EQ(pv, nullptr) << c.name;
        }
        EXPECT_EQ(factory->Release(), 0u);
        // The starting count was taken before the loop, so an object left behind by any case shows
        // up under that case's name.
        EXPECT_EQ(CBaseObject::ObjectsActive(), before) << c.name;
    }
}

// Global because an init routine is a plain function pointer and gets no context argument to
// record into.
std::vector<std::string> g_InitCalls;

void RecordInit(BOOL bLoading, const CLSID* clsid)
{
    g_InitCalls.push_back((bLoading ? "load " : "unload ") + kolbrin::GuidToString(*clsid));
}

TEST(DllEntryPoint, StoresTheHandleAndCallsTheInitRoutinesOnAttachAndDetach)
{
    // The second entry has no init routine and must be passed over; its id only has to differ from
    // the first.
    const CFactoryTemplate table[] = {
        {L"With init", &CLSID_Plain, Plain, RecordInit, nullptr},
        {L"Without", &IID_IPersist, Plain, nullptr, nullptr},
    };
    g_InitCalls.clear();
    // The handle is state of the whole process. It is put back at the end, since it would
    // otherwise keep the address of a local that is gone; the checks between are EXPECTs, so a
    // failure does not skip that.
    const HMODULE own = kolbrin::ModuleHandle();
    int marker = 0;
    EXPECT_EQ(kolbrin::ModuleEntryPoint(table, 2, &marker, DLL_PROCESS_ATTACH), TRUE);
    EXPECT_EQ(kolbrin::ModuleHandle(), static_cast<HMODULE>(&marker));
    // Thread notifications must run no init routine, so the list below holds just one load and one
    // unload.
    EXPECT_EQ(kolbrin::ModuleEntryPoint(table, 2, &marker, DLL_THREAD_ATTACH), TRUE);
    EXPECT_EQ(kolbrin::ModuleEntryPoint(table, 2, &marker, DLL_PROCESS_DETACH), TRUE);
    const std::string plain = kolbrin::GuidToString(CLSID_Plain);
    EXPECT_EQ(g_InitCalls, (std::vector<std::string>{"load " + plain, "unload " + plain}));
    kolbrin::SetModuleHandle(own);
}

class FilterRecord : public ::testing::Test
{
protected:
    FilterRecord() : m_Dir("filter-record"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    // Any error on opening counts as absent, not only a missing key.
    static bool KeyExists(const wchar_t* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Asks for no type or data, only whether the value is there; a missing key also answers false.
    static bool ValueExists(const wchar_t* path, const wchar_t* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        const bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }

    // Must stay declared before m_Registry, whose path is built from it; members are destroyed in
    // reverse order, so the directory also outlasts the setting.
    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
};

TEST_F(FilterRecord, ReplacesTheEarlierPinsAndRemovesOnlyItsOwnPart)
{
    const AMOVIESETUP_MEDIATYPE types[] = {{&GUID_NULL, &GUID_NULL}};
    const AMOVIESETUP_PIN twoPins[] = {{L"A", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, types},
                                       {L"B", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, types}};
    const AMOVIESETUP_FILTER first = {&CLSID_Plain, L"Plain", 0x200000, 2, twoPins};
    // Skips the first array element, so this record has pin B alone under the same class id.
    const AMOVIESETUP_FILTER second = {&CLSID_Plain, L"Plain", 0x200000, 1, twoPins + 1};
    // The class's own keys, as class registration writes them.
    HKEY key = nullptr;
    // Made outside RegisterFilterSetup, so unregistering the filter must leave this key in place.
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\InprocServer32", &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(kolbrin::RegisterFilterSetup(&first, TRUE), S_OK);
    EXPECT_TRUE(KeyExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\Pins\\A\\Types\\0"));
    // Registered again with no removal between: pin A has to vanish, not remain beside B.
    ASSERT_EQ(kolbrin::RegisterFilterSetup(&second, TRUE), S_OK);
    EXPECT_FALSE(KeyExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\Pins\\A"));
    EXPECT_TRUE(KeyExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\Pins\\B\\Types\\0"));

    ASSERT_EQ(kolbrin::RegisterFilterSetup(&second, FALSE), S_OK);
    EXPECT_FALSE(KeyExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\Pins"));
    EXPECT_FALSE(ValueExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}", L"Merit"));
    EXPECT_FALSE(ValueExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}", L"FriendlyName"));
    EXPECT_TRUE(KeyExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}\\InprocServer32"));
    EXPECT_EQ(kolbrin::RegisterFilterSetup(&second, FALSE), S_OK); // nothing left to remove

    // A pin name that would be two keys, or none, is refused before anything is written.
    const AMOVIESETUP_PIN badPins[] = {{L"In\\Out", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 0, nullptr}};
    const AMOVIESETUP_FILTER bad = {&CLSID_Plain, L"Plain", 0, 1, badPins};
    EXPECT_EQ(kolbrin::RegisterFilterSetup(&bad, TRUE), E_INVALIDARG);
    const AMOVIESETUP_PIN unnamed[] = {{nullptr, FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 0, nullptr}};
    const AMOVIESETUP_FILTER noName = {&CLSID_Plain, L"Plain", 0, 1, unnamed};
    EXPECT_EQ(kolbrin::RegisterFilterSetup(&noName, TRUE), E_INVALIDARG);
    EXPECT_EQ(kolbrin::RegisterFilterSetup(nullptr, TRUE), E_INVALIDARG);
    // Merit was already gone after the removal above, so finding it here would mean a refused call
    // had written something.
    EXPECT_FALSE(ValueExists(L"CLSID\\{9E2A4C10-5B7D-4F3E-8C21-6A0D3E9F1B01}", L"Merit"));
}
} // namespace
