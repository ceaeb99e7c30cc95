// The core's PES carriers against the library's plain carriers under the same program stream container, and
// a bare MPEG video stream through the core's stream object, with memchr over the same bytes as reference.
//
// The input is 32 MiB of program stream made here: packs of one video PES packet with a PTS and one AC-3
// sub-stream packet (a 4-byte sub-stream header the core's carrier drops), 64 KiB windows. The core's carriers
// deliver every payload piece to a sink that only adds up lengths; the plain carriers only publish to no
// listener, so the difference is what the core's carriers add per packet. Every heap allocation of the process is
// counted while the core's carriers run (after a first pass that builds the container's maps).
//
// The figures that count: BM_CoreCarriers over BM_LibraryCarriers (near 1), allocs_per_packet (0).
//
// BM_CoreProgramStream runs the core's whole program-stream path over the file KOLBRIN_BENCH_PS names
// (bench/run-ps-bench.sh makes a ~300 MB VOB and times ffmpeg -c copy -f null on it): the container with its
// detectors, the carrier templates with their parsers, the real dispatcher and registry, and outputs that only
// add up what they get, after an initial parse as the core's; allocs_per_sample must be 0 (memory flat in the
// file's size). Without the variable it skips.
//
// Measured 2026-12-27 with run-ps-bench.sh (dev preset, g++ 12, the same VM at a load average of 30; big.vob
// 299 MB, 720x576 MPEG-2 at 8 Mbit/s + AC-3): BM_CoreProgramStream 1042 to 1297 MB/s, ffmpeg 81 to 121 MB/s;
// five pairs 9.70 to 13.10 times ffmpeg, median 11.26; allocs_per_sample 0.
//
//   bench_core_carriers --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// Measured 2026-12-27 (dev preset, g++ 12, a 15-core EPYC VM with a load average of 40 to 50 from other builds;
// CPU time, medians of 9): BM_CoreCarriers 15.2 ms, BM_LibraryCarriers 14.1 ms (the core's carriers at 0.93 times
// the library's speed), BM_Memchr 11.9 ms; allocs_per_packet 0.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "BenchFile.h"
#include "MemchrScan.h"
#include "NullOutputs.h"
#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "core/IDataDispatcherCallback.h"
#include "core/DataDispatcher.h"
#include "core/IDemuxerPinOutput.h"
#include "core/SRRoot.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "core/streams/DPSPESStream.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpv/VESUnits.h"

namespace
{
using Bytes = std::vector<BYTE>;

constexpr size_t kSize = 32u << 20;
constexpr UINT32 kWindow = 0x10000;

const SPL::StreamKey kVideo(0, 0xE0, 0, 0, 0);
const SPL::StreamKey kAudio(0, 0xBD, 0x80, 0, 0);

// Packs of a video packet with a PTS and an AC-3 sub-stream packet; payload bytes without start codes.
const Bytes& ProgramStream()
{
    static const Bytes data = []
    {
        using namespace pes_test;
        Bytes out;
        out.reserve(kSize + 8192);
        ULONGLONG pts = 90000;
        while (out.size() < kSize)
        {
            Pes video;
            video.ptsDtsFlags = 2;
            video.pts = pts;
            video.payload = Filler(2000, static_cast<BYTE>(pts));
            Pes audio;
            audio.streamId = 0xBD;
            audio.payload = Join({Bytes{0x80, 1, 0, 1}, Filler(764, 7)});
            const Bytes pack = Join({PackHeader(pts, 0, 25000), video.Build(), audio.Build()});
            out.insert(out.end(), pack.begin(), pack.end());
            pts += 3600;
        }
        return out;
    }();
    return data;
}

size_t PacketCount()
{
    return ProgramStream().size() / (14 + 2014 + 773) * 2;
}

// The least a sink can do: add up what it is given.
class CountingSink : public DMX::IDataDispatcherCallback
{
public:
    HRESULT OnData(const SPL::StreamKey&, LONGLONG, const BYTE* pData, UINT32 dwLength, BYTE, REFERENCE_TIME rtPTS,
                   REFERENCE_TIME, BYTE, LONGLONG) override
    {
        m_llBytes += dwLength + pData[0];
        m_llTimed += rtPTS != TIME_NOT_SET ? 1 : 0;
        return S_OK;
    }
    HRESULT Deliver(const BYTE*, UINT32, const DMX::SampleInfo*) override { return S_OK; }
    long long m_llBytes = 0;
    long long m_llTimed = 0;
};

// The input in windows: what was not processed comes again in front of the next window's bytes.
template <class P> void FeedWindows(P& processor, const Bytes& data)
{
    size_t offset = 0;
    while (offset < data.size())
    {
        const UINT32 n = static_cast<UINT32>(std::min<size_t>(kWindow, data.size() - offset));
        processor.Process(static_cast<LONGLONG>(offset), data.data() + offset, n, 0, 0);
        const size_t moved = size_t{processor.GetProcessed()} + processor.GetUnconsumed();
        if (moved == 0)
            break;
        offset += moved;
    }
}

using PSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream>;

void BM_Memchr(benchmark::State& state)
{
    const Bytes& data = ProgramStream();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::MemchrScan(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_LibraryCarriers(benchmark::State& state)
{
    const Bytes& data = ProgramStream();
    PSProcessor processor;
    processor.GetStream().OnStreamDetected(new SPL_PS::PSPESStream(kVideo, nullptr));
    processor.GetStream().OnStreamDetected(new SPL_PS::PSPESStream(kAudio, nullptr));
    for (auto _ : state)
    {
        processor.Reset();
        FeedWindows(processor, data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

void BM_CoreCarriers(benchmark::State& state)
{
    const Bytes& data = ProgramStream();
    CountingSink sink;
    PSProcessor processor;
    processor.GetStream().OnStreamDetected(new DMX::STREAMS::DPSPESStream(kVideo, nullptr, &sink, 0));
    processor.GetStream().OnStreamDetected(new DMX::STREAMS::DPSPESStream(kAudio, nullptr, &sink, 4));
    FeedWindows(processor, data);
    const long long before = bench::Allocations();
    for (auto _ : state)
    {
        processor.Reset();
        FeedWindows(processor, data);
    }
    const long long allocations = bench::Allocations() - before;
    benchmark::DoNotOptimize(sink.m_llBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    state.counters["allocs_per_packet"] = static_cast<double>(allocations) / (static_cast<double>(state.iterations()) *
                                                                              static_cast<double>(PacketCount()));
    state.counters["timed_per_pass"] =
        static_cast<double>(sink.m_llTimed) / static_cast<double>(state.iterations() + 1);
}

// A bare MPEG-2 video stream of 32 MiB through the core's stream object: parsed up to its first unit, then
// every window handed on whole.
void BM_CoreBareVideo(benchmark::State& state)
{
    using namespace ves_test;
    static const Bytes data = []
    {
        Bytes out = Join({SeqHdr().Build(), SeqExt().Build(), Gop().Build(), Picture{0, 1}.Build()});
        const Bytes slices = Join({Slice(1), Slice(2), Slice(3)});
        while (out.size() < kSize)
            out.insert(out.end(), slices.begin(), slices.end());
        return out;
    }();
    CountingSink sink;
    DMX::STREAMS::ProcessorDVES processor;
    struct Factory : DMX::IDataDispatcher
    {
        CountingSink* sink;
        DMX::IDataDispatcherCallback* CreateStream(const wchar_t*, const SPL::StreamKey&,
                                                   const SPL::BaseStreamDescriptor*,
                                                   const DMX::StreamCreateInfo&) override
        {
            return sink;
        }
        DMX::IDataDispatcherCallback* CreateCallback(const SPL::StreamKey&, DMX::IDemuxerPinOutput*) override
        {
            return nullptr;
        }
        void QuerySinks() override {}
        void UpdateProgramNumbers(const SPL_TS::TSTablePMT&) override {}
        HRESULT OnData(DMX::DataDispatcherCallback*, const SPL::StreamKey&, LONGLONG, const BYTE*, UINT32, BYTE,
                       REFERENCE_TIME, REFERENCE_TIME, BYTE, LONGLONG) override
        {
            return S_OK;
        }
        void EndOfStream() override {}
    } factory;
    factory.sink = &sink;
    processor.GetStream().Init(&factory, nullptr);
    const long long before = bench::Allocations();
    for (auto _ : state)
    {
        processor.Reset();
        FeedWindows(processor, data);
    }
    benchmark::DoNotOptimize(sink.m_llBytes);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    state.counters["allocs_per_pass"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
}
// The file KOLBRIN_BENCH_PS names, read once; empty without it.
const Bytes& ProgramStreamFile()
{
    static const Bytes data = bench::ReadFileNamedBy("KOLBRIN_BENCH_PS");
    return data;
}

void BM_CoreProgramStream(benchmark::State& state)
{
    const Bytes& data = ProgramStreamFile();
    if (data.empty())
    {
        state.SkipWithError("set KOLBRIN_BENCH_PS to a program stream file (bench/run-ps-bench.sh makes one)");
        return;
    }
    DMX::DemuxerSettings settings;
    bench::NullOutputs filter;
    DMX::SRRoot root(&settings);
    DMX::DataDispatcher dispatcher(&settings, &filter, &root, 0);
    DMX::STREAMS::ProcessorDPS processor;
    processor.GetStream().SetStreamFactory(&dispatcher, 0);
    // The initial parse: the first "Init data length" bytes, then every stream met decided.
    const Bytes head(data.begin(), data.begin() + static_cast<long>(std::min<size_t>(data.size(),
                                                                                    settings.m_dwInitDataLength)));
    FeedWindows(processor, head);
    processor.GetStream().IsDetected(true);
    processor.GetStream().CompleteDetection();
    if (filter.m_Outputs.empty())
    {
        state.SkipWithError("no stream found in the file");
        return;
    }
    long long allocations = 0;
    long long samples = 0;
    for (auto _ : state)
    {
        processor.Reset();
        dispatcher.ResetTime();
        const long long before = bench::Allocations();
        const long long delivered = filter.Samples();
        FeedWindows(processor, data);
        allocations += bench::Allocations() - before;
        samples += filter.Samples() - delivered;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    state.counters["outputs"] = static_cast<double>(filter.m_Outputs.size());
    state.counters["samples_per_pass"] = static_cast<double>(samples) / static_cast<double>(state.iterations());
    state.counters["allocs_per_sample"] =
        samples != 0 ? static_cast<double>(allocations) / static_cast<double>(samples) : 0.0;
}
} // namespace

BENCHMARK(BM_CoreProgramStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryCarriers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreCarriers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreBareVideo)->Unit(benchmark::kMillisecond);
