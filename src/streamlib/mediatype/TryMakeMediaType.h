// The media types of a stream whose descriptor is one of the stream library's formats, built by the builder of
// that format. SPL::MakeMediaType (containers/mediatype) adds the sub-picture descriptor, which the container
// layer defines.
#pragma once

#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL
{
// Offers the stream's types to the handler in the output's order of preference and answers true when the
// descriptor is of a class the stream library builds for, false (nothing offered) otherwise. The builder's own
// answer is not looked at: an output left without types is the caller's to judge, and a builder that ran out of
// memory has logged it.
bool TryMakeMediaType(DMX::IMediaTypeHandler* handler, const BaseStreamDescriptor* descriptor);
} // namespace SPL
