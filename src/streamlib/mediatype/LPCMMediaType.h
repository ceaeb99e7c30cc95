// The media type of LPCM: MEDIASUBTYPE_DVD_LPCM_AUDIO with the DVD-Video header's format, else the Blu-ray one.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_LPCM
{
// A format only when one of the headers is valid; E_OUTOFMEMORY, nothing offered, when it cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const LPCMStreamDescriptor* descriptor);
} // namespace SPL_LPCM
