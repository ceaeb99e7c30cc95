// The media type of a stream delivered without parsing (splice information, teletext, subtitling, presentation
// graphics), by its descriptor's type code.
#pragma once

#include "platform/HResult.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL
{
// The type codes of SPL::StreamDescriptorSimple.
constexpr UINT32 SIMPLE_TYPE_SPLICE_INFO = 1;
constexpr UINT32 SIMPLE_TYPE_TELETEXT = 2;
constexpr UINT32 SIMPLE_TYPE_SUBTITLING = 3;
constexpr UINT32 SIMPLE_TYPE_PGS = 5;

// One offer; an unknown code leaves major type and subtype empty. The descriptor's configuration bytes become the
// format block, without a format type; E_OUTOFMEMORY, nothing offered, when it cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const StreamDescriptorSimple* descriptor);
} // namespace SPL
