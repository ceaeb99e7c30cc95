#pragma once

#include "streamlib/formats/HeaderParserConsumer.h"
#include "streamlib/formats/dts/DTSHdr.h"

namespace SPL_DTS
{
// One event per core sync word; the parser's minimum tail leaves the header's bytes in every unit.
class DTSParserConsumer : public SPL::HeaderParserConsumer<DTSHdr>
{
};
} // namespace SPL_DTS
