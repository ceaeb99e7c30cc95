// The media types of H.264: MPEG2VIDEOINFO with the parameter-set bytes, as "AVC1" for a stream of length-
// prefixed NAL units and under two subtypes for a stream with start codes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_H264
{
// E_OUTOFMEMORY, nothing offered, when the format block cannot be allocated.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const H264StreamDescriptor* descriptor);
} // namespace SPL_H264
