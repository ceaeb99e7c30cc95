// Turns each PVA packet start into a packet event.
#pragma once

#include "containers/pva/PVAHdr.h"
#include "streamlib/formats/HeaderParserConsumer.h"

namespace SPL_PVA
{
class PVAParserConsumer : public SPL::HeaderParserConsumer<PVAHdr>
{
};
} // namespace SPL_PVA
