#pragma once

#include "streamlib/formats/HeaderParserConsumer.h"
#include "streamlib/formats/ac3/AC3Hdr.h"

namespace SPL_AC3
{
// One event per syncframe whose header reads, AC-3 and E-AC-3 alike (every E-AC-3 substream frame is a frame);
// the parser's minimum tail leaves the header's bytes in every unit.
class AC3ParserConsumer : public SPL::HeaderParserConsumer<AC3Hdr>
{
};
} // namespace SPL_AC3
