// The scan both AAC sync scanners share: their sync is one whole byte followed by a byte whose top bits are all
// set, so memchr finds the candidates and the second byte confirms them.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL_AAC
{
template <BYTE FIRST, BYTE SECOND_MASK> class AACSyncParser : public SPL::BaseParserSimple
{
public:
    AACSyncParser(UINT32 advance, UINT32 minimumTail) : BaseParserSimple(advance, minimumTail) {}

    bool IsSync(const BYTE* p) const override { return IsSyncAt(p); }

    // The tail is at least 2 bytes, so p[1] lies within the chunk.
    const BYTE* FindNext() override { return FindNextLeadByte(FIRST, &IsSyncAt); }

    static bool IsSyncAt(const BYTE* p) { return p[0] == FIRST && (p[1] & SECOND_MASK) == SECOND_MASK; }
};
} // namespace SPL_AAC
