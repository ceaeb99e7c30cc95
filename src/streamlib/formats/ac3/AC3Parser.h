// The sync scanner of AC-3 and E-AC-3, in both byte orders.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL_AC3
{
class AC3Parser : public SPL::BaseParserSimple
{
public:
    AC3Parser() : BaseParserSimple(4, 10) {}

    // 0B 77 (standard order) or 77 0B (16-bit words byte-swapped); the order of the last match is kept.
    bool IsSync(const BYTE* p) const override;
    // The hits and positions of the byte scan, found by a memchr for the 0x77 that both orders contain.
    const BYTE* FindNext() override;

    // 1 when the last sync matched was 0B 77, 0 for 77 0B.
    BYTE GetStandardByteOrder() const { return m_bStandardByteOrder; }

private:
    mutable BYTE m_bStandardByteOrder = 0;
};
} // namespace SPL_AC3
