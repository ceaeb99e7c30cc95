// The sync scanner of DTS core frames.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL_DTS
{
class DTSParser : public SPL::BaseParserSimple
{
public:
    DTSParser() : BaseParserSimple(4, 10) {}

    // The 32-bit big-endian core sync word 0x7FFE8001.
    static bool IsSyncAt(const BYTE* p) { return p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01; }
    bool IsSync(const BYTE* p) const override { return IsSyncAt(p); }
    // The hits and positions of the byte scan, found by a memchr for the sync word's first byte.
    const BYTE* FindNext() override;
};
} // namespace SPL_DTS
