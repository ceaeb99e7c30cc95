// The media type of AC-3, E-AC-3 and TrueHD with an AC-3 core: a WAVEFORMATEX of tag 0x2000.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_AC3
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AC3StreamDescriptor* descriptor);
} // namespace SPL_AC3
