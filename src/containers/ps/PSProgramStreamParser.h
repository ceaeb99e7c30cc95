// The start-code scanner of program streams, MPEG-1 system streams and the PES layer of transport PIDs.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL_PS
{
class PSProgramStreamParser : public SPL::BaseParserSimple
{
public:
    static constexpr UINT32 ADVANCE = 1;
    // A unit start is reported only while more than this many bytes follow it, enough for any fixed header part
    // and the time stamps of a PES header.
    static constexpr UINT32 MINIMUM_TAIL = 34;

    explicit PSProgramStreamParser(UINT32 advance = ADVANCE, UINT32 minimumTail = MINIMUM_TAIL)
        : BaseParserSimple(advance, minimumTail)
    {
    }

    bool IsSync(const BYTE* p) const override { return SPL::IsStartCodePrefix(p); }
    const BYTE* FindNext() override
    {
        return FindNextStartCode([](const BYTE*) { return true; });
    }
};
} // namespace SPL_PS
