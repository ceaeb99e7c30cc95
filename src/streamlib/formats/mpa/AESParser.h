// The sync scanner of MPEG audio.
#pragma once

#include "streamlib/BaseParser.h"

namespace SPL_AES
{
class AESParser : public SPL::BaseParserSimple
{
public:
    AESParser() : BaseParserSimple(2, 6) {}

    // 0xFF followed by a byte whose top three bits are set: the eleven sync bits.
    static bool IsSyncAt(const BYTE* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }
    bool IsSync(const BYTE* p) const override { return IsSyncAt(p); }
    // The hits and positions of the byte scan, found by a memchr for the 0xFF that starts every sync.
    const BYTE* FindNext() override;
};
} // namespace SPL_AES
