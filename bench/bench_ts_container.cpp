// The whole transport stream container against memchr over the same bytes, on a large file read into memory.
// KOLBRIN_BENCH_TS names the file (bench/run-ts-bench.sh makes it: 1080p H.264 at 8 Mbit/s + AAC, 323 MB);
// without it every benchmark skips with a message. The script also times ffmpeg -c copy -f null on the file.
//
// Measured 2026-12-27 (dev preset, g++ 12, a 15-core EPYC VM shared with other builds; MB = 10^6 bytes), over the
// 323 MB file of make-ts-1080p.sh, after the packet road was made cheap per packet (bench/README.md):
//   BM_Container   1725 to 1857 MB/s   2.85 times ffmpeg, median of five pairs (ffmpeg 611 to 644 MB/s)
//   BM_Memchr      4138 MB/s           the container at 0.44 times it
//   BM_PacketScan  5055 to 6665 MB/s   9.7 times ffmpeg; the packet scan is about 0.3 of the container's time
// Per transport packet the container spends about 100 ns: the packet road (scan, consumer, continuity, route)
// about a fifth, most of it the wait for each packet's first cache line; the H.264 processor's copy of the
// payload into its kept buffer more than a quarter; its start-code scan a sixth; the PES layer an eighth.
// The machine's speed moves by half within minutes, so single ratios scatter; the pairs' median is the figure.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchFile.h"
#include "MemchrScan.h"
#include "PacketSum.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/StreamState.h"
#include "streamlib/formats/h264/H264Stream.h"

namespace
{
// The file, read once; empty when the variable is not set or the file cannot be read.
const std::vector<BYTE>& File()
{
    return bench::BenchFile();
}

bool HaveFile(benchmark::State& state)
{
    if (!File().empty())
        return true;
    state.SkipWithError("set KOLBRIN_BENCH_TS to a transport stream file (bench/run-ts-bench.sh makes one)");
    return false;
}

void BM_Memchr(benchmark::State& state)
{
    if (!HaveFile(state))
        return;
    const std::vector<BYTE>& data = File();
    size_t hits = 0;
    for (auto _ : state)
    {
        hits = bench::MemchrScan(data.data(), data.size());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["start_codes"] = static_cast<double>(hits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);

using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                       SPL_TS::TSTransportStream>;

// The demultiplexer's reads and its default "Init data length".
constexpr UINT32 kChunk = 0x10000;
constexpr UINT64 kScanLimit = 0x400000;

// Hands the file to the processor in 64 KiB reads, as the demultiplexer's chunk reader does: what the
// processor did not process is presented again with the next read, a skip beyond the data is dropped from the
// following input. After each read, stop(the position the processor is done up to) may end the feed early.
template <class P, class Stop> void Feed(P& processor, const std::vector<BYTE>& file, Stop stop, SPL::FeedEnd end)
{
    SPL::FeedWindowed(processor, file.data(), file.size(), SPL::FixedChunks{kChunk}, end,
                      [&stop](UINT64 done) { return !stop(done); });
}

// Counts what a stream publishes.
class Counter : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper*) override { ++m_qwCount; }
    UINT64 m_qwCount = 0;
};

// Counts what a stream of type S publishes in one state.
template <class S> class StateCounter : public Counter
{
public:
    explicit StateCounter(UINT32 state) : m_dwState(state) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        if (static_cast<S*>(source)->GetStateValue() == m_dwState)
            ++m_qwCount;
    }

private:
    UINT32 m_dwState;
};

// The container after the initial parse: detection completed as the demultiplexer completes it, counters on
// every carrier and elementary stream.
struct Container
{
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    // The PES packets of each carrier (its state 0), the slices of each H.264 stream (one per picture here) and
    // the units of every other elementary stream (the frames of an audio stream).
    std::vector<std::unique_ptr<Counter>> pes;
    std::vector<std::unique_ptr<Counter>> videoPictures;
    std::vector<std::unique_ptr<Counter>> audioFrames;
    bool complete = false;
    size_t elementaryStreams = 0;

    void ClearCounts()
    {
        for (auto& c : pes)
            c->m_qwCount = 0;
        for (auto& c : videoPictures)
            c->m_qwCount = 0;
        for (auto& c : audioFrames)
            c->m_qwCount = 0;
    }

    explicit Container(const std::vector<BYTE>& file)
    {
        SPL_TS::TSTransportStream& ts = processor->GetStream();
        // The first pass of the transport scan: past the scan limit, until the tables are complete; at most ten
        // times the limit.
        Feed(*processor, file,
             [&](UINT64 position)
             { return (position > kScanLimit && ts.IsDetectionComplete(false)) || position > 10 * kScanLimit; },
             SPL::FeedEnd::KeepOpen);
        complete = ts.IsDetectionComplete(true);
        if (!complete)
            return;
        ts.CompleteDetection();
        processor->Reset();
        for (const auto& entry : ts.GetPIDStreamMap())
        {
            auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(entry.second);
            if (pid == nullptr)
                continue;
            for (const auto& stream : pid->GetProgramStream().GetStreams())
            {
                pes.push_back(std::make_unique<StateCounter<SPL_PS::PSPESStream>>(0));
                stream.second->Subscribe(pes.back().get());
                auto* es = dynamic_cast<SPL::StreamStateHelper*>(stream.second->GetESStream());
                if (es == nullptr)
                    continue;
                ++elementaryStreams;
                if (dynamic_cast<SPL_H264::H264Stream*>(es) != nullptr)
                {
                    videoPictures.push_back(
                        std::make_unique<StateCounter<SPL_H264::H264Stream>>(SPL_H264::H264_STATE_SLICE));
                    es->Subscribe(videoPictures.back().get());
                }
                else
                {
                    audioFrames.push_back(std::make_unique<Counter>());
                    es->Subscribe(audioFrames.back().get());
                }
            }
        }
    }
};

UINT64 Total(const std::vector<std::unique_ptr<Counter>>& counters)
{
    UINT64 n = 0;
    for (const auto& c : counters)
        n += c->m_qwCount;
    return n;
}

// The whole file through the container with every parser running, as playback from the start after the initial
// parse: the processor reset (the containers keep their streams), 64 KiB reads, the end of the stream.
void BM_Container(benchmark::State& state)
{
    if (!HaveFile(state))
        return;
    const std::vector<BYTE>& data = File();
    static Container container(data);
    if (!container.complete || container.elementaryStreams == 0)
    {
        state.SkipWithError("the container found no elementary stream in the file");
        return;
    }
    Processor& processor = *container.processor;
    for (auto _ : state)
    {
        container.ClearCounts();
        processor.Reset();
        Feed(processor, data, [](UINT64) { return false; }, SPL::FeedEnd::EndOfStream);
    }
    const SPL_TS::TSTransportStream& ts = processor.GetStream();
    state.counters["streams"] = static_cast<double>(container.elementaryStreams);
    state.counters["pes"] = static_cast<double>(Total(container.pes));
    state.counters["pictures"] = static_cast<double>(Total(container.videoPictures));
    state.counters["audio_frames"] = static_cast<double>(Total(container.audioFrames));
    state.counters["gaps"] = static_cast<double>(ts.GetTotalGaps());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Container)->Unit(benchmark::kMillisecond);

// The packet scan alone over the same file and reads: the part of the container's time that is the transport
// packet layer.
void BM_PacketScan(benchmark::State& state)
{
    if (!HaveFile(state))
        return;
    const std::vector<BYTE>& data = File();
    auto processor = std::make_unique<
        SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, bench::PacketSum>>();
    for (auto _ : state)
    {
        processor->Reset();
        Feed(*processor, data, [](UINT64) { return false; }, SPL::FeedEnd::KeepOpen);
        benchmark::DoNotOptimize(processor->GetStream().m_llSum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_PacketScan)->Unit(benchmark::kMillisecond);
} // namespace
