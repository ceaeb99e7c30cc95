// The start-code scanner of H.264 and HEVC byte streams (ITU-T H.264 Annex B, ITU-T H.265 Annex B).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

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
    // Every unit begins with a 00 00 01 prefix (a 4-byte start code holds one at its second byte).
    return PassesOverStartCodes(head, headSize, rest, restSize, headClean);
}
} // namespace SPL_H264
