// The transport stream file the benchmarks over a real stream run on: KOLBRIN_BENCH_TS names it
// (bench/run-ts-bench.sh makes it), read into memory once.
#pragma once

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Types.h"

namespace bench
{
constexpr const char* kBenchFileVariable = "KOLBRIN_BENCH_TS";

// Empty when the variable is not set or the file cannot be read.
inline const std::vector<BYTE>& BenchFile()
{
    static const std::vector<BYTE> data = []
    {
        std::vector<BYTE> bytes;
        const char* path = std::getenv(kBenchFileVariable);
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
} // namespace bench
