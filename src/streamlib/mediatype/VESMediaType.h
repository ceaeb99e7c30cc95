// The media types of MPEG-1 and MPEG-2 video: MPEG1VIDEOINFO or MPEG2VIDEOINFO with the sequence header bytes.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_VES
{
// MPEG-2 for an undetected descriptor (major type and subtype only, answering S_FALSE) and for one with a
// sequence extension, MPEG-1 otherwise.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor);
// One offer each: MEDIASUBTYPE_MPEG1Payload with FORMAT_MPEGVideo, MEDIASUBTYPE_MPEG2_VIDEO with
// FORMAT_MPEG2Video; an undetected descriptor gets no format. E_OUTOFMEMORY, nothing offered, without the block.
HRESULT MakeTypeMPEG1(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor);
HRESULT MakeTypeMPEG2(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor);
} // namespace SPL_VES
