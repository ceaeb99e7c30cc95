// The core over a transport stream as the filter runs it: the core's transport stream with its PID streams,
// detectors, carriers and parsers, the real dispatcher, registry, time supervision and first-sample deliverers,
// every output a null one that only adds up what reaches it. The file (KOLBRIN_BENCH_TS; bench/run-ts-bench.sh
// makes big.ts) is read into memory; without it every benchmark skips with a message. The input comes in 64 KiB
// buffers as the filter's input pin keeps its window: each buffer joins the tail the core did not consume, and a
// window of 188 bytes or fewer waits for the next one.
//
// The initial parse runs once (detection completed, as the core completes it), then each pass resets the parse
// and the time state and runs the whole file. A first pass, not timed, meets what the initial parse did not
// reach (the first continuity gap of a PID, a table's largest section); every heap allocation of the process is
// counted over the passes after it (allocs_per_sample and allocs_per_packet: the streams exist by then, so both
// must be 0).
//
// The figures that count: BM_CoreTS against ffmpeg -map 0 -c copy -f null on the same file, in the pairs
// run-ts-bench.sh times (bench/README.md), and allocs_per_sample.
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "BenchFile.h"
#include "NullOutputs.h"
#include "PullDriver.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "core/DataDispatcher.h"
#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "core/streams/DTSTransportStream.h"
#include "filter/InputStreamReader.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "streamlib/ParserProcessor.h"

namespace
{
const std::vector<BYTE>& File()
{
    return bench::BenchFile();
}

using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                       DMX::STREAMS::DTSTransportStream>;

constexpr UINT32 kBuffer = 0x10000;
constexpr UINT32 kShortestWindow = 188;

struct Core
{
    DMX::DemuxerSettings settings;
    bench::NullOutputs filter;
    DMX::SRRoot root{&settings};
    DMX::DataDispatcher dispatcher{&settings, &filter, &root, 0};
    Processor processor;
    UINT32 pending = 0;

    Core()
    {
        processor.GetConsumer().SetPacketSize(188);
        processor.GetStream().SetStreamFactory(&dispatcher, 0);
    }

    // The data parser's span processing: the pending skip, then the processor over the rest of the window.
    UINT32 ProcessData(LONGLONG position, const BYTE* data, UINT32 length)
    {
        const UINT32 skipped = pending < length ? pending : length;
        pending -= skipped;
        const UINT32 n = length - skipped;
        if (n == 0)
            return length;
        processor.Process(position + skipped, data + skipped, n, 0, 0);
        pending = processor.GetUnconsumed();
        const UINT32 processed = processor.GetProcessed();
        return skipped + (processed < n ? processed : n);
    }

    // The input pin's window over [0, end): buffers join the tail not consumed; stop(position) may end it.
    template <class Stop> void Run(const std::vector<BYTE>& file, size_t end, Stop stop)
    {
        size_t start = 0;
        size_t received = 0;
        while (start < end)
        {
            if (received < end)
                received = end - received > kBuffer ? received + kBuffer : end;
            const bool last = received == end;
            if (received - start <= kShortestWindow && !last)
                continue;
            start +=
                ProcessData(static_cast<LONGLONG>(start), file.data() + start, static_cast<UINT32>(received - start));
            if (last || stop(start))
                break;
        }
    }

    // The initial parse: until detection is complete, or 40 MiB; detection completed, the parse reset.
    void Init(const std::vector<BYTE>& file)
    {
        const size_t end = file.size() < (40u << 20) ? file.size() : (40u << 20);
        Run(file, end, [this](size_t) { return processor.GetStream().IsDetectionComplete(false); });
        processor.GetStream().CompleteDetection();
        processor.Reset();
        pending = 0;
        dispatcher.ResetTime();
    }
};

void BM_CoreTS(benchmark::State& state)
{
    const std::vector<BYTE>& file = File();
    if (file.empty())
    {
        state.SkipWithError("set KOLBRIN_BENCH_TS to a transport stream file (bench/run-ts-bench.sh makes one)");
        return;
    }
    Core core;
    core.Init(file);
    auto pass = [&core, &file]
    {
        core.processor.Reset();
        core.pending = 0;
        core.dispatcher.ResetTime();
        core.Run(file, file.size(), [](size_t) { return false; });
    };
    pass();
    const long long before = bench::Allocations();
    const long long delivered = core.filter.Samples();
    for (auto _ : state)
        pass();
    const long long allocations = bench::Allocations() - before;
    const long long samples = core.filter.Samples() - delivered;
    const double passes = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
    state.counters["outputs"] = static_cast<double>(core.filter.m_Outputs.size());
    state.counters["samples_per_pass"] = static_cast<double>(samples) / passes;
    state.counters["allocs_per_sample"] =
        samples != 0 ? static_cast<double>(allocations) / static_cast<double>(samples) : 0.0;
    state.counters["allocs_per_packet"] =
        static_cast<double>(allocations) / (passes * static_cast<double>(file.size() / 188));
}
BENCHMARK(BM_CoreTS)->Unit(benchmark::kMillisecond);

// The whole core as the filter drives it (PullDriver): connected once through the filter's reader over the file,
// then per pass the time reset and the file from its first byte in 64 KiB buffers, the unconsumed tail presented
// again, to the end of the input. Every sample not marked as a copy is checked against its call's window
// (misplaced must be 0), and allocations are counted over the passes after the first, as above.
void BM_CorePull(benchmark::State& state)
{
    const std::vector<BYTE>& file = File();
    if (file.empty())
    {
        state.SkipWithError("set KOLBRIN_BENCH_TS to a transport stream file (bench/run-ts-bench.sh makes one)");
        return;
    }
    kolbrin::FileAsyncReader* source = nullptr;
    if (FAILED(kolbrin::FileAsyncReader::Open(kolbrin::Utf8ToWide(std::getenv("KOLBRIN_BENCH_TS")).c_str(), &source)))
    {
        state.SkipWithError("the file does not open");
        return;
    }
    DMX::DemuxerSettings settings;
    bench::NullOutputs filter;
    DMX::InputStreamReader reader;
    reader.SetReader(source);
    source->Release();
    dump::PullDriver driver(DMX::Demuxer::Create(&settings, &filter, 0));
    if (FAILED(driver.Connect(&reader, L"big.ts")))
    {
        state.SkipWithError("the core refused the file");
        return;
    }
    filter.SetDriver(&driver);
    dump::PullDriver::Plan plan;
    plan.nextBuffer = [] { return kBuffer; };
    auto pass = [&]
    {
        driver.Core().ResetTime();
        driver.Run(file.data(), file.size(), plan);
    };
    pass();
    const long long before = bench::Allocations();
    const long long delivered = filter.Samples();
    for (auto _ : state)
        pass();
    const long long allocations = bench::Allocations() - before;
    const long long samples = filter.Samples() - delivered;
    const double passes = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
    state.counters["outputs"] = static_cast<double>(filter.m_Outputs.size());
    state.counters["samples_per_pass"] = static_cast<double>(samples) / passes;
    state.counters["allocs_per_sample"] =
        samples != 0 ? static_cast<double>(allocations) / static_cast<double>(samples) : 0.0;
    state.counters["misplaced"] = static_cast<double>(filter.Misplaced());
    filter.SetDriver(nullptr);
    driver.Stop();
}
BENCHMARK(BM_CorePull)->Unit(benchmark::kMillisecond);
} // namespace
