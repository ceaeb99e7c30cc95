// The scanner of PVA files: a packet start is the sync word "AV".
#pragma once

#include <cstring>

#include "containers/pva/PVAHdr.h"
#include "streamlib/BaseParser.h"

namespace SPL_PVA
{
class PVAParser : public SPL::BaseParserSimple
{
public:
    static constexpr UINT32 ADVANCE = 4;
    static constexpr UINT32 MINIMUM_TAIL = 48;

    PVAParser() : BaseParserSimple(ADVANCE, MINIMUM_TAIL) {}

    bool IsSync(const BYTE* p) const override { return PVAHdr::IsSync(p); }
    // The hits and positions of the byte scan, found with memchr.
    const BYTE* FindNext() override
    {
        if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
            return Miss();
        const BYTE* from = m_pData + m_dwPosition;
        const BYTE* limit = m_pData + (m_dwLength - m_dwMinimumTail);
        while (from < limit)
        {
            const BYTE* p = static_cast<const BYTE*>(std::memchr(from, 0x41, static_cast<size_t>(limit - from)));
            if (p == nullptr)
                break;
            if (p[1] == 0x56)
                return Hit(p);
            from = p + 1;
        }
        return Miss();
    }
};
} // namespace SPL_PVA
