// What an output pin makes of each delivery the core hands it, on the pull thread while the input runs: data in
// the input buffers referenced, stored data and data outside the buffers copied, what cannot be had as a sample
// refused; the first sync point awaited, media times only where the record has one. Then a pin whose input has no
// allocator, and one whose queue could not be made. Then many samples a run, kept downstream or released on the
// queue's thread: each points at its own bytes while it is out (no sample object is handed out twice), samples come
// back for reuse whether they find the sub-allocator's return ring free or full, and a delivery from a second thread
// during the pull thread's run gets a sample of its own.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/SampleInfo.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinOutput.h"
#include "filter/KeepingInputPin.h"
#include "host/FilterGraph.h"
#include "host/SourceFilter.h"
#include "platform/CBasePin.h"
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

enum class Where
{
    Window,  // in the receive window the core is given
    Outside, // in memory of the core's own
};

struct Delivery
{
    const char* name;
    Where where;
    UINT32 length;
    BYTE copy;
    REFERENCE_TIME time; // TIME_NOT_SET: untimed
    LONGLONG mediaTime;  // TIME_NOT_SET: none
    HRESULT hr;          // the pin's answer
    bool delivered;
    double rate = 0;     // not 0: a new segment at this rate first
    REFERENCE_TIME start = 0; // the sample's start when the rate is given
};

constexpr REFERENCE_TIME kNone = TIME_NOT_SET;

const Delivery kDeliveries[] = {
    {"untimed before the first sync point: dropped", Where::Window, 100, 0, kNone, 0, S_OK, false},
    {"in the input buffers: referenced", Where::Window, 300, 0, 0, 200, S_OK, true},
    {"stored data: copied", Where::Window, 64, 1, 400000, 1000, S_OK, true},
    {"outside the input buffers: copied", Where::Outside, 64, 0, 800000, 1100, S_OK, true},
    {"no media time: none set", Where::Window, 50, 0, kNone, kNone, S_OK, true},
    {"a full copy buffer", Where::Outside, 32768, 1, 1200000, 1200, S_OK, true},
    {"over a copy buffer", Where::Outside, 32769, 1, 1600000, 1300, E_OUTOFMEMORY, false},
    {"outside the input buffers, over a copy buffer", Where::Outside, 40000, 0, 2000000, 1400, E_OUTOFMEMORY,
     false},
    {"empty", Where::Window, 0, 0, 2400000, 1500, S_OK, false},
    {"in the input buffers after the failures", Where::Window, 1000, 0, 2800000, 1600, S_OK, true},
    {"at rate 2: half the time", Where::Window, 100, 0, 3000000, 1700, S_OK, true, 2.0, 1500000},
    // A non-negative start came earlier in the segment: no preroll.
    {"at rate -1: the time negated", Where::Window, 100, 0, 3000000, 1800, S_OK, true, -1.0, -3000000},
};

// What the core handed the pin: where the data lay and its bytes then.
struct Given
{
    const BYTE* pData;
    std::vector<BYTE> bytes;
};

// A core that, at its first call, hands the pin every delivery of the table and keeps the answers.
class DeliveringCore final : public kolbrin_test::StubDemuxerPull
{
public:
    DeliveringCore(DMX::IDemuxerPinOutput** ppOutput, std::vector<HRESULT>* pAnswers,
                   std::vector<Given>* pGiven)
        : m_ppOutput(ppOutput), m_pAnswers(pAnswers), m_pGiven(pGiven)
    {
    }

    HRESULT ProcessData(LONGLONG, const BYTE* pData, UINT32* pdwLength) override
    {
        if (m_pAnswers->empty() && *m_ppOutput != nullptr && *pdwLength >= 8192)
        {
            UINT32 offset = 0;
            for (const Delivery& d : kDeliveries)
            {
                const BYTE* p = d.where == Where::Window ? pData + offset : m_Outside.data() + offset;
                offset += 16;
                if (d.rate != 0)
                    (*m_ppOutput)->NewSegment(0, TIME_NOT_SET, d.rate);
                SampleInfo info;
                info.m_rtStreamTime = d.time;
                info.m_llMediaTime = d.mediaTime;
                info.m_bCopy = d.copy;
                m_pGiven->push_back({p, std::vector<BYTE>(p, p + d.length)});
                m_pAnswers->push_back((*m_ppOutput)->DeliverSample(p, d.length, &info));
            }
        }
        return S_OK; // everything consumed
    }

private:
    DMX::IDemuxerPinOutput** m_ppOutput;
    std::vector<HRESULT>* m_pAnswers;
    std::vector<Given>* m_pGiven;
    std::vector<BYTE> m_Outside = kolbrin_test::PatternBytes(50000, 7);
};

class OutputSample : public kolbrin_test::LiveCountsTest
{
protected:
    OutputSample() : m_Dir("output-sample"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    // A new application output of the filter, connected to the pin.
    static DemuxerPinOutput* AddOutput(DemuxerFilter* filter, KeepingInputPin* sink)
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_H264);
        wchar_t name[] = L"Video";
        IPin* pin = nullptr;
        EXPECT_EQ(filter->CreateOutputPin(&mt, name, &pin), S_OK);
        if (pin == nullptr)
            return nullptr;
        EXPECT_EQ(pin->Connect(sink, nullptr), S_OK);
        pin->Release();
        return static_cast<DemuxerPinOutput*>(filter->GetPin(filter->GetPinCount() - 1));
    }

    // The filter with the core and one output connected to the sink (*ppOutput), over a memory source of that many
    // bytes, from Pause to the sink's end of stream, then stopped and torn down.
    static void RunToEnd(DMX::IDemuxerPull* core, KeepingInputPin* sink, DMX::IDemuxerPinOutput** ppOutput,
                         size_t bytes)
    {
        HRESULT hr = S_OK;
        auto* filter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
        static_cast<IBaseFilter*>(filter)->AddRef();
        filter->ReplaceDemuxer(core);
        FilterGraph* graph = nullptr;
        ASSERT_EQ(FilterGraph::Create(&graph), S_OK);
        graph->AddFilter(filter, L"Demultiplexer");
        DemuxerPinOutput* pin = AddOutput(filter, sink);
        ASSERT_NE(pin, nullptr);
        *ppOutput = pin->GetPinOutput();
        SourceOptions options;
        options.mode = SourceMode::Memory;
        options.bytes = kolbrin_test::PatternBytes(bytes);
        SourceFilter* source = nullptr;
        ASSERT_EQ(SourceFilter::Create(options, &source), S_OK);
        graph->AddFilter(source, L"Source");
        ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), filter->GetPin(0), nullptr), S_OK);
        ASSERT_EQ(graph->Pause(), S_OK);
        EXPECT_TRUE(kolbrin_test::Eventually([&] { return sink->EndOfStreams() == 1; }));
        EXPECT_EQ(graph->Stop(), S_OK);
        graph->Teardown();
        graph->Release();
        static_cast<IBaseFilter*>(source)->Release();
        static_cast<IBaseFilter*>(filter)->Release();
    }

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
};

TEST_F(OutputSample, ReferencesInputDataCopiesTheRestAndRefusesWhatNoSampleHolds)
{
    DMX::IDemuxerPinOutput* output = nullptr;
    std::vector<HRESULT> answers;
    std::vector<Given> given;
    KeepingInputPin sink;
    // The end of the data ends the stream, after the samples queued before it.
    RunToEnd(new DeliveringCore(&output, &answers, &given), &sink, &output, 200000);

    ASSERT_EQ(answers.size(), std::size(kDeliveries));
    const std::vector<KeepingInputPin::Sample> got = sink.Samples();
    // The first sync point's segment, then each new rate at once.
    EXPECT_EQ(sink.Rates(), (std::vector<double>{1.0, 2.0, -1.0}));
    size_t next = 0;
    for (size_t i = 0; i < answers.size(); ++i)
    {
        const Delivery& d = kDeliveries[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(answers[i], d.hr);
        if (!d.delivered)
            continue;
        ASSERT_LT(next, got.size());
        const KeepingInputPin::Sample& s = got[next++];
        EXPECT_EQ(s.bytes, given[i].bytes);
        // Only data in the input buffers that the record does not mark for copying is referenced.
        EXPECT_EQ(s.pData == given[i].pData, d.where == Where::Window && d.copy == 0);
        EXPECT_EQ(s.bTimed, d.time != kNone);
        EXPECT_EQ(s.bSyncPoint, d.time != kNone);
        EXPECT_EQ(s.bTimed ? s.tStart : kNone, d.rate != 0 ? d.start : d.time);
        EXPECT_FALSE(s.bPreroll);
        EXPECT_EQ(s.bMediaTime, d.mediaTime != kNone);
        EXPECT_EQ(s.bMediaTime ? s.llMediaTime : kNone, d.mediaTime);
        // The first sample after the start opens the run.
        EXPECT_EQ(s.bDiscontinuity, next == 1);
    }
    EXPECT_EQ(next, got.size());
}

TEST_F(OutputSample, WithoutInputAllocatorOrQueueNothingGoesOut)
{
    HRESULT hr = S_OK;
    auto* filter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
    static_cast<IBaseFilter*>(filter)->AddRef();
    KeepingInputPin sink;
    KeepingInputPin refusing;
    DemuxerPinOutput* pin = AddOutput(filter, &sink);
    DemuxerPinOutput* queueless = AddOutput(filter, &refusing);
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(queueless, nullptr);
    // A peer that no longer offers its memory input: the pin's queue cannot be made at Active.
    refusing.RefuseMemInput(true);
    ASSERT_EQ(filter->Pause(), S_OK);

    const std::vector<BYTE> data = kolbrin_test::PatternBytes(256);
    struct Case
    {
        const char* name;
        DemuxerPinOutput* pin;
        BYTE copy;
        HRESULT hr;
    };
    const Case cases[] = {
        {"no input allocator to reference: refused", pin, 0, VFW_E_NO_ALLOCATOR},
        {"copied without input", pin, 1, S_OK},
        {"no queue: released", queueless, 1, S_FALSE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleInfo info;
        info.m_rtStreamTime = 0;
        info.m_bCopy = c.copy;
        EXPECT_EQ(c.pin->GetPinOutput()->DeliverSample(data.data(), static_cast<UINT32>(data.size()), &info), c.hr);
    }
    EXPECT_TRUE(kolbrin_test::Eventually([&] { return sink.Samples().size() == 1; }));
    EXPECT_EQ(sink.Samples()[0].bytes, data);
    EXPECT_TRUE(refusing.Samples().empty());

    // Downstream keeps every copy: once the copy buffers are all out the pin answers at once, without waiting.
    sink.Keep(true);
    SampleInfo copy;
    copy.m_bCopy = 1;
    HRESULT last = S_OK;
    for (int i = 0; i < 6 && last == S_OK; ++i)
        last = pin->GetPinOutput()->DeliverSample(data.data(), static_cast<UINT32>(data.size()), &copy);
    EXPECT_EQ(last, E_OUTOFMEMORY);
    sink.ReleaseKept();
    EXPECT_EQ(filter->Stop(), S_OK);
    refusing.RefuseMemInput(false);
    static_cast<IBaseFilter*>(filter)->Release();
    EXPECT_FALSE(sink.IsConnected());
    EXPECT_FALSE(refusing.IsConnected());
}

// Samples of a window: more than the sub-allocator's return ring holds, so that a sink that keeps them all makes
// the releases overflow it.
constexpr UINT32 kPerWindow = 1500;
constexpr UINT32 kSampleSize = 4;
constexpr int kWindows = 3;

class ManySamplesCore final : public kolbrin_test::StubDemuxerPull
{
public:
    ManySamplesCore(DMX::IDemuxerPinOutput** ppOutput, std::vector<HRESULT>* pAnswers,
                    std::vector<std::vector<BYTE>>* pGiven)
        : m_ppOutput(ppOutput), m_pAnswers(pAnswers), m_pGiven(pGiven)
    {
    }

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

private:
    void Deliver(const BYTE* p, const SampleInfo& info)
    {
        m_pGiven->emplace_back(p, p + kSampleSize);
        m_pAnswers->push_back((*m_ppOutput)->DeliverSample(p, kSampleSize, &info));
    }

    DMX::IDemuxerPinOutput** m_ppOutput;
    std::vector<HRESULT>* m_pAnswers;
    std::vector<std::vector<BYTE>>* m_pGiven;
    int m_nWindows = 0;
};

TEST_F(OutputSample, ManySamplesKeptOrReleasedOnAnotherThreadEachHoldTheirOwnBytes)
{
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "the sink keeps every sample until the end" : "the sink releases each at once");
        DMX::IDemuxerPinOutput* output = nullptr;
        KeepingInputPin sink;
        sink.Keep(keep);
        std::vector<HRESULT> answers;
        std::vector<std::vector<BYTE>> delivered;
        RunToEnd(new ManySamplesCore(&output, &answers, &delivered), &sink, &output, 1 << 20);

        const size_t expected = kWindows * kPerWindow + 1;
        ASSERT_EQ(answers.size(), expected);
        for (HRESULT answer : answers)
            EXPECT_EQ(answer, S_OK);
        const std::vector<KeepingInputPin::Sample> got = sink.Samples();
        ASSERT_EQ(got.size(), expected);
        std::vector<BYTE> given;
        for (size_t i = 0; i < expected; ++i)
        {
            EXPECT_EQ(got[i].bytes, delivered[i]) << "sample " << i;
            given.insert(given.end(), delivered[i].begin(), delivered[i].end());
        }
        // Each kept sample still points at the bytes it was delivered with: none was handed out again.
        if (keep)
        {
            EXPECT_EQ(sink.KeptBytes(), given);
        }
        sink.ReleaseKept();
    }
}
} // namespace
