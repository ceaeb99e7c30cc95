// The media type of DVD sub-pictures: MEDIASUBTYPE_DVD_SUBPICTURE with an MPEG2VIDEOINFO of the DVD picture.
#pragma once

#include "containers/templates/SUBPStreamDescriptor.h"
#include "platform/HResult.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_SUBP
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const SUBPStreamDescriptor* descriptor);
} // namespace SPL_SUBP
