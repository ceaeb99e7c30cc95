#pragma once

#include "streamlib/formats/HeaderParserConsumer.h"
#include "streamlib/formats/mpa/AESHdr.h"

namespace SPL_AES
{
// One event per frame whose header reads; the parser's minimum tail leaves the four header bytes in every unit.
class AESParserConsumer : public SPL::HeaderParserConsumer<AESHdr>
{
};
} // namespace SPL_AES
