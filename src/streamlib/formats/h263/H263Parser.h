// The picture-start-code scanner of H.263: a unit starts at every 22-bit picture start code.
#pragma once

#include <cstring>

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace SPL_H263
{
class H263Parser : public SPL::BaseParserSimple
{
public:
    static constexpr UINT32 ADVANCE = 4;
    static constexpr UINT32 MINIMUM_TAIL = 10;

    H263Parser() : BaseParserSimple(ADVANCE, MINIMUM_TAIL) {}

    // ITU-T H.263 5.1.1: PSC is 0000 0000 0000 0000 1000 00, byte aligned in every file that carries it.
    static bool IsPictureStartCode(const BYTE* p) { return p[0] == 0 && p[1] == 0 && (p[2] & 0xFC) == 0x80; }

    bool IsSync(const BYTE* p) const override { return IsPictureStartCode(p); }

    // The byte scan's hits and positions, found with memchr: a start code begins with two zero bytes, so only
    // the zeros are tested.
    const BYTE* FindNext() override
    {
        if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
            return Miss();
        const BYTE* p = m_pData + m_dwPosition;
        const BYTE* const limit = m_pData + (m_dwLength - m_dwMinimumTail);
        while (p < limit)
        {
            p = static_cast<const BYTE*>(std::memchr(p, 0, static_cast<size_t>(limit - p)));
            if (p == nullptr)
                break;
            if (IsPictureStartCode(p))
                return Hit(p);
            // A non-zero second byte rules out both this position and the next one.
            p += p[1] != 0 ? 2 : 1;
        }
        return Miss();
    }
};
} // namespace SPL_H263
