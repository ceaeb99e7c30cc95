// Fetching a cache line ahead of its use. For a line another CPU wrote last, the form for writing asks for it
// exclusive at once: a line fetched only for reading must be asked for a second time by the first store into it,
// and that store then waits in the store buffer, holding up every store behind it.
#pragma once

namespace kolbrin
{
// The cache line of the processors this is built for, and how many pointers one holds: rings of pointers that two
// threads share are handed over a line at a time.
constexpr unsigned kCacheLineBytes = 64;
constexpr unsigned kPointersPerCacheLine = kCacheLineBytes / sizeof(void*);

inline void PrefetchForWrite(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    // PREFETCHW; processors without it execute its encoding as a no-op.
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 1);
#endif
}

// Both cache lines of an object of at most 128 bytes that starts on a line.
inline void PrefetchTwoLinesForWrite(const void* p)
{
    PrefetchForWrite(p);
    PrefetchForWrite(static_cast<const char*>(p) + kCacheLineBytes);
}
} // namespace kolbrin
