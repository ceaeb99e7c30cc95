// A sync search for formats whose sync word begins with one fixed byte (MPEG audio 0xFF, DTS 0x7F): memchr finds
// each candidate, the format's test confirms it.
#pragma once

#include <cstring>

#include "platform/Types.h"

namespace SPL
{
// The first p in [from, limit) with *p == lead and accept(p), or null: the hits of a byte-by-byte scan that
// calls accept at every position. accept may read as far beyond p as the caller's limit leaves bytes.
template <class Accept> const BYTE* FindLeadByte(const BYTE* from, const BYTE* limit, BYTE lead, Accept accept)
{
    while (from < limit)
    {
        const BYTE* p = static_cast<const BYTE*>(std::memchr(from, lead, static_cast<size_t>(limit - from)));
        if (p == nullptr)
            return nullptr;
        if (accept(p))
            return p;
        from = p + 1;
    }
    return nullptr;
}
} // namespace SPL
