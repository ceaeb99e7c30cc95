// The sync scanner of MPEG audio: 0xFF followed by a byte whose top three bits are set, the eleven sync bits.
#pragma once

#include "streamlib/formats/LeadByteSyncParser.h"

namespace SPL_AES
{
class AESParser : public SPL::LeadByteSyncParser<0xFF, 0xE0>
{
public:
    AESParser() : LeadByteSyncParser(2, 6) {}
};
} // namespace SPL_AES
