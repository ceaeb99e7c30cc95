// The start-code scanner of H.264 and HEVC byte streams (ITU-T H.264 Annex B, ITU-T H.265 Annex B).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParser.h"
#include "streamlib/StartCode.h"

namespace SPL_H264
{
class H264Parser : public SPL::BaseParserSimple
{
public:
    // The minimum tail every user passes: a unit found has more than this many bytes from its start code on,
    // enough for the slice header fields the consumers read.
    static constexpr UINT32 MINIMUM_TAIL = 32;

    // The sync test reads four bytes, so a smaller tail is raised to 4.
    explicit H264Parser(UINT32 minimumTail = MINIMUM_TAIL)
        : BaseParserSimple(4, minimumTail < 4 ? 4 : minimumTail)
    {
    }

    // 00 00 00 01 or 00 00 01 at p.
    bool IsSync(const BYTE* p) const override
    {
        return p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1));
    }
    // The byte scan's hits and positions, found with memchr: a 4-byte start code is hit at its first zero.
    const BYTE* FindNext() override;
    // FindNext's first test: no 00 00 01 among the prefixes it tests, so no unit; none among the rest's last
    // bytes either.
    UINT32 PassesOver(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                      bool headClean) const override;

    // Where the unit at data ends: the 00 00 01 of the next start code in the size bytes at data (past the
    // unit's own start code), or null when none lies there, i.e. the data may not hold the whole unit.
    static const BYTE* FindUnitEnd(const BYTE* data, UINT32 size);
};

inline UINT32 H264Parser::PassesOver(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                                     bool headClean) const
{
    // FindNext tests the prefixes at 0 to length - tail: here those of the head (unless it is known to hold
    // none), the two that begin in its last two bytes, then every one of the rest, the untested last ones too.
    // Only the case where the tested ones reach the rest is answered.
    const UINT32 length = headSize + restSize;
    if (length <= m_dwMinimumTail || length - m_dwMinimumTail < headSize)
        return 0;
    // A prefix needs a zero pair, which payload seldom holds: the exact search only where one is.
    using SPL::StartCodeScan::HasZeroPair;
    if (!headClean && HasZeroPair(head, head + headSize) &&
        SPL::FindStartCodePrefix(head, head + headSize, head + headSize) != nullptr)
        return 0;
    if (headSize >= 2 && restSize >= 2)
    {
        // The two prefixes across the join, from the four bytes around it: h0 h1 | r0 r1.
        const UINT32 h0 = head[headSize - 2];
        const UINT32 h1 = head[headSize - 1];
        const UINT32 r0 = rest[0];
        const UINT32 r1 = rest[1];
        if (((h0 | h1 | (r0 ^ 1)) == 0) | ((h1 | r0 | (r1 ^ 1)) == 0))
            return 0;
    }
    else
    {
        auto at = [&](UINT32 i) { return i < headSize ? head[i] : rest[i - headSize]; };
        for (UINT32 q = headSize < 2 ? 0 : headSize - 2; q < headSize && q + 3 <= length; ++q)
            if (at(q) == 0 && at(q + 1) == 0 && at(q + 2) == 1)
                return 0;
    }
    const BYTE* end = rest + restSize;
    if (HasZeroPair(rest, end) && SPL::FindStartCodePrefix(rest, end, end) != nullptr)
        return 0;
    return length - m_dwMinimumTail;
}
} // namespace SPL_H264
