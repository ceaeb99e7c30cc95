// Turns each ADTS sync into a frame event carrying its header.
#pragma once

#include "streamlib/formats/HeaderParserConsumer.h"
#include "streamlib/formats/aac/AACHdr.h"

namespace SPL_AAC
{
// The parser's minimum tail leaves the seven header bytes in every unit.
class AACParserConsumer : public SPL::HeaderParserConsumer<AACHdr>
{
};
} // namespace SPL_AAC
