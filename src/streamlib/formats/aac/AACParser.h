// The ADTS sync scanner: 0xFFF in the first 12 bits.
#pragma once

#include "streamlib/formats/aac/AACSyncParser.h"

namespace SPL_AAC
{
class AACParser : public AACSyncParser<0xFF, 0xF0>
{
public:
    AACParser() : AACSyncParser(4, 10) {}
};
} // namespace SPL_AAC
