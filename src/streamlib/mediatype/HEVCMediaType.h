// The media types of HEVC: "HEVC" and the second HEVC subtype, each with a VIDEOINFOHEADER2 followed by the
// parameter-set bytes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_HEVC
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const HEVCDescriptor* descriptor);
} // namespace SPL_HEVC
