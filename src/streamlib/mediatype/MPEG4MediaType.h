// The media type of MPEG-4 Part 2 visual: "divx" with a VIDEOINFOHEADER followed by the video object layer's
// bytes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_MPEG4
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const MPEG4StreamDescriptor* descriptor);
} // namespace SPL_MPEG4
