// Counts every heap allocation of the process: the global allocation operators are replaced by ones that count
// and use malloc. Include it in exactly one source file of a benchmark program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench
{
inline std::atomic<long long> g_llAllocations{0};

[[gnu::noinline]] inline void* CountedAllocate(std::size_t size) noexcept
{
    g_llAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

// Out of line, as the allocation is: freeing what the replaced operators gave is no mismatch.
[[gnu::noinline]] inline void CountedFree(void* p) noexcept
{
    std::free(p);
}

// The allocations so far.
inline long long Allocations()
{
    return g_llAllocations.load(std::memory_order_relaxed);
}
} // namespace bench

void* operator new(std::size_t size)
{
    if (void* p = bench::CountedAllocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return bench::CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return bench::CountedAllocate(size);
}
void operator delete(void* p) noexcept
{
    bench::CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    bench::CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    bench::CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    bench::CountedFree(p);
}
