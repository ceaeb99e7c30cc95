// The media type of VC-1 advanced profile: "WVC1" with a VIDEOINFOHEADER2 followed by the sequence layer and
// entry point bytes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_VC1
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const VC1StreamDescriptor* descriptor);
} // namespace SPL_VC1
