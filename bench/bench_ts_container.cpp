// The whole transport stream container against memchr over the same bytes, on a large file read into memory.
// KOLBRIN_BENCH_TS names the file (bench/run-ts-bench.sh makes it: 1080p H.264 + AAC, about 300 MB); without it
// every benchmark skips with a message.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "MemchrScan.h"

namespace
{
const char* const kPathVariable = "KOLBRIN_BENCH_TS";

// The file, read once; empty when the variable is not set or the file cannot be read.
const std::vector<BYTE>& File()
{
    static const std::vector<BYTE> data = []
    {
        std::vector<BYTE> bytes;
        const char* path = std::getenv(kPathVariable);
        if (path == nullptr || *path == '\0')
            return bytes;
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        if (!in)
            return bytes;
        bytes.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!in)
            bytes.clear();
        return bytes;
    }();
    return data;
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
} // namespace
