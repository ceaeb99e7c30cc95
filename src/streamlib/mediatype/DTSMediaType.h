// The media types of DTS: a WAVEFORMATEX of tag 0x2001, under "dtsh" and the tag's own subtype for a stream that
// may carry DTS-HD, under MEDIASUBTYPE_DTS otherwise.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_DTS
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const DTSStreamDescriptor* descriptor);
} // namespace SPL_DTS
