// Counts every heap allocation of the program: the replaced global operator new and delete. A benchmark program
// includes this from its one source file (the replacements may exist only once in a program) and reads
// g_llAllocations around the stretch it measures.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench
{
inline std::atomic<long long> g_llAllocations{0};

// Out of line, so that the compiler never pairs an inlined new with an inlined free.
[[gnu::noinline]] inline void* Allocate(std::size_t size) noexcept
{
    g_llAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] inline void Deallocate(void* p) noexcept
{
    std::free(p);
}
} // namespace bench

void* operator new(std::size_t size)
{
    if (void* p = bench::Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return bench::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return bench::Allocate(size);
}
void operator delete(void* p) noexcept
{
    bench::Deallocate(p);
}
void operator delete[](void* p) noexcept
{
    bench::Deallocate(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    bench::Deallocate(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    bench::Deallocate(p);
}
