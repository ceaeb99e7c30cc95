// The 00 00 01 start-code prefix search shared by the start-code parsers.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/Types.h"

namespace SPL
{
// A prefix holds two zero bytes in a row, which entropy-coded payload has about once in 64 KiB, while a lone 01
// (where a memchr for the prefix's last byte stops) comes every 256 bytes and a memchr call for each would cost
// more than the bytes it skips. So the scans below look for a zero pair at many positions at once: byte i of
// (the bytes at q) | (the bytes at q + 1) is zero exactly when q[i] and q[i + 1] both are. Only a step with such
// a pair is looked at closer. Both give the first p in [from, limit) with p[0..2] = 00 00 01, reading no byte at
// or past end, or null: the byte scan's hits.
namespace StartCodeScan
{
inline const BYTE* Bytes(const BYTE* q, const BYTE* stop)
{
    for (; q < stop; ++q)
        if (q[0] == 0 && q[1] == 0 && q[2] == 1)
            return q;
    return nullptr;
}

// The last candidate a scan may test: q < limit and q + 3 <= end.
inline const BYTE* Stop(const BYTE* limit, const BYTE* end)
{
    return end - 2 < limit ? end - 2 : limit;
}

// Plain C++, 8 candidates a step.
inline const BYTE* Words(const BYTE* from, const BYTE* limit, const BYTE* end)
{
    if (from >= limit || end - from < 3)
        return nullptr;
    const BYTE* stop = Stop(limit, end);
    const BYTE* q = from;
    // A step reads q[0..8]; stop - q >= 8 leaves q + 10 <= end.
    for (; stop - q >= 8; q += 8)
    {
        std::uint64_t a, b;
        std::memcpy(&a, q, sizeof a);
        std::memcpy(&b, q + 1, sizeof b);
        const std::uint64_t v = a | b;
        // Some byte of v is zero: a borrow out of a byte can only start at a zero byte, so the test is exact.
        if (((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0)
            if (const BYTE* p = Bytes(q, q + 8))
                return p;
    }
    return Bytes(q, stop);
}

#if defined(__SSE2__)
// SSE2 (every x86-64), 16 candidates a step, and the mask names each pair.
inline const BYTE* Vector(const BYTE* from, const BYTE* limit, const BYTE* end)
{
    if (from >= limit || end - from < 3)
        return nullptr;
    const BYTE* stop = Stop(limit, end);
    const BYTE* q = from;
    const __m128i zero = _mm_setzero_si128();
    // A step reads q[0..16]; stop - q >= 16 leaves q + 18 <= end.
    for (; stop - q >= 16; q += 16)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        for (unsigned pairs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)));
             pairs != 0; pairs &= pairs - 1)
        {
            const BYTE* p = q + __builtin_ctz(pairs);
            if (p[2] == 1)
                return p;
        }
    }
    if (q == stop)
        return nullptr;
    if (q == from)
        return Bytes(q, stop);
    // The last candidates in one more step, the one that ends at stop: it reads from the bytes already tested,
    // which lie in the data (a step was taken), and only its candidates from q on are looked at, so its first
    // hit is the byte scan's.
    const BYTE* last = stop - 16;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + 1));
    const unsigned tested = static_cast<unsigned>(q - last);
    for (unsigned pairs =
             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero))) & (0xFFFFu << tested);
         pairs != 0; pairs &= pairs - 1)
    {
        const BYTE* p = last + __builtin_ctz(pairs);
        if (p[2] == 1)
            return p;
    }
    return nullptr;
}
#endif

// Whether two zero bytes follow each other anywhere in [from, end): one test at the end instead of one a step,
// for the spans that mostly hold none and are only to be passed over. 16 bytes a step (SSE2, every x86-64).
inline bool HasZeroPairNarrow(const BYTE* from, const BYTE* end)
{
    const BYTE* q = from;
#if defined(__SSE2__)
    if (end - from >= 17)
    {
        // The byte-wise minimum of (q[i] | q[i + 1]) over the span has a zero byte exactly where a pair is.
        __m128i low = _mm_set1_epi8(-1);
        auto step = [&low](const BYTE* at)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            low = _mm_min_epu8(low, _mm_or_si128(a, b));
        };
        // A step reads at[0..16] and tests the pairs that begin at at[0..15]; two a turn.
        for (; end - q >= 33; q += 32)
        {
            step(q);
            step(q + 16);
        }
        if (end - q >= 17)
        {
            step(q);
            q += 16;
        }
        // The last pairs in one more step that ends at end, over bytes of the span.
        if (q + 1 < end)
            step(end - 17);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())) != 0;
    }
#endif
    for (; end - q >= 2; ++q)
        if (q[0] == 0 && q[1] == 0)
            return true;
    return false;
}

#if defined(__x86_64__)
// Whether the processor has AVX2, asked once when the program loads: the build targets every x86-64.
inline const bool kWideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// (at[i] | at[i + 1]) for i in 0..31: zero exactly where a pair begins.
__attribute__((target("avx2"))) inline __m256i PairBytesWide(const BYTE* at)
{
    return _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1)));
}

// HasZeroPairNarrow's test 32 bytes a step, for spans of at least 33 bytes where kWideVectors holds. A
// payload-sized span (184 bytes) takes half the steps, and the two minima of a turn do not wait on each other.
__attribute__((target("avx2"))) inline bool HasZeroPairWide(const BYTE* from, const BYTE* end)
{
    const BYTE* q = from;
    __m256i low = _mm256_set1_epi8(-1);
    __m256i other = low;
    // A step reads at[0..32] and tests the pairs that begin at at[0..31].
    for (; end - q >= 65; q += 64)
    {
        low = _mm256_min_epu8(low, PairBytesWide(q));
        other = _mm256_min_epu8(other, PairBytesWide(q + 32));
    }
    if (end - q >= 33)
    {
        low = _mm256_min_epu8(low, PairBytesWide(q));
        q += 32;
    }
    // The last pairs in one more step that ends at end, over bytes of the span.
    if (q + 1 < end)
        other = _mm256_min_epu8(other, PairBytesWide(end - 33));
    low = _mm256_min_epu8(low, other);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(low, _mm256_setzero_si256())) != 0;
}
#endif

inline bool HasZeroPair(const BYTE* from, const BYTE* end)
{
#if defined(__x86_64__)
    if (end - from >= 33 && kWideVectors)
        return HasZeroPairWide(from, end);
#endif
    return HasZeroPairNarrow(from, end);
}
} // namespace StartCodeScan

// The first p in [from, limit) with p[0..2] = 00 00 01, reading no byte at or past end; null when none.
inline const BYTE* FindStartCodePrefix(const BYTE* from, const BYTE* limit, const BYTE* end)
{
#if defined(__SSE2__)
    return StartCodeScan::Vector(from, limit, end);
#else
    return StartCodeScan::Words(from, limit, end);
#endif
}

inline bool IsStartCodePrefix(const BYTE* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}
} // namespace SPL
