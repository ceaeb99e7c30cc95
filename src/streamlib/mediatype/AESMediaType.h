// The media type of MPEG audio: MPEG1WAVEFORMAT for Layers I and II, MPEGLAYER3WAVEFORMAT for Layer III.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_AES
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AESStreamDescriptor* descriptor);
} // namespace SPL_AES
