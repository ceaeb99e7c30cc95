// The 00 00 01 start-code scanner of MPEG-1/2 video, also used for VC-1.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace SPL_VES
{
class VESParser : public SPL::BaseParserSimple
{
public:
    // The core and detection keep 10 bytes back, navigation 4.
    static constexpr UINT32 MINIMUM_TAIL = 10;

    explicit VESParser(UINT32 minimumTail = MINIMUM_TAIL) : BaseParserSimple(1, minimumTail) {}

    bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
    // The byte scan's hits and positions, found with memchr: every 00 00 01 is a unit start.
    const BYTE* FindNext() override
    {
        return FindNextStartCode([](const BYTE*) { return true; });
    }
    // FindNext's first test: no 00 00 01 among the prefixes it tests, so no unit; none among the rest's last
    // bytes either.
    UINT32 PassesOver(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                      bool headClean) const override
    {
        return PassesOverStartCodes(head, headSize, rest, restSize, headClean);
    }
};
} // namespace SPL_VES
