// The sync scanner of formats whose sync is one whole byte followed by a byte whose bits under SecondMask read
// SecondBits (MPEG audio 0xFF 111x, ADTS 0xFF 1111, LOAS 0x56 111x, PVA "AV"): memchr finds each lead byte, the
// second byte confirms it.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL
{
template <BYTE Lead, BYTE SecondMask, BYTE SecondBits = SecondMask> class LeadByteSyncParser : public BaseParserSimple
{
public:
    // minimumTail is at least 1, so the second byte of every candidate lies within the chunk.
    LeadByteSyncParser(UINT32 advance, UINT32 minimumTail) : BaseParserSimple(advance, minimumTail) {}

    static bool IsSyncAt(const BYTE* p) { return p[0] == Lead && (p[1] & SecondMask) == SecondBits; }
    bool IsSync(const BYTE* p) const override { return IsSyncAt(p); }
    // The hits and positions of the byte scan.
    const BYTE* FindNext() override { return FindNextLeadByte(Lead, &IsSyncAt); }
};
} // namespace SPL
