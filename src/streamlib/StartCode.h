// The 00 00 01 start-code prefix search shared by the start-code parsers.
#pragma once

#include <cstring>

#include "platform/Types.h"

namespace SPL
{
// The first p in [from, limit) with p[0..2] = 00 00 01, reading no byte at or past end; null when none.
inline const BYTE* FindStartCodePrefix(const BYTE* from, const BYTE* limit, const BYTE* end)
{
    if (from >= limit)
        return nullptr;
    // The 01 of a prefix starting in [from, limit) lies in [from + 2, limit + 2), and never past the data.
    const BYTE* scan = from + 2;
    const BYTE* scanEnd = limit + 2 < end ? limit + 2 : end;
    while (scan < scanEnd)
    {
        const BYTE* one = static_cast<const BYTE*>(std::memchr(scan, 0x01, static_cast<size_t>(scanEnd - scan)));
        if (one == nullptr)
            return nullptr;
        if (one[-1] == 0 && one[-2] == 0)
            return one - 2;
        // This 01 can be neither of the next two bytes' preceding zeros: the next prefix's 01 is 3 bytes on.
        scan = one + 3;
    }
    return nullptr;
}

inline bool IsStartCodePrefix(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
} // namespace SPL
