// The media type of SMPTE 302M (AES3) audio: PCM at 48 kHz with the header's channels and sample bits.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_AES3
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AES3StreamDescriptor* descriptor);
} // namespace SPL_AES3
