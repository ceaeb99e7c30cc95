// The module "kolbrin.ax" loaded as a host program loads it: its entry's log line, the two filter classes it
// serves and no other, their identity, its unload test, its registration and the settings a new filter keeps.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/FilterGuids.h"
#include "params/ConfigHelper.h"
#include "params/DemuxerParamGuids.h"
#include "params/IModuleConfig.h"
#include "platform/Format.h"
#include "platform/LoadedModule.h"
#include "platform/MediaInterfaces.h"
#include "platform/Registry.h"
#include "platform/SetupInterfaces.h"
#include "support/RegistryDump.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace
{
using kolbrin_test::ClassesRoot;

// The module is loaded from this path at run time rather than linked in, so each test reaches the
// filters through its exported entry points.
const std::string kModulePath = KOLBRIN_AX_PATH;
const std::string kDemux = "CLSID\\{136DCBF5-3874-4B70-AE3E-15997D6334F7}";
const std::string kParser = "CLSID\\{DEE56715-7081-4D57-91A7-984AE2712268}";
const std::string kFilterKey = "Filter\\{136DCBF5-3874-4B70-AE3E-15997D6334F7}";

// Opens the key or creates it, so a test can write below a path that does not exist yet. The
// assertion needs a void function and, when it fails, leaves only this helper: the calling test
// goes on.
void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(root, path.c_str(), &key), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

// Opens the key for reading only. RegCreateKeyW would bring the key into being and make the answer
// true for the next caller.
bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A temporary registry in which the module logs TRACE and ERROR lines to a file of the test's own.
class FilterModule : public ::testing::Test
{
protected:
    // m_Registry takes its path from m_Dir, which works because m_Dir is declared first. The
    // variable has to be set before the first registry call in the body, or the values below would
    // go elsewhere.
    FilterModule() : m_Dir("kolbrin-ax"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string())
    {
        const std::wstring debug = L"SOFTWARE\\Debug\\kolbrin.ax";
        // These values are in place before a test calls Load, so the line logged while the module
        // attaches can already reach the file.
        SetValue(HKEY_LOCAL_MACHINE, debug, L"TRACE", 1);
        SetValue(HKEY_LOCAL_MACHINE, debug, L"ERROR", 1);
        SetValue(HKEY_LOCAL_MACHINE, debug, L"EnableInRelease", 1);
        HKEY key = nullptr;
        RegCreateKeyW(HKEY_LOCAL_MACHINE, debug.c_str(), &key);
        const std::wstring log = kolbrin::Utf8ToWide((m_Dir / "module.log").string());
        // The size of a REG_SZ value is in bytes and includes the terminating zero: a path of 20
        // characters counts as 21 * sizeof(wchar_t).
        RegSetValueExW(key, L"LogToFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()),
                       static_cast<DWORD>((log.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    // Reads the file afresh on every call, so it shows what has been logged up to then. A file
    // that does not exist gives an empty list, not a failure.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_Dir / "module.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // A new filter of the class through the module's factory, or null with the failure in *phr.
    IBaseFilter* Create(REFCLSID clsid, HRESULT* phr = nullptr)
    {
        void* pv = nullptr;
        HRESULT hr = m_Module.GetClassObject(clsid, IID_IClassFactory, &pv);
        if (SUCCEEDED(hr))
        {
            auto* factory = static_cast<IClassFactory*>(pv);
            // Cleared so that a CreateInstance that fails without writing its output cannot leave
            // the factory's pointer to be returned as a filter.
            pv = nullptr;
            hr = factory->CreateInstance(nullptr, IID_IBaseFilter, &pv);
            // The factory is let go at once, so afterwards only the filter's own reference, which
            // the caller must release, should keep the module in use.
            factory->Release();
        }
        if (phr != nullptr)
            *phr = hr;
        return static_cast<IBaseFilter*>(pv);
    }

    // Members are destroyed in reverse order: the module goes first, while its registry and its
    // log directory are still there.
    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
    kolbrin::LoadedModule m_Module;
};

TEST_F(FilterModule, ServesBothFilterClassesWithTheirIdentity)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    bool attached = false;
    // Only the end of a line is compared, since whatever the logger puts before the message is of
    // no interest here.
    for (const std::string& line : LogLines())
        attached = attached || line.ends_with("DLL_PROCESS_ATTACH");
    EXPECT_TRUE(attached);

    struct Case
    {
        const char* name;
        CLSID clsid;
        std::vector<GUID> pages;
    };
    const Case cases[] = {
        {"demultiplexer", DMX::CLSID_NorvaneMpegDemultiplexer, {DMX::CLSID_AboutPage, DMX::CLSID_SettingsPage}},
        {"stream parser", DMX::CLSID_NorvaneStreamParser, {DMX::CLSID_AboutPageParser}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IBaseFilter* filter = Create(c.clsid);
        ASSERT_NE(filter, nullptr);
        // A living filter must hold the module in memory; unloading now would leave the filter's
        // code unmapped under its caller.
        EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE);
        CLSID clsid{};
        EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        // The parameter object's IPersistStream answers the same class id.
        IPersistStream* persist = nullptr;
        ASSERT_EQ(filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
        // Reset, because the variable still holds the right id from the filter's own answer and
        // the next check would pass even if nothing were written.
        clsid = GUID_NULL;
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
        persist->Release();

        ISpecifyPropertyPages* pages = nullptr;
        ASSERT_EQ(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)), S_OK);
        CAUUID list{};
        ASSERT_EQ(pages->GetPages(&list), S_OK);
        // Comparing vectors checks number and order too: the demultiplexer must name its about
        // page before its settings page.
        EXPECT_EQ(std::vector<GUID>(list.pElems, list.pElems + list.cElems), c.pages);
        // By the COM rule for GetPages the caller owns the array and frees it with the task
        // allocator.
        CoTaskMemFree(list.pElems);
        pages->Release();

        // The index interface is not answered yet; the pins: the input alone before a connection.
        void* pv = nullptr;
        EXPECT_EQ(filter->QueryInterface(DMX::IID_IIndexConfig, &pv), E_NOINTERFACE);
        IPin* input = nullptr;
        ASSERT_EQ(filter->FindPin(L"Input", &input), S_OK);
        input->Release();
        filter->Release();
        // With every reference taken in this round given back, one that leaked inside the filter
        // would show here as S_FALSE.
        EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
    }
    // The page ids that GetPages hands out are not classes of this module, so asking its factory
    // entry for them must fail like any unknown id.
    for (const CLSID& other : {DMX::CLSID_SettingsPage, DMX::CLSID_AboutPage, DMX::CLSID_AboutPageParser, GUID_NULL})
    {
        // Starts as a non-null value, so the null check proves that the refusal itself clears the
        // output.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(m_Module.GetClassObject(other, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(pv, nullptr);
    }
    EXPECT_TRUE(m_Module.Unload());
}

TEST_F(FilterModule, RegistersBothFiltersWithTheirPinsAndTheFilterKey)
{
    // Taken before registration, as the state that unregistration has to restore.
    const std::set<std::string> before = ClassesRoot();
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    ASSERT_EQ(m_Module.RegisterServer(), S_OK);
    const std::set<std::string> after = ClassesRoot();
    const std::string audio = "\\Pins\\Audio Output";
    const std::string video = "\\Pins\\Video Output";
    for (const std::string& line : {
             // A line reads key|value name|registry type|data, with type 1 for REG_SZ and 4 for
             // REG_DWORD. DWORD data is in decimal, so the merit 0x800200 is looked up as 8389120.
             kDemux + "|FriendlyName|1|Norvane MPEG Demultiplexer",
             kDemux + "|Merit|4|" + std::to_string(0x800200),
             kParser + "|FriendlyName|1|Norvane Stream Parser",
             kParser + "|Merit|4|" + std::to_string(0x400000),
             kDemux + "\\Pins\\Input|Output|4|0",
             kDemux + "\\Pins\\Input\\Types\\0|MajorType|1|{00000000-0000-0000-0000-000000000000}",
             kParser + audio + "|Many|4|1",
             kDemux + audio + "\\Types\\0|SubType|1|{00000050-0000-0010-8000-00AA00389B71}",
             kDemux + audio + "\\Types\\3|SubType|1|{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}",
             kDemux + video + "\\Types\\0|MajorType|1|{73646976-0000-0010-8000-00AA00389B71}",
             kDemux + video + "\\Types\\2|SubType|1|{43564548-0000-0010-8000-00AA00389B71}",
             kParser + video + "\\Types\\3|SubType|1|{34363248-0000-0010-8000-00AA00389B71}",
             kFilterKey,
         })
        EXPECT_EQ(after.count(line), 1u) << line;
    // The type keys count from 0, so a missing key 4 means the video pin registers at most four
    // types.
    EXPECT_EQ(after.count(kDemux + video + "\\Types\\4"), 0u);
    // The Filter key of the demultiplexer is empty; the stream parser has none.
    for (const std::string& line : after)
    {
        // The prefix also matches value lines and subkeys, so anything stored beneath the
        // demultiplexer's Filter key would fail the comparison.
        if (line.starts_with("Filter"))
        {
            EXPECT_TRUE(line == "Filter" || line == kFilterKey) << line;
        }
    }

    ASSERT_EQ(m_Module.UnregisterServer(), S_OK);
    std::set<std::string> left = ClassesRoot();
    // The two parent keys may stay behind after unregistering. They are dropped from both sets,
    // and erasing a missing entry does nothing, so the comparison holds either way.
    left.erase("Filter");
    left.erase("CLSID");
    std::set<std::string> expected = before;
    expected.erase("Filter");
    expected.erase("CLSID");
    EXPECT_EQ(left, expected);
}

TEST_F(FilterModule, NewFilterKeepsItsSettingsUnderTheHostKey)
{
    const std::wstring hostKey = DMX::GetHostSettingsKey(DMX::GetHostExecutablePath());
    const std::wstring defaultKey = L"Software\\Norvane\\Norvane MPEG Demultiplexer (x64)\\Default";
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    // Makes sure that the key found later was created by the first filter and not left from
    // before.
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, hostKey));
    IBaseFilter* first = Create(DMX::CLSID_NorvaneMpegDemultiplexer);
    ASSERT_NE(first, nullptr);
    first->Release();
    // The first filter found no host key: it read and wrote "Default", then its own host key.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, defaultKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, hostKey));

    // Written between the two filters and read back through one of the other class, which shows
    // that both classes take their settings from the same host key.
    SetValue(HKEY_CURRENT_USER, hostKey, L"Init data length", 0x10000);
    IBaseFilter* next = Create(DMX::CLSID_NorvaneStreamParser);
    ASSERT_NE(next, nullptr);
    IModuleConfig* config = nullptr;
    ASSERT_EQ(next->QueryInterface(IID_IModuleConfig, reinterpret_cast<void**>(&config)), S_OK);
    VARIANT value;
    ASSERT_EQ(config->GetValue(&DMX::KOLBRIN_INIT_DATA_LENGTH, &value), S_OK);
    EXPECT_EQ(value.vt, VT_UI4);
    EXPECT_EQ(value.ulVal, 0x10000u);
    config->Release();
    next->Release();
}
} // namespace
