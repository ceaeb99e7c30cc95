// The media types of a detected stream's output, built from its descriptor by the builder of its format.
#pragma once

#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL
{
// Offers the stream's types to the handler in the output's order of preference; a descriptor of no known format
// gets none. Nothing is answered: an output left without types is the caller's to judge, and a builder that ran
// out of memory has logged it.
void MakeMediaType(DMX::IMediaTypeHandler* handler, const BaseStreamDescriptor* descriptor);
} // namespace SPL
