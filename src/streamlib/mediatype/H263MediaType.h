// The media type of H.263: "h263" with a VIDEOINFOHEADER2 followed by the first picture's bytes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_H263
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const H263StreamDescriptor* descriptor);
} // namespace SPL_H263
