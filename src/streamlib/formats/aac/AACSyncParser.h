// The scan both AAC sync scanners share: their sync is one whole byte followed by a byte whose top bits are all
// set, so memchr finds the candidates and the second byte confirms them.
#pragma once

#include <cstring>

#include "streamlib/BaseParser.h"

namespace SPL_AAC
{
template <BYTE FIRST, BYTE SECOND_MASK> class AACSyncParser : public SPL::BaseParserSimple
{
public:
    AACSyncParser(UINT32 advance, UINT32 minimumTail) : BaseParserSimple(advance, minimumTail) {}

    bool IsSync(const BYTE* p) const override { return IsSyncAt(p); }

    // The hits and positions of the byte-by-byte scan: positions from which more than the minimum tail remains
    // are tested in order (the tail is at least 2 bytes, so p[1] lies within the chunk).
    const BYTE* FindNext() override
    {
        if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
            return Miss();
        const BYTE* from = m_pData + m_dwPosition;
        const BYTE* limit = m_pData + (m_dwLength - m_dwMinimumTail);
        while (from < limit)
        {
            const BYTE* p = static_cast<const BYTE*>(std::memchr(from, FIRST, static_cast<size_t>(limit - from)));
            if (p == nullptr)
                break;
            if (IsSyncAt(p))
                return Hit(p);
            from = p + 1;
        }
        return Miss();
    }

    static bool IsSyncAt(const BYTE* p) { return p[0] == FIRST && (p[1] & SECOND_MASK) == SECOND_MASK; }
};
} // namespace SPL_AAC
