// The 00 00 01 start-code scanner of MPEG-4 Part 2 visual.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace SPL_MPEG4
{
class MPEG4Parser : public SPL::BaseParserSimple
{
public:
    static constexpr UINT32 ADVANCE = 4;
    static constexpr UINT32 MINIMUM_TAIL = 3;

    MPEG4Parser() : BaseParserSimple(ADVANCE, MINIMUM_TAIL) {}

    bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
    // The byte scan's hits and positions, found with memchr: every 00 00 01 is a unit start.
    const BYTE* FindNext() override
    {
        return FindNextStartCode([](const BYTE*) { return true; });
    }
};
} // namespace SPL_MPEG4
