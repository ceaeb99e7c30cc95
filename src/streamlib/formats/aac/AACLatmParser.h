// The LOAS sync scanner: 0x2B7 in the first 11 bits.
#pragma once

#include "streamlib/formats/LeadByteSyncParser.h"

namespace SPL_AAC
{
class AACLatmParser : public SPL::LeadByteSyncParser<0x56, 0xE0>
{
public:
    AACLatmParser() : LeadByteSyncParser(2, 6) {}
};
} // namespace SPL_AAC
