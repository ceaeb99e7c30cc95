// The output pin's samples over the input buffers, many per run of deliveries, held downstream and released on the
// queue's thread: each points at its own bytes while it is out (no sample object is handed out twice), samples
// come back for reuse whether they find the return ring free or full, a delivery from a second thread while the
// pull thread is in a run gets a sample of its own, and every input buffer and sample is given back at the end.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/SampleInfo.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinOutput.h"
#include "filter/KeepingInputPin.h"
#include "host/FilterGraph.h"
#include "host/SourceFilter.h"
#include "platform/MediaGuids.h"
#include "support/Eventually.h"
#include "support/LiveCounts.h"
#include "support/ScopedEnv.h"
#include "support/StubDemuxerPull.h"
#include "support/TestFiles.h"

namespace
{
using DMX::DemuxerFilter;
using DMX::DemuxerPinOutput;
using DMX::SampleInfo;
using kolbrin::host::FilterGraph;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceMode;
using kolbrin::host::SourceOptions;
using kolbrin_test::KeepingInputPin;

// Samples of a window: more than the sub-allocator's return ring holds, so that a sink that keeps them all makes
// the releases overflow it.
constexpr UINT32 kPerWindow = 1500;
constexpr UINT32 kSampleSize = 4;
constexpr int kWindows = 3;

class ManySamplesCore final : public kolbrin_test::StubDemuxerPull
{
public:
    explicit ManySamplesCore(DMX::IDemuxerPinOutput** ppOutput) : m_ppOutput(ppOutput) {}

    HRESULT ProcessData(LONGLONG, const BYTE* pData, UINT32* pdwLength) override
    {
        if (*m_ppOutput == nullptr || m_nWindows == kWindows || *pdwLength < kPerWindow * kSampleSize + 16)
            return S_OK;
        SampleInfo info;
        info.m_rtStreamTime = 0;
        for (UINT32 i = 0; i < kPerWindow; ++i)
            Deliver(pData + i * kSampleSize, info);
        if (m_nWindows++ == 0)
        {
            // While this thread is in its run of deliveries, another delivers too.
            std::thread other([&] { Deliver(pData + kPerWindow * kSampleSize, info); });
            other.join();
        }
        return S_OK;
    }

    std::vector<std::vector<BYTE>> m_Given;
    std::vector<HRESULT> m_Answers;

private:
    void Deliver(const BYTE* p, const SampleInfo& info)
    {
        m_Given.emplace_back(p, p + kSampleSize);
        m_Answers.push_back((*m_ppOutput)->DeliverSample(p, kSampleSize, &info));
    }

    DMX::IDemuxerPinOutput** m_ppOutput;
    int m_nWindows = 0;
};

class SubAllocator : public kolbrin_test::LiveCountsTest
{
protected:
    SubAllocator() : m_Dir("sub-allocator"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
};

TEST_F(SubAllocator, SamplesKeptOrReleasedOnAnotherThreadEachHoldTheirOwnBytes)
{
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "the sink keeps every sample until the end" : "the sink releases each at once");
        DMX::IDemuxerPinOutput* output = nullptr;
        KeepingInputPin sink;
        sink.Keep(keep);
        auto* core = new ManySamplesCore(&output);
        HRESULT hr = S_OK;
        auto* filter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
        static_cast<IBaseFilter*>(filter)->AddRef();
        filter->ReplaceDemuxer(core);
        FilterGraph* graph = nullptr;
        ASSERT_EQ(FilterGraph::Create(&graph), S_OK);
        graph->AddFilter(filter, L"Demultiplexer");
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_H264);
        wchar_t name[] = L"Video";
        IPin* pin = nullptr;
        ASSERT_EQ(filter->CreateOutputPin(&mt, name, &pin), S_OK);
        ASSERT_EQ(pin->Connect(&sink, nullptr), S_OK);
        pin->Release();
        output = static_cast<DemuxerPinOutput*>(filter->GetPin(filter->GetPinCount() - 1))->GetPinOutput();
        SourceOptions options;
        options.mode = SourceMode::Memory;
        options.bytes = kolbrin_test::PatternBytes(1 << 20);
        SourceFilter* source = nullptr;
        ASSERT_EQ(SourceFilter::Create(options, &source), S_OK);
        graph->AddFilter(source, L"Source");
        ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), filter->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(graph->Pause(), S_OK);
        EXPECT_TRUE(kolbrin_test::Eventually([&] { return sink.EndOfStreams() == 1; }));

        const size_t expected = kWindows * kPerWindow + 1;
        ASSERT_EQ(core->m_Answers.size(), expected);
        for (HRESULT answer : core->m_Answers)
            EXPECT_EQ(answer, S_OK);
        const std::vector<KeepingInputPin::Sample> got = sink.Samples();
        ASSERT_EQ(got.size(), expected);
        std::vector<BYTE> given;
        for (size_t i = 0; i < expected; ++i)
        {
            EXPECT_EQ(got[i].bytes, core->m_Given[i]) << "sample " << i;
            given.insert(given.end(), core->m_Given[i].begin(), core->m_Given[i].end());
        }
        // Each kept sample still points at the bytes it was delivered with: none was handed out again.
        if (keep)
        {
            EXPECT_EQ(sink.KeptBytes(), given);
        }
        sink.ReleaseKept();
        EXPECT_EQ(graph->Stop(), S_OK);
        graph->Teardown();
        graph->Release();
        static_cast<IBaseFilter*>(source)->Release();
        static_cast<IBaseFilter*>(filter)->Release();
    }
}
} // namespace
