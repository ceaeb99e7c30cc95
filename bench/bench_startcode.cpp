// The MPEG video start-code scan against a plain memchr scan of the same buffer.
//
// Measured 2026-12-26 (g++ 12 RelWithDebInfo, 32 MiB, a unit every 1.5 KiB on average, medians of 3, the same
// shared 15-core EPYC VM; the scan looks for a zero pair 16 positions at a time with SSE2):
//   BM_MemchrScan          9.0 GiB/s  the reference (memchr for each 01, then the two bytes before it)
//   BM_VESParserFindNext  18.7 GiB/s  2.1 times the reference (the memchr-driven scan before it: 8.8 GiB/s,
//                                     1.4 times its reference in the same run; the plain 64-bit word scan that
//                                     is the fallback without SSE2: 8.7 GiB/s)
//   BM_ByteScanFindNext    0.49 GiB/s 0.05 times the reference
//   BM_VESProcessor       15.5 GiB/s  1.7 times the reference, header reads and dispatch included
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "MemchrScan.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"

namespace
{
// Payload of random bytes without start codes, and a picture or slice start code every 1.5 KiB on average, as in
// a video stream of a few Mbit/s.
const std::vector<BYTE>& Stream()
{
    static const std::vector<BYTE> data = []
    {
        std::mt19937 random(1);
        std::vector<BYTE> out(32u << 20);
        for (BYTE& b : out)
            b = static_cast<BYTE>(random());
        for (size_t at = 0; at + 16 < out.size(); at += 64 + random() % 2900)
        {
            out[at] = 0;
            out[at + 1] = 0;
            out[at + 2] = 1;
            out[at + 3] = static_cast<BYTE>(random() % 0xB0);
        }
        return out;
    }();
    return data;
}

void BM_MemchrScan(benchmark::State& state)
{
    const std::vector<BYTE>& data = Stream();
    size_t hits = 0;
    for (auto _ : state)
    {
        hits = bench::MemchrScan(data.data(), data.size());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["units"] = static_cast<double>(hits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_MemchrScan)->Unit(benchmark::kMillisecond);

template <class Parser> void ScanWith(benchmark::State& state)
{
    const std::vector<BYTE>& data = Stream();
    Parser parser;
    size_t hits = 0;
    for (auto _ : state)
    {
        parser.SetData(data.data(), static_cast<UINT32>(data.size()));
        hits = 0;
        while (parser.FindNext() != nullptr)
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["units"] = static_cast<double>(hits);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}

// The parser's scan.
void BM_VESParserFindNext(benchmark::State& state)
{
    ScanWith<SPL_VES::VESParser>(state);
}
BENCHMARK(BM_VESParserFindNext)->Unit(benchmark::kMillisecond);

// The byte-by-byte scan through the virtual sync test, for comparison.
class ByteScanParser : public SPL_VES::VESParser
{
public:
    const BYTE* FindNext() override { return BaseParserSimple::FindNext(); }
};
void BM_ByteScanFindNext(benchmark::State& state)
{
    ScanWith<ByteScanParser>(state);
}
BENCHMARK(BM_ByteScanFindNext)->Unit(benchmark::kMillisecond);

// The whole plain processor: scan, header reads and stream dispatch for every unit.
void BM_VESProcessor(benchmark::State& state)
{
    const std::vector<BYTE>& data = Stream();
    SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream> processor;
    for (auto _ : state)
    {
        processor.Reset();
        processor.Process(0, data.data(), static_cast<UINT32>(data.size()), 0, 0);
        benchmark::DoNotOptimize(processor.GetProcessed());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_VESProcessor)->Unit(benchmark::kMillisecond);
} // namespace
