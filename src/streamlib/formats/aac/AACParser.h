// The ADTS sync scanner: 0xFFF in the first 12 bits.
#pragma once

#include "streamlib/formats/LeadByteSyncParser.h"

namespace SPL_AAC
{
class AACParser : public SPL::LeadByteSyncParser<0xFF, 0xF0>
{
public:
    AACParser() : LeadByteSyncParser(4, 10) {}
};
} // namespace SPL_AAC
