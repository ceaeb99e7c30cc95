// The scanner of PVA files: a packet start is the sync word "AV".
#pragma once

#include "streamlib/formats/LeadByteSyncParser.h"

namespace SPL_PVA
{
class PVAParser : public SPL::LeadByteSyncParser<0x41, 0xFF, 0x56>
{
public:
    static constexpr UINT32 ADVANCE = 4;
    static constexpr UINT32 MINIMUM_TAIL = 48;

    PVAParser() : LeadByteSyncParser(ADVANCE, MINIMUM_TAIL) {}
};
} // namespace SPL_PVA
