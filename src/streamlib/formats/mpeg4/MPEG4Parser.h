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
    // n bytes from the unit start found last, limited to the bytes from there to the chunk end. The advance is
    // longer than the minimum tail, so a unit can be found with fewer bytes after its advance than a skip asks:
    // limited to those, the skip would leave the scan on the same unit, and the next search would find it again.
    void Skip(INT32 n) override
    {
        if (m_dwPosition == 0)
        {
            BaseParserSimple::Skip(n);
            return;
        }
        const UINT32 start = m_dwPosition - m_dwAdvance;
        const UINT32 left = m_dwLength - start;
        m_dwPosition = start + (n <= 0 ? 0 : static_cast<UINT32>(n) < left ? static_cast<UINT32>(n) : left);
    }
};
} // namespace SPL_MPEG4
