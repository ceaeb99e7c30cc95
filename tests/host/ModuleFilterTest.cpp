// A filter from a loaded module into the graph, and a filter's own registration through IAMovieSetup.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/FilterGraph.h"
#include "host/ModuleFilter.h"
#include "platform/LoadedModule.h"
#include "platform/SetupInterfaces.h"
#include "support/RegistryDump.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"

namespace
{
using kolbrin::host::FilterGraph;

// {136DCBF5-3874-4B70-AE3E-15997D6334F7} and {DEE56715-7081-4D57-91A7-984AE2712268}: the module's two filters.
constexpr CLSID kDemultiplexer = {0x136DCBF5, 0x3874, 0x4B70, {0xAE, 0x3E, 0x15, 0x99, 0x7D, 0x63, 0x34, 0xF7}};
constexpr CLSID kStreamParser = {0xDEE56715, 0x7081, 0x4D57, {0x91, 0xA7, 0x98, 0x4A, 0xE2, 0x71, 0x22, 0x68}};

// The graph pointer is raw, so the destructor body gives it up by hand. That body runs before the
// members are destroyed, which means the graph lets go of its filters while the module object they
// came from still exists.
class ModuleFilter : public ::testing::Test
{
protected:
    ModuleFilter() : m_Dir("module-filter"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string())
    {
        EXPECT_TRUE(m_Module.Load(KOLBRIN_AX_PATH)) << m_Module.Error();
        EXPECT_EQ(FilterGraph::Create(&m_pGraph), S_OK);
    }
    ~ModuleFilter() override
    {
        // Teardown comes ahead of the last Release. A test may already have torn the graph down
        // itself, as the first one does, so this call has to work on an emptied graph too.
        m_pGraph->Teardown();
        m_pGraph->Release();
    }

    // The order of these members matters: m_Registry is built from a path inside m_Dir, and both
    // are in place before the constructor body loads the module.
    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
    kolbrin::LoadedModule m_Module;
    FilterGraph* m_pGraph = nullptr;
};

TEST_F(ModuleFilter, AddsAFilterOfTheModuleToTheGraph)
{
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(kolbrin::host::AddModuleFilter(m_pGraph, m_Module, kStreamParser, L"Parser", &filter), S_OK);
    IBaseFilter* found = nullptr;
    ASSERT_EQ(m_pGraph->FindFilterByName(L"Parser", &found), S_OK);
    EXPECT_EQ(found, filter);
    found->Release();
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kStreamParser);
    filter->Release();

    // Added without keeping a reference: the graph's own holds it.
    EXPECT_EQ(kolbrin::host::AddModuleFilter(m_pGraph, m_Module, kDemultiplexer, L"Demultiplexer"), S_OK);
    ASSERT_EQ(m_pGraph->FindFilterByName(L"Demultiplexer", &found), S_OK);
    found->Release();

    const CLSID unknown = {0x01234567, 0x89AB, 0xCDEF, {0, 1, 2, 3, 4, 5, 6, 7}};
    // A non-null marker goes in first, so the null check below proves that the failing call
    // cleared the output itself.
    filter = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(kolbrin::host::AddModuleFilter(m_pGraph, m_Module, unknown, L"None", &filter), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(m_pGraph->FindFilterByName(L"None", &found), VFW_E_NOT_FOUND);
    // The graph holds the last references to both filters. Only once it drops them can the module
    // report that it may be unloaded.
    m_pGraph->Teardown();
    EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
}

TEST_F(ModuleFilter, EitherClassRegistersTheDemultiplexersRecord)
{
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(kolbrin::host::CreateModuleFilter(m_Module, kStreamParser, &filter), S_OK);
    IAMovieSetup* setup = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IAMovieSetup, reinterpret_cast<void**>(&setup)), S_OK);
    // Register is judged by comparing whole listings of the registry, so entries that were there
    // beforehand do not disturb the result.
    const std::set<std::string> before = kolbrin_test::ClassesRoot();
    ASSERT_EQ(setup->Register(), S_OK);
    const std::set<std::string> after = kolbrin_test::ClassesRoot();
    const std::string demux = "CLSID\\{136DCBF5-3874-4B70-AE3E-15997D6334F7}";
    EXPECT_EQ(after.count(demux + "|FriendlyName|1|Norvane MPEG Demultiplexer"), 1u);
    EXPECT_EQ(after.count(demux + "\\Pins\\Video Output"), 1u);
    // The call went through the stream parser, yet no key of that class may appear: the record
    // belongs to the demultiplexer whichever class registers it.
    for (const std::string& line : after)
        EXPECT_FALSE(line.starts_with("CLSID\\{DEE56715")) << line;
    ASSERT_EQ(setup->Unregister(), S_OK);
    std::set<std::string> left = kolbrin_test::ClassesRoot();
    // The record goes; the class key itself is the module's to remove.
    left.erase(demux);
    left.erase("CLSID");
    EXPECT_EQ(left, before);
    setup->Release();
    filter->Release();
}
} // namespace
