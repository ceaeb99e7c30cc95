// The MPEG video start-code scan against a plain memchr scan of the same buffer.
//
// Measured (g++ 12 RelWithDebInfo, 32 MiB, a unit every 1.5 KiB on average, mean of 3 repetitions):
//   BM_MemchrScan          7.7 GB/s   the reference
//   BM_VESParserFindNext   8.5 GB/s   1.1 times the reference (a 01 that is no prefix moves the scan 3 bytes on)
//   BM_ByteScanFindNext    0.38 GB/s  0.05 times the reference
//   BM_VESProcessor        6.8 GB/s   0.88 times the reference, header reads and dispatch included
// The generated MPEG-1 and interlaced MPEG-2 streams, repeated to 32 MiB, put the parser's scan at 0.93 to 1.0
// times the reference, with a call per unit where units are dense (a slice every 111 bytes in the interlaced one).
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_VESProcessor)->Unit(benchmark::kMillisecond);
} // namespace
