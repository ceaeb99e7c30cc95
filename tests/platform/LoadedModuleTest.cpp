/*
 * Loads a real shared object and drives it through its COM entry points: attach and detach, class
 * factories, aggregation, unloading and registration. The fixture points the module's log and the
 * registry into a temporary directory before any Load, because the module writes its log while it
 * is being loaded. The tests then judge the module from outside, by its log lines, its exported
 * symbols, the registry contents and CanUnloadNow, which answers S_OK once no object, factory or
 * server lock is left. References taken in a test therefore have to be released before that check.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "modules/testmodule/TestModuleClasses.h"
#include "platform/CUnknown.h"
#include "platform/Format.h"
#include "platform/LoadedModule.h"
#include "platform/Registry.h"
#include "support/RegistryDump.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace
{
namespace fs = std::filesystem;
using kolbrin_test::ClassesRoot;
using kolbrin_test::ScopedEnv;

const std::string kModulePath = KOLBRIN_TESTMODULE_PATH;

class TestModule : public ::testing::Test
{
protected:
    TestModule()
        : m_Dir("module"), m_Log("KOLBRIN_TESTMODULE_LOG", (m_Dir / "entry.log").string()),
          m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string())
    {
    }

    // Reads the file afresh on each call, so lines written by a later load or unload are seen. A
    // missing log gives an empty list.
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_Dir / "entry.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The caller owns the returned reference. A failure is recorded with EXPECT, because gtest's
    // ASSERT macros need a function that returns void; callers therefore check the pointer where
    // they depend on it.
    IClassFactory* Factory(REFCLSID clsid)
    {
        void* pv = nullptr;
        EXPECT_EQ(m_Module.GetClassObject(clsid, IID_IClassFactory, &pv), S_OK);
        return static_cast<IClassFactory*>(pv);
    }

    template <class I> static I* Create(IClassFactory* factory, REFIID iid, IUnknown* outer = nullptr)
    {
        void* pv = nullptr;
        EXPECT_EQ(factory->CreateInstance(outer, iid, &pv), S_OK);
        return static_cast<I*>(pv);
    }

    // The declaration order matters: the directory must exist before the two variables are given
    // paths inside it. Destruction runs the other way, so m_Module goes first, while the log and
    // registry settings are still in force.
    kolbrin_test::TempDir m_Dir;
    ScopedEnv m_Log;
    ScopedEnv m_Registry;
    kolbrin::LoadedModule m_Module;
};

bool IsMapped(const std::string& path)
{
    // RTLD_NOLOAD yields a handle only if the object is already mapped and does not load it.
    // Success still adds a reference, which dlclose gives back; otherwise the check itself would
    // keep the module mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// The symbols the object file defines in its dynamic symbol table.
std::set<std::string> ExportedSymbols(const std::string& path)
{
    std::set<std::string> names;
    // If nm cannot be run the set stays empty, which no comparison with the expected entry points
    // can mistake for success.
    std::FILE* pipe = ::popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        // The symbol name is the last field of a line such as "0000000000001139 T
        // DllGetClassObject". A version suffix, which begins at '@', is cut off.
        const std::size_t space = text.rfind(' ');
        const std::string name = text.substr(space == std::string::npos ? 0 : space + 1);
        names.insert(name.substr(0, name.find('@')));
    }
    ::pclose(pipe);
    return names;
}

TEST_F(TestModule, AttachesOnceWithItsHandleAndExportsOnlyItsEntryPoints)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    const std::vector<std::string> log = LogLines();
    // Two lines and no more: the load initialises once and attaches once.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "init 1");
    const std::string prefix = "attach ";
    const std::string suffix = " handle 1";
    ASSERT_EQ(log[1].rfind(prefix, 0), 0u) << log[1];
    // Ensures that something stands between prefix and suffix, so the lengths subtracted below
    // cannot wrap around.
    ASSERT_GT(log[1].size(), prefix.size() + suffix.size());
    EXPECT_EQ(log[1].substr(log[1].size() - suffix.size()), suffix) << log[1];
    // The path is what remains after cutting both ends, so it may contain spaces.
    const std::string path = log[1].substr(prefix.size(), log[1].size() - prefix.size() - suffix.size());
    // Compares the files and not the spelling, since the loader may report the path in another
    // form.
    EXPECT_TRUE(fs::equivalent(path, kModulePath)) << path;
    EXPECT_EQ(fs::path(path).filename(), "testmodule.ax");

    for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(m_Module.Handle(), entry), nullptr) << entry;
    // Looks up plain and mangled C++ names. If the module exported its own copies of such
    // functions, the dynamic linker could bind calls to a same-named function elsewhere in the
    // process, and the two sides could end up sharing state such as the object count.
    for (const char* hidden : {"DllMain", "DllEntryPoint", "_Z7DllMainPvjS_", "_Z14CoTaskMemAllocm",
                               "_ZN7kolbrin12ModuleHandleEv", "_ZN11CBaseObject13ObjectsActiveEv"})
        EXPECT_EQ(dlsym(m_Module.Handle(), hidden), nullptr) << hidden;
    // The lookups above test chosen names; this compares the whole dynamic symbol table, so an
    // unexpected export fails too.
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"};
    EXPECT_EQ(ExportedSymbols(kModulePath), expected);
}

TEST_F(TestModule, ServesAFactoryPerClassAndNoOther)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    for (const CLSID* clsid : {&CLSID_TestValue, &CLSID_TestFilter})
    {
        IClassFactory* factory = Factory(*clsid);
        ASSERT_NE(factory, nullptr);
        factory->Release();
    }
    // Starts as a non-null pointer, so null afterwards shows that the failing call cleared it.
    void* pv = &pv;
    // An interface identifier passed as the class: well formed, but no class of the module has it.
    EXPECT_EQ(m_Module.GetClassObject(IID_ITestValue, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(pv, nullptr);
    pv = &pv;
    // Here the class is known, and it is the factory that lacks the interface.
    EXPECT_EQ(m_Module.GetClassObject(CLSID_TestValue, IID_IPersist, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    // The refused requests must not have left a counted factory behind.
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
}

TEST_F(TestModule, CannotUnloadWhileAnObjectAFactoryOrALockLives)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);

    IClassFactory* factory = Factory(CLSID_TestValue);
    EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE);
    auto* value = Create<ITestValue>(factory, IID_ITestValue);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The count reaches zero although the server is locked: the lock holds the module, not this
    // factory.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE); // the object and the lock
    EXPECT_EQ(value->Release(), 0u);
    EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE); // the lock

    // Unload refuses while the lock is held and leaves the module usable, as the next factory
    // request relies on.
    EXPECT_FALSE(m_Module.Unload());
    EXPECT_TRUE(m_Module.IsLoaded());
    factory = Factory(CLSID_TestValue);
    // A different factory releases the lock, so the lock count belongs to the module and not to
    // the factory that took it.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED); // one lock was taken
    EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE);         // the factory
    factory->Release();
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
    EXPECT_TRUE(m_Module.Unload());
}

TEST_F(TestModule, FactoryDeletesWhatItCannotHandOut)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    IClassFactory* factory = Factory(CLSID_TestFilter);
    ASSERT_NE(factory, nullptr);

    auto* persist = Create<IPersist>(factory, IID_IPersist);
    ASSERT_NE(persist, nullptr);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestFilter);
    EXPECT_EQ(persist->Release(), 0u);

    // The outer object just has to be a live IUnknown from elsewhere, so a value object will do.
    IClassFactory* outerFactory = Factory(CLSID_TestValue);
    auto* outer = Create<IUnknown>(outerFactory, IID_IUnknown);
    ASSERT_NE(outer, nullptr);
    struct Case
    {
        const char* name;
        IUnknown* outer;
        const IID* iid;
        HRESULT hr;
    };
    // The cases fail at different points. In the first the request is allowed but the object lacks
    // the interface. In the second the COM rule applies that an aggregated object must be asked
    // for IUnknown. The third keeps that rule, and the class itself declines to be aggregated.
    const Case cases[] = {
        {"interface the object lacks", nullptr, &IID_ITestValue, E_NOINTERFACE},
        {"outer asking for an interface", outer, &IID_IPersist, E_NOINTERFACE},
        {"outer refused by the object", outer, &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases)
    {
        void* pv = &pv;
        EXPECT_EQ(factory->CreateInstance(c.outer, *c.iid, &pv), c.hr) << c.name;
        EXPECT_EQ(pv, nullptr) << c.name;
    }
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, nullptr), E_POINTER);
    // The outer object and both factories go first, since each would keep the module busy by
    // itself.
    outer->Release();
    outerFactory->Release();
    factory->Release();
    // Nothing the failed calls made is left.
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
}

// An object of this process that aggregates the module's value object.
class COuter : public CUnknown
{
public:
    // The null outer makes this object its own controlling unknown, and GetOwner passes that on to
    // the inner object. IID_IUnknown is the one interface an aggregating caller may ask for; what
    // comes back is the inner object's own IUnknown, which does not delegate to the outer.
    COuter(IClassFactory* factory) : CUnknown(L"COuter", nullptr)
    {
        void* pv = nullptr;
        m_hrCreate = factory->CreateInstance(GetOwner(), IID_IUnknown, &pv);
        m_pInner = static_cast<IUnknown*>(pv);
    }
    ~COuter() override
    {
        // Gives up the reference taken in the constructor. It counts on the inner object alone, so
        // the outer's count is not touched during its destruction, and the inner object is deleted
        // together with the outer.
        if (m_pInner != nullptr)
            m_pInner->Release();
    }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Just this interface is passed to the inner object. The pointer it returns delegates, so
        // its reference is counted on the outer object. Other requests, IUnknown among them, are
        // left to the base class, which keeps the outer's identity.
        if (riid == IID_ITestValue && m_pInner != nullptr)
            return m_pInner->QueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // A constructor has no return value, so the result is kept for the test to check.
    HRESULT m_hrCreate;
    IUnknown* m_pInner = nullptr;
};

TEST_F(TestModule, AggregatedObjectAnswersAndCountsThroughTheOuter)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    IClassFactory* factory = Factory(CLSID_TestValue);
    auto* outer = new COuter(factory);
    factory->Release();
    ASSERT_EQ(outer->m_hrCreate, S_OK);
    IUnknown* identity = outer->GetNonDelegatingUnknown();
    // A new COuter starts with a count of zero, so this takes the test's own reference, the one
    // dropped last.
    identity->AddRef();

    void* pv = nullptr;
    ASSERT_EQ(identity->QueryInterface(IID_ITestValue, &pv), S_OK);
    auto* value = static_cast<ITestValue*>(pv);
    value->SetValue(42);
    EXPECT_EQ(value->GetValue(), 42);
    // The inner interface's count is the outer's: one reference of the test, one of the query.
    EXPECT_EQ(value->AddRef(), 3u);
    EXPECT_EQ(value->Release(), 2u);
    void* unknown = nullptr;
    ASSERT_EQ(value->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // COM identity: asking any interface of an aggregate for IUnknown must lead to the same
    // pointer, here the outer's.
    EXPECT_EQ(unknown, identity);
    static_cast<IUnknown*>(unknown)->Release();
    // The inner object's own IUnknown counts the one reference the outer holds.
    EXPECT_EQ(outer->m_pInner->AddRef(), 2u);
    EXPECT_EQ(outer->m_pInner->Release(), 1u);

    EXPECT_EQ(value->Release(), 1u);
    // One reference to the outer remains, so the module's inner object is still alive.
    EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE);
    // Reaching zero deletes the outer, whose destructor releases the inner object. That is why the
    // module can be unloaded right after.
    EXPECT_EQ(identity->Release(), 0u);
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
}

TEST_F(TestModule, UnloadRunsTheDetachAndASecondLoadAttachesAfresh)
{
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    EXPECT_TRUE(m_Module.Unload());
    EXPECT_FALSE(m_Module.IsLoaded());
    // Reports that the library is really gone from the process and not just marked as unloaded.
    EXPECT_FALSE(IsMapped(kModulePath));
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    EXPECT_TRUE(IsMapped(kModulePath));
    std::vector<std::string> log = LogLines();
    // Load, unload and load again write two lines each. On the way out "init 0" comes before
    // "detach", just as "init 1" comes before "attach".
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[2], "init 0");
    EXPECT_EQ(log[3], "detach");
    EXPECT_EQ(log[4], "init 1");
    EXPECT_EQ(log[5].rfind("attach ", 0), 0u);
}

TEST_F(TestModule, FailedAttachServesNoClass)
{
    // Must be set before Load, because the attach runs inside it.
    const ScopedEnv fail("KOLBRIN_TESTMODULE_FAIL_ATTACH", "1");
    const ScopedEnv debug("KOLBRIN_DEBUG_OUTPUT", "1");
    ::testing::internal::CaptureStderr();
    // Load itself still succeeds; the failed attach shows when a class is asked for, which answers
    // E_UNEXPECTED.
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    void* pv = &pv;
    EXPECT_EQ(m_Module.GetClassObject(CLSID_TestValue, IID_IClassFactory, &pv), E_UNEXPECTED);
    EXPECT_EQ(pv, nullptr);
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("DllMain failed at DLL_PROCESS_ATTACH"), std::string::npos) << output;
    EXPECT_TRUE(m_Module.Unload());
    // The detach runs on unload even though the attach had failed.
    EXPECT_EQ(LogLines().back(), "detach");
}

TEST(LoadedModule, ReportsWhatTheLoaderSaysAndMissingEntryPoints)
{
    kolbrin::LoadedModule module;
    EXPECT_FALSE(module.Load("/nonexistent/testmodule.ax"));
    EXPECT_NE(module.Error().find("/nonexistent/testmodule.ax"), std::string::npos) << module.Error();
    EXPECT_FALSE(module.IsLoaded());
    // A shared object that is no module.
    EXPECT_FALSE(module.Load("libm.so.6"));
    // The loader opens this library without trouble, so the text comes from the check for the
    // entry point, and the module still counts as not loaded.
    EXPECT_EQ(module.Error(), "the module exports no DllGetClassObject");
    EXPECT_FALSE(module.IsLoaded());
    void* pv = &pv;
    EXPECT_EQ(module.GetClassObject(CLSID_TestValue, IID_IClassFactory, &pv), E_UNEXPECTED);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(module.CanUnloadNow(), E_UNEXPECTED);
    // With nothing loaded, Unload has nothing to do and reports success, while the calls that need
    // a module answer E_UNEXPECTED.
    EXPECT_TRUE(module.Unload());
}

// ---- registration ----

void WriteForeignKeys()
{
    // One key sits under CLSID beside the module's own classes and one outside it, so an
    // unregistration that removed too much would be noticed in either place.
    for (const wchar_t* path : {L"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", L"Other"})
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS);
        const wchar_t text[] = L"foreign";
        // The size is in bytes and includes the terminating null, as REG_SZ data requires.
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

TEST_F(TestModule, RegistersItsClassesAndFilterAndUnregistersNothingElse)
{
    WriteForeignKeys();
    // Taken after the foreign keys are written, so they are part of what has to survive.
    const std::set<std::string> before = ClassesRoot();
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    ASSERT_EQ(m_Module.RegisterServer(), S_OK);
    // Registering again changes nothing.
    ASSERT_EQ(m_Module.RegisterServer(), S_OK);

    const std::string value = "CLSID\\{4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A01}";
    const std::string filter = "CLSID\\{4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A02}";
    const std::string input = filter + "\\Pins\\Input";
    const std::string output = filter + "\\Pins\\Output";
    const std::string major = "{4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A10}";
    const std::string subA = "{4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A11}";
    const std::string subB = "{4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A12}";
    const std::string none = "{00000000-0000-0000-0000-000000000000}";
    // The registered path has passed through wide text, where malformed bytes are replaced; the
    // same round trip here keeps the comparison exact for such a path.
    const std::string path = kolbrin::WideToUtf8(kolbrin::Utf8ToWide(kModulePath));
    std::set<std::string> expected = before;
    // A line is a key by itself, or key, value name, type and data parted by '|'. Type 1 is REG_SZ
    // and 4 is REG_DWORD, and an empty name is the key's default value: value + "||1|Test Value"
    // is the default text of the class key. The input pin lists one media type, the output pin
    // two, numbered from 0.
    for (const std::string& line : {
             value,
             value + "||1|Test Value",
             value + "\\InprocServer32",
             value + "\\InprocServer32||1|" + path,
             value + "\\InprocServer32|ThreadingModel|1|Both",
             filter,
             filter + "||1|Test Filter",
             filter + "|FriendlyName|1|Test Filter",
             filter + "|Merit|4|" + std::to_string(kTestFilterMerit),
             filter + "\\InprocServer32",
             filter + "\\InprocServer32||1|" + path,
             filter + "\\InprocServer32|ThreadingModel|1|Both",
             filter + "\\Pins",
             input,
             input + "|Rendered|4|0",
             input + "|Output|4|0",
             input + "|Zero|4|0",
             input + "|Many|4|0",
             input + "|ConnectsToFilter|1|" + none,
             input + "|ConnectsToPin|1|",
             input + "\\Types",
             input + "\\Types\\0",
             input + "\\Types\\0|MajorType|1|" + major,
             input + "\\Types\\0|SubType|1|" + subA,
             output,
             output + "|Rendered|4|0",
             output + "|Output|4|1",
             output + "|Zero|4|1",
             output + "|Many|4|1",
             output + "|ConnectsToFilter|1|" + none,
             output + "|ConnectsToPin|1|",
             output + "\\Types",
             output + "\\Types\\0",
             output + "\\Types\\0|MajorType|1|" + major,
             output + "\\Types\\0|SubType|1|" + subA,
             output + "\\Types\\1",
             output + "\\Types\\1|MajorType|1|" + major,
             output + "\\Types\\1|SubType|1|" + subB,
         })
        expected.insert(line);
    // Comparing whole sets also catches keys that were written but not expected.
    EXPECT_EQ(ClassesRoot(), expected);

    ASSERT_EQ(m_Module.UnregisterServer(), S_OK);
    // Equality with the earlier state shows both that the module's keys are gone and that the
    // foreign ones are intact.
    EXPECT_EQ(ClassesRoot(), before);
    // Unregistering what is not there is no failure.
    EXPECT_EQ(m_Module.UnregisterServer(), S_OK);
}
} // namespace
