// The graph with the three test filters: failing reads and writes, back-pressure from a renderer that holds its
// samples, prompt stops, pins that appear while the graph runs, the choice of the clock.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GraphChain.h"
#include "platform/Format.h"
#include "platform/Win32Error.h"
#include "support/Eventually.h"
#include "support/LiveCounts.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using namespace std::chrono_literals;
using kolbrin::host::FilterGraph;
using kolbrin::host::SinkOptions;
using kolbrin::host::SourceFailure;
using kolbrin::host::SourceMode;
using kolbrin::host::SourceOptions;
using kolbrin_test::Eventually;
using kolbrin_test::GraphChain;
using kolbrin_test::PassThroughFilter;

constexpr LONG kBuffer = 4096;
constexpr HRESULT kReadError = HRESULT_FROM_WIN32(ERROR_CANTREAD);

SourceOptions Memory(std::vector<BYTE> bytes, SourceMode mode = SourceMode::Memory)
{
    SourceOptions options;
    options.mode = mode;
    options.bytes = std::move(bytes);
    return options;
}

SinkOptions Files(const kolbrin_test::TempDir& dir)
{
    SinkOptions options;
    options.strDataPath = (dir / "out").wstring();
    options.strSidecarPath = (dir / "out.jsonl").wstring();
    return options;
}

std::chrono::milliseconds Timed(const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

class GraphTest : public kolbrin_test::LiveCountsTest
{
};

TEST_F(GraphTest, ReadFailureEndsTheStreamAfterTheBytesBeforeIt)
{
    struct Case
    {
        const char* name;
        SourceFailure failure;
        size_t nBytes;     // what reaches the sink: the buffers before the failure
        bool bEndOfStream; // a failed Length before a buffer ends the pull without end of stream
    };
    const Case cases[] = {
        {"the read touching a byte",
         {SourceFailure::Kind::ReadTouching, 5 * kBuffer + 7, kReadError},
         5 * kBuffer,
         true},
        {"the third read", {SourceFailure::Kind::NthRead, 3, kReadError}, 2 * kBuffer, true},
        {"the Length after the first buffer", {SourceFailure::Kind::NthLength, 3, kReadError}, kBuffer, true},
        {"the Length before the first buffer", {SourceFailure::Kind::NthLength, 2, kReadError}, 0, false},
    };
    const std::vector<BYTE> bytes = kolbrin_test::PatternBytes(10 * kBuffer + 123);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kolbrin_test::TempDir dir("readfail");
        {
            GraphChain chain;
            ASSERT_EQ(chain.Build(Memory(bytes), {4, kBuffer}, Files(dir)), S_OK);
            chain.pSource->InjectFailure(c.failure);
            ASSERT_EQ(chain.pGraph->Run(), S_OK);
            EXPECT_EQ(chain.pGraph->WaitForCompletion(c.bEndOfStream ? 10000 : 200),
                      c.bEndOfStream ? S_OK : VFW_E_TIMEOUT);
            EXPECT_EQ(chain.pSource->GetFailure(), kReadError);
            EXPECT_EQ(chain.pPass->GetPullError(), kReadError);
            EXPECT_EQ(chain.pGraph->Stop(), S_OK);
        }
        const std::vector<BYTE> out = kolbrin_test::ReadFile((dir / "out").string());
        EXPECT_EQ(out, std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.nBytes)));
        const auto lines = kolbrin_test::ReadSidecar((dir / "out.jsonl").string());
        EXPECT_EQ(!lines.empty() && lines.back().count("eos") == 1, c.bEndOfStream);
    }
}

TEST_F(GraphTest, FailedWriteIsAnsweredByWaitForCompletion)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    for (const bool bSidecar : {false, true})
    {
        SCOPED_TRACE(bSidecar ? "sidecar on /dev/full" : "data file on /dev/full");
        SinkOptions sink;
        (bSidecar ? sink.strSidecarPath : sink.strDataPath) = L"/dev/full";
        GraphChain chain;
        ASSERT_EQ(chain.Build(Memory(kolbrin_test::PatternBytes(20 * kBuffer)), {4, kBuffer}, sink), S_OK);
        ASSERT_EQ(chain.pGraph->Run(), S_OK);
        EXPECT_EQ(chain.pGraph->WaitForCompletion(10000), kDiskFull);
        EXPECT_EQ(chain.pSink->GetWriteError(), kDiskFull);
        EXPECT_EQ(chain.pGraph->Stop(), S_OK);
        bool bAbort = false;
        for (const FilterGraph::Event& event : chain.pGraph->Events())
            if (event.lCode == EC_ERRORABORT)
            {
                EXPECT_FALSE(bAbort) << "one EC_ERRORABORT";
                EXPECT_EQ(static_cast<HRESULT>(event.lParam1), kDiskFull);
                bAbort = true;
            }
        EXPECT_TRUE(bAbort);
    }
}

TEST_F(GraphTest, HeldSamplesStopTheFlowUntilReleased)
{
    kolbrin_test::TempDir dir("hold");
    const std::vector<BYTE> bytes = kolbrin_test::PatternBytes(40 * kBuffer + 5);
    GraphChain chain;
    ASSERT_EQ(chain.Build(Memory(bytes), {8, kBuffer}, Files(dir)), S_OK);
    chain.pSink->SetHold(8);
    ASSERT_EQ(chain.pGraph->Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return chain.pSink->GetCounts().llSamples == 8; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(chain.pSink->GetCounts().llSamples, 8) << "the pull went on without buffers";
    std::wstring waiting;
    EXPECT_EQ(chain.pGraph->WaitForCompletion(100, &waiting), VFW_E_TIMEOUT);
    EXPECT_EQ(waiting, L"Sink");

    chain.pSink->SetHold(0);
    EXPECT_EQ(chain.pGraph->WaitForCompletion(10000, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
    EXPECT_EQ(chain.pGraph->Stop(), S_OK);
    chain.Release();
    EXPECT_EQ(kolbrin_test::ReadFile((dir / "out").string()), bytes) << "a sample was lost";
    kolbrin_test::ExpectWholePass((dir / "out.jsonl").string(), static_cast<long long>(bytes.size()));
}

TEST_F(GraphTest, StopIsPromptWhileStalled)
{
    struct Case
    {
        const char* name;
        SourceMode mode;
        size_t nBytes;
        LONG lHold;
        LONGLONG llStalledAt; // samples delivered when the flow stands
    };
    // Held buffers leave the pull thread waiting for a buffer; a growing source leaves it waiting for data.
    for (const Case& c :
         {Case{"every buffer held", SourceMode::Memory, 10 * kBuffer, 4, 4},
          Case{"a read waiting at the growing end", SourceMode::GrowingMemory, 3 * kBuffer + 100, 0, 3}})
    {
        SCOPED_TRACE(c.name);
        const LONG lThreads = kolbrin::LiveThreadCount();
        GraphChain chain;
        ASSERT_EQ(chain.Build(Memory(kolbrin_test::PatternBytes(c.nBytes), c.mode), {4, kBuffer}, {}), S_OK);
        chain.pSink->SetHold(c.lHold);
        ASSERT_EQ(chain.pGraph->Run(), S_OK);
        ASSERT_TRUE(Eventually([&] { return chain.pSink->GetCounts().llSamples == c.llStalledAt; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(chain.pSink->GetCounts().llSamples, c.llStalledAt);
        const auto took = Timed([&] { EXPECT_EQ(chain.pGraph->Stop(), S_OK); });
        EXPECT_LT(took, 2000ms);
        EXPECT_EQ(kolbrin::LiveThreadCount(), lThreads);
        // Stopped again, the graph runs on from where the source stands.
        if (c.mode == SourceMode::GrowingMemory)
        {
            chain.pSource->EndGrowing();
            ASSERT_EQ(chain.pGraph->Run(), S_OK);
            EXPECT_EQ(chain.pGraph->WaitForCompletion(10000), S_OK);
            EXPECT_EQ(chain.pGraph->Stop(), S_OK);
        }
    }
}

TEST_F(GraphTest, PinAddedWhileRunningIsAnnouncedAndEnumerated)
{
    GraphChain chain;
    ASSERT_EQ(chain.Build(Memory(kolbrin_test::PatternBytes(10 * kBuffer)),
                          {4, kBuffer, PassThroughFilter::ExtraPin::OnPull}, {}),
              S_OK);
    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(chain.pPass->EnumPins(&pEnum), S_OK);
    ASSERT_EQ(chain.pGraph->Run(), S_OK);
    EXPECT_EQ(chain.pGraph->WaitForCompletion(10000), S_OK);
    ASSERT_TRUE(Eventually([&] { return chain.pPass->GetPinCount() == 3; }));
    bool bChanged = false;
    for (const FilterGraph::Event& event : chain.pGraph->Events())
        bChanged = bChanged || event.lCode == EC_GRAPH_CHANGED;
    EXPECT_TRUE(bChanged);

    IPin* pins[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pEnum->Next(4, pins, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pEnum->Reset(), S_OK);
    EXPECT_EQ(pEnum->Next(4, pins, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    PIN_INFO info{};
    pins[2]->QueryPinInfo(&info);
    EXPECT_STREQ(info.achName, L"Output 2");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    info.pFilter->Release();
    for (IPin* pPin : pins)
        if (pPin != nullptr)
            pPin->Release();
    pEnum->Release();
    EXPECT_EQ(chain.pGraph->Stop(), S_OK);
}

TEST_F(GraphTest, PinAddedInsideConnectDirectIsAnnounced)
{
    GraphChain chain;
    ASSERT_EQ(chain.Build(Memory(kolbrin_test::PatternBytes(kBuffer)),
                          {4, kBuffer, PassThroughFilter::ExtraPin::OnConnect}, {}),
              S_OK);
    const std::vector<FilterGraph::Event> events = chain.pGraph->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].lCode, EC_GRAPH_CHANGED);
    EXPECT_EQ(chain.pPass->GetPinCount(), 3);
}

TEST_F(GraphTest, EveryFilterUsesTheClockOfTheClockSink)
{
    for (const bool bSinkClock : {true, false})
    {
        SCOPED_TRACE(bSinkClock ? "a sink that is a clock" : "no filter is a clock");
        SinkOptions sink;
        sink.bClock = bSinkClock;
        GraphChain chain;
        ASSERT_EQ(chain.Build(Memory(kolbrin_test::PatternBytes(kBuffer)), {4, kBuffer}, sink), S_OK);
        ASSERT_EQ(chain.pGraph->Pause(), S_OK);
        IReferenceClock* pSinkClock = nullptr;
        EXPECT_EQ(SUCCEEDED(chain.pSink->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pSinkClock))),
                  bSinkClock);
        IReferenceClock* pGraphClock = chain.pGraph->GetClock();
        ASSERT_NE(pGraphClock, nullptr);
        if (bSinkClock)
        {
            EXPECT_EQ(pGraphClock, pSinkClock) << "the very pointer the sink's QueryInterface answered";
        }
        for (IBaseFilter* pFilter : {static_cast<IBaseFilter*>(chain.pSource), static_cast<IBaseFilter*>(chain.pPass),
                                     static_cast<IBaseFilter*>(chain.pSink)})
        {
            IReferenceClock* pClock = nullptr;
            ASSERT_EQ(pFilter->GetSyncSource(&pClock), S_OK);
            EXPECT_EQ(pClock, pGraphClock);
            pClock->Release();
        }
        REFERENCE_TIME t1 = 0;
        REFERENCE_TIME t2 = 0;
        pGraphClock->GetTime(&t1);
        pGraphClock->GetTime(&t2);
        EXPECT_LE(t1, t2);
        if (pSinkClock != nullptr)
            pSinkClock->Release();
        EXPECT_EQ(chain.pGraph->Stop(), S_OK);
    } // the chain's teardown takes every clock away, so that the clock sink does not keep itself alive
}

TEST_F(GraphTest, FiltersGetNamesOfTheirOwn)
{
    FilterGraph* pGraph = nullptr;
    ASSERT_EQ(FilterGraph::Create(&pGraph), S_OK);
    std::vector<kolbrin::host::SinkFilter*> sinks(3);
    for (auto*& pSink : sinks)
        ASSERT_EQ(kolbrin::host::SinkFilter::Create({}, &pSink), S_OK);
    EXPECT_EQ(pGraph->AddFilter(sinks[0], L"Sink"), S_OK);
    EXPECT_EQ(pGraph->AddFilter(sinks[1], L"Sink"), S_OK);
    EXPECT_EQ(pGraph->AddFilter(sinks[2], nullptr), S_OK);
    EXPECT_EQ(pGraph->AddFilter(sinks[0], L"Again"), E_INVALIDARG);
    for (const wchar_t* name : {L"Sink", L"Sink 0001", L"Filter"})
    {
        IBaseFilter* pFound = nullptr;
        EXPECT_EQ(pGraph->FindFilterByName(name, &pFound), S_OK) << kolbrin::WideToUtf8(name);
        if (pFound != nullptr)
            pFound->Release();
    }
    IEnumFilters* pEnum = nullptr;
    ASSERT_EQ(pGraph->EnumFilters(&pEnum), S_OK);
    IBaseFilter* filters[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pEnum->Next(4, filters, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i)
    {
        EXPECT_EQ(filters[i], static_cast<IBaseFilter*>(sinks[i])) << "in the order they were added";
        filters[i]->Release();
    }
    pEnum->Release();
    EXPECT_EQ(pGraph->RemoveFilter(sinks[1]), S_OK);
    EXPECT_EQ(pGraph->RemoveFilter(sinks[1]), VFW_E_NOT_FOUND);
    FILTER_INFO info{};
    sinks[1]->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr) << "a removed filter has left the graph";
    pGraph->Release();
    for (auto* pSink : sinks)
        pSink->Release();
}
} // namespace
