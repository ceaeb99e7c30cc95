// The whole module as the program runs it, in process: a file SourceFilter, the demultiplexer made by the loaded
// module kolbrin.ax and a null SinkFilter on every output pin, Run until every sink has had its end of stream.
//
// The file is KOLBRIN_BENCH_TS (bench/run-ts-bench.sh makes big.ts); the module is KOLBRIN_BENCH_MODULE, or the
// one the build made. The counting allocation operators are the program's: the module is a shared object whose
// references to operator new resolve to the program's definitions, which is checked by counting while the module
// makes its filter (module_allocs: must not be 0, or the other counts see nothing of the module).
//
// Each iteration connects a new graph and runs it over the file twice (Stop, then Run again from the start): the
// first run, not timed, lets the sub-allocators' free lists grow to the most samples out at once, which depends on
// how far the sinks' threads fall behind; the second is the one timed.
// allocs_per_sample: the heap allocations of the process from the moment the sinks have seen the first second of
// stream time to the end of the second run, per sample delivered meanwhile (Stop and teardown not counted);
// first_run_allocs_per_sample the same over the first run; allocs_per_packet per 188 bytes of the file.
// samples_pin<n>: the samples sink n had in a run.
//
//   KOLBRIN_BENCH_TS=build/dev/bench-data/big.ts build/dev/bench/bench_host
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "filter/FilterGuids.h"
#include "host/FilterGraph.h"
#include "host/ModuleFilter.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "platform/CBasePin.h"
#include "platform/Format.h"
#include "platform/LoadedModule.h"

namespace
{
using kolbrin::host::FilterGraph;
using kolbrin::host::SinkFilter;
using kolbrin::host::SourceFilter;

constexpr REFERENCE_TIME kWarmUp = 10000000; // one second in 100 ns units
constexpr DWORD kPollMs = 5;

const char* FilePath()
{
    const char* path = std::getenv("KOLBRIN_BENCH_TS");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

kolbrin::LoadedModule& Module()
{
    static kolbrin::LoadedModule module;
    if (!module.IsLoaded())
    {
        const char* path = std::getenv("KOLBRIN_BENCH_MODULE");
        module.Load(path != nullptr && *path != '\0' ? path : KOLBRIN_BENCH_MODULE_PATH);
    }
    return module;
}

std::vector<IPin*> PinsOf(IBaseFilter* pFilter, PIN_DIRECTION direction)
{
    std::vector<IPin*> pins;
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum)))
        return pins;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK)
    {
        PIN_DIRECTION dir = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction)
            pins.push_back(pPin);
        else
            pPin->Release();
    }
    pEnum->Release();
    return pins;
}

// Source, demultiplexer and a null sink per output pin, connected.
class HostGraph
{
public:
    HostGraph(const kolbrin::LoadedModule& module, const char* path)
    {
        if (FAILED(FilterGraph::Create(&m_pGraph)))
            return;
        kolbrin::host::SourceOptions source;
        source.strPath = kolbrin::Utf8ToWide(path);
        if (FAILED(SourceFilter::Create(source, &m_pSource)))
            return;
        m_pGraph->AddFilter(m_pSource, L"Source");
        const long long before = bench::Allocations();
        if (FAILED(kolbrin::host::AddModuleFilter(m_pGraph, module, DMX::CLSID_NorvaneMpegDemultiplexer,
                                                  L"Demultiplexer", &m_pDemuxer)))
            return;
        m_llModuleAllocations = bench::Allocations() - before;
        std::vector<IPin*> inputs = PinsOf(m_pDemuxer, PINDIR_INPUT);
        std::vector<IPin*> outputs = PinsOf(m_pSource, PINDIR_OUTPUT);
        HRESULT hr =
            inputs.empty() || outputs.empty() ? E_UNEXPECTED : m_pGraph->ConnectDirect(outputs[0], inputs[0], nullptr);
        for (IPin* p : inputs)
            p->Release();
        for (IPin* p : outputs)
            p->Release();
        if (FAILED(hr))
            return;
        for (IPin* pPin : PinsOf(m_pDemuxer, PINDIR_OUTPUT))
        {
            SinkFilter* pSink = nullptr;
            if (SUCCEEDED(SinkFilter::Create({}, &pSink)))
            {
                m_pGraph->AddFilter(pSink, L"Sink");
                if (SUCCEEDED(m_pGraph->ConnectDirect(pPin, pSink->GetPin(0), nullptr)))
                    m_Sinks.push_back(pSink);
                else
                {
                    m_pGraph->RemoveFilter(pSink);
                    pSink->Release();
                }
            }
            pPin->Release();
        }
        m_bReady = !m_Sinks.empty();
    }
    HostGraph(const HostGraph&) = delete;
    HostGraph& operator=(const HostGraph&) = delete;
    ~HostGraph()
    {
        if (m_pGraph != nullptr)
            m_pGraph->Teardown();
        for (SinkFilter* p : m_Sinks)
            p->Release();
        if (m_pDemuxer != nullptr)
            m_pDemuxer->Release();
        if (m_pSource != nullptr)
            static_cast<IBaseFilter*>(m_pSource)->Release();
        if (m_pGraph != nullptr)
            m_pGraph->Release();
    }

    bool Ready() const { return m_bReady; }
    long long ModuleAllocations() const { return m_llModuleAllocations; }
    const std::vector<SinkFilter*>& Sinks() const { return m_Sinks; }

    long long Samples() const
    {
        long long n = 0;
        for (SinkFilter* p : m_Sinks)
            n += p->GetCounts().llSamples;
        return n;
    }
    // The latest samples lie a second past the first ones; samples before the count given are of an earlier run.
    bool PastWarmUp(long long llStartSamples) const
    {
        if (Samples() <= llStartSamples)
            return false;
        for (SinkFilter* p : m_Sinks)
        {
            const kolbrin::host::SinkCounts c = p->GetCounts();
            if (c.bTimed && c.rtLast - c.rtFirst >= kWarmUp)
                return true;
        }
        return false;
    }

    // Run to the end: true when every sink had its end of stream. The allocations and samples after the warm-up
    // (none seen: both 0) in *pAllocations and *pSamples.
    bool RunToEnd(long long* pAllocations, long long* pSamples)
    {
        *pAllocations = 0;
        *pSamples = 0;
        if (FAILED(m_pGraph->Run()))
            return false;
        // The sinks' counts are looked at until the warm-up has passed (or the run ended); the graph's own
        // wait allocates for each call, so it is called once, after the mark.
        const long long start = Samples();
        long long allocations = 0;
        long long samples = 0;
        HRESULT hr = S_OK;
        for (;;)
        {
            hr = m_pGraph->WaitForCompletion(0);
            if (hr != VFW_E_TIMEOUT)
                break;
            if (PastWarmUp(start))
            {
                allocations = bench::Allocations();
                samples = Samples();
                hr = m_pGraph->WaitForCompletion(INFINITE);
                *pAllocations = bench::Allocations() - allocations;
                *pSamples = Samples() - samples;
                break;
            }
            Sleep(kPollMs);
        }
        m_pGraph->Stop();
        return hr == S_OK;
    }

private:
    FilterGraph* m_pGraph = nullptr;
    SourceFilter* m_pSource = nullptr;
    IBaseFilter* m_pDemuxer = nullptr;
    std::vector<SinkFilter*> m_Sinks;
    long long m_llModuleAllocations = 0;
    bool m_bReady = false;
};

void BM_HostDemux(benchmark::State& state)
{
    const char* path = FilePath();
    if (path == nullptr)
    {
        state.SkipWithError("KOLBRIN_BENCH_TS names no file");
        return;
    }
    kolbrin::LoadedModule& module = Module();
    if (!module.IsLoaded())
    {
        state.SkipWithError(("the module: " + module.Error()).c_str());
        return;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
    {
        state.SkipWithError("the file cannot be read");
        return;
    }
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fclose(f);

    long long moduleAllocations = 0;
    long long steadyAllocations = 0;
    long long steadySamples = 0;
    std::vector<long long> perPin;
    long long firstAllocations = 0;
    long long firstSamples = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto graph = std::make_unique<HostGraph>(module, path);
        state.ResumeTiming();
        if (!graph->Ready())
        {
            state.SkipWithError("the graph does not connect");
            return;
        }
        // A first run over the file, not timed: the sub-allocators' free lists grow to the most samples that
        // are out at once, which depends on how far the sinks' threads fall behind. Then the run measured.
        state.PauseTiming();
        long long a = 0;
        long long s = 0;
        bool bEnded = graph->RunToEnd(&a, &s);
        firstAllocations += a;
        firstSamples += s;
        state.ResumeTiming();
        if (bEnded)
            bEnded = graph->RunToEnd(&a, &s);
        state.PauseTiming();
        if (!bEnded)
        {
            state.SkipWithError("the run did not end");
            return;
        }
        moduleAllocations = graph->ModuleAllocations();
        steadyAllocations += a;
        steadySamples += s;
        perPin.clear();
        for (SinkFilter* p : graph->Sinks())
            perPin.push_back(p->GetCounts().llSamples / 2);
        graph.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["module_allocs"] = static_cast<double>(moduleAllocations);
    state.counters["allocs_per_sample"] =
        steadySamples > 0 ? static_cast<double>(steadyAllocations) / static_cast<double>(steadySamples) : -1.0;
    state.counters["allocs_per_packet"] =
        static_cast<double>(steadyAllocations) * 188.0 /
        (static_cast<double>(bytes) * static_cast<double>(state.iterations()));
    state.counters["first_run_allocs_per_sample"] =
        firstSamples > 0 ? static_cast<double>(firstAllocations) / static_cast<double>(firstSamples) : -1.0;
    state.counters["steady_allocs"] = static_cast<double>(steadyAllocations);
    state.counters["steady_samples"] = static_cast<double>(steadySamples);
    for (size_t i = 0; i < perPin.size(); ++i)
        state.counters["samples_pin" + std::to_string(i)] = static_cast<double>(perPin[i]);
}
BENCHMARK(BM_HostDemux)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
