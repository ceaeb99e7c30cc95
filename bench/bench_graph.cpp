// Sample delivery through the host's graph against the bare data path, over the same bytes in memory.
//
// The graph: a memory SourceFilter, the tests' pass-through filter (its pull thread reads 65536-byte buffers with
// SyncReadAligned into 8 buffers and its output queue passes them on) and a SinkFilter that writes the data and a
// sidecar line per sample to /dev/null. The reference is the least the graph must do: the same source's reader read
// by one thread into a CMemAllocator of 8 such buffers, handed through a COutputQueue to a pin that only counts.
// Each run moves 32 MiB and includes the graph's Run and Stop.
//
// allocs_per_sample: the heap allocations of a run over 32 MiB less those of a run over 16 MiB, per extra sample,
// that is what the flow of samples allocates, apart from what starting and stopping costs.
//
//   taskset -c 4-7 bench_graph --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// The figure that counts is the graph's median rate over the reference's median rate in the same run.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "CountingPin.h"
#include "host/FilterGraph.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "platform/AsyncReader.h"
#include "platform/CBasePin.h"
#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"
#include "platform/Sync.h"
#include "support/PassThroughFilter.h"
#include "support/TestFiles.h"

namespace
{
using kolbrin::host::FilterGraph;
using kolbrin::host::SinkFilter;
using kolbrin::host::SourceFilter;

constexpr LONG kBuffer = 65536;
constexpr LONG kBuffers = 8;
constexpr size_t kBytes = 32u << 20;

// The three filters in a graph, connected.
class Graph
{
public:
    explicit Graph(size_t bytes)
    {
        FilterGraph::Create(&m_pGraph);
        kolbrin::host::SourceOptions source;
        source.mode = kolbrin::host::SourceMode::Memory;
        source.bytes = kolbrin_test::PatternBytes(bytes);
        SourceFilter::Create(source, &m_pSource);
        m_pPass = kolbrin_test::PassThroughFilter::Create({kBuffers, kBuffer});
        kolbrin::host::SinkOptions sink;
        sink.strDataPath = L"/dev/null";
        sink.strSidecarPath = L"/dev/null";
        SinkFilter::Create(sink, &m_pSink);
        m_pGraph->AddFilter(m_pSource, L"Source");
        m_pGraph->AddFilter(m_pPass, L"PassThrough");
        m_pGraph->AddFilter(m_pSink, L"Sink");
        m_bConnected =
            Connect(m_pSource->GetPin(0), m_pPass->GetPin(0)) && Connect(m_pPass->GetPin(1), m_pSink->GetPin(0));
    }
    ~Graph()
    {
        m_pGraph->Teardown();
        m_pGraph->Release();
        m_pSource->Release();
        m_pPass->Release();
        m_pSink->Release();
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // One pass of the source; false when it did not complete.
    bool Pass()
    {
        if (!m_bConnected || m_pGraph->Run() != S_OK)
            return false;
        const HRESULT hr = m_pGraph->WaitForCompletion(INFINITE);
        return m_pGraph->Stop() == S_OK && hr == S_OK;
    }
    LONGLONG Samples() const { return m_pSink->GetCounts().llSamples; }

private:
    bool Connect(IPin* pOut, IPin* pIn) { return m_pGraph->ConnectDirect(pOut, pIn, nullptr) == S_OK; }

    FilterGraph* m_pGraph = nullptr;
    SourceFilter* m_pSource = nullptr;
    kolbrin_test::PassThroughFilter* m_pPass = nullptr;
    SinkFilter* m_pSink = nullptr;
    bool m_bConnected = false;
};

void BM_Graph(benchmark::State& state)
{
    double allocsPerSample = 0;
    {
        Graph half(kBytes / 2);
        Graph whole(kBytes);
        // A pass of each first, so that lazily made state is there before anything is counted.
        if (!half.Pass() || !whole.Pass())
        {
            state.SkipWithError("the graph did not complete");
            return;
        }
        const long long before = bench::Allocations();
        half.Pass();
        const long long between = bench::Allocations();
        whole.Pass();
        const long long after = bench::Allocations();
        allocsPerSample = static_cast<double>((after - between) - (between - before)) /
                          static_cast<double>(whole.Samples() / 2 - half.Samples() / 2);
    }
    Graph graph(kBytes);
    for (auto _ : state)
    {
        if (!graph.Pass())
            state.SkipWithError("the graph did not complete");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["allocs_per_sample"] = allocsPerSample;
}

void BM_DataPath(benchmark::State& state)
{
    kolbrin::host::SourceOptions options;
    options.mode = kolbrin::host::SourceMode::Memory;
    options.bytes = kolbrin_test::PatternBytes(kBytes);
    SourceFilter* pSource = nullptr;
    SourceFilter::Create(options, &pSource);
    IAsyncReader* pReader = nullptr;
    pSource->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
    HRESULT hr = S_OK;
    auto* pAllocator = new CMemAllocator(L"reference", nullptr, &hr);
    pAllocator->AddRef();
    ALLOCATOR_PROPERTIES request = {kBuffers, kBuffer, 1, 0};
    IMemAllocator* pAgreed = nullptr;
    pReader->RequestAllocator(pAllocator, &request, &pAgreed);
    bench::CountingPin pin;
    long long endOfStream = 0;
    for (auto _ : state)
    {
        pAgreed->Commit();
        {
            COutputQueue queue(&pin, &hr);
            LONGLONG position = 0;
            for (bool last = false; !last;)
            {
                IMediaSample* pSample = nullptr;
                pAgreed->GetBuffer(&pSample, nullptr, nullptr, 0);
                REFERENCE_TIME start = position * UNITS;
                REFERENCE_TIME stop = (position + pSample->GetSize()) * UNITS;
                pSample->SetTime(&start, &stop);
                last = pReader->SyncReadAligned(pSample) != S_OK;
                position += pSample->GetSize();
                queue.Receive(pSample);
            }
            queue.EOS();
            pin.WaitForEndOfStream(++endOfStream);
        }
        pAgreed->Decommit();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    pAgreed->Release();
    pAllocator->Release();
    pReader->Release();
    pSource->Release();
}
} // namespace

BENCHMARK(BM_Graph)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataPath)->UseRealTime()->Unit(benchmark::kMillisecond);
