// The reference pass of the benchmarks: memchr for each 01 byte, then a look at the two bytes before it. It is
// the start-code search at the speed of the C library, with none of a parser's work around it.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/Types.h"

namespace bench
{
inline size_t MemchrScan(const BYTE* data, size_t size)
{
    size_t hits = 0;
    if (size < 3)
        return hits;
    const BYTE* p = data + 2;
    const BYTE* end = data + size;
    while (p < end)
    {
        const BYTE* one = static_cast<const BYTE*>(std::memchr(p, 0x01, static_cast<size_t>(end - p)));
        if (one == nullptr)
            break;
        if (one[-1] == 0 && one[-2] == 0)
            ++hits;
        p = one + 1;
    }
    return hits;
}
} // namespace bench
