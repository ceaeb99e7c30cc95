// For tests of the paths that run out of memory: while this lives the task allocator (CoTaskMemAlloc, and what
// is built on it: texts, arrays, memory blocks) lets okCalls allocations succeed and then fails every one.
#pragma once

#include "platform/ComBase.h"

namespace kolbrin_test
{
struct NoTaskMemory
{
    explicit NoTaskMemory(int okCalls = 0) { kolbrin::SetCoTaskMemFailAfter(okCalls); }
    NoTaskMemory(const NoTaskMemory&) = delete;
    NoTaskMemory& operator=(const NoTaskMemory&) = delete;
    ~NoTaskMemory() { kolbrin::SetCoTaskMemFailAfter(-1); }
};
} // namespace kolbrin_test
