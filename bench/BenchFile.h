// The large input a benchmark runs over: the file an environment variable names, read whole into memory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Types.h"

namespace bench
{
// Empty when the variable is not set or the file cannot be read.
inline std::vector<BYTE> ReadFileNamedBy(const char* variable)
{
    std::vector<BYTE> bytes;
    const char* path = std::getenv(variable);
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
}

// The transport stream the benchmarks over a real stream run on: KOLBRIN_BENCH_TS names it
// (bench/run-ts-bench.sh makes it), read once.
inline const std::vector<BYTE>& BenchFile()
{
    static const std::vector<BYTE> data = ReadFileNamedBy("KOLBRIN_BENCH_TS");
    return data;
}
} // namespace bench
