// Where the media-type builders hand the media types of a stream's output, in the output's order of preference.
#pragma once

#include "platform/HResult.h"
#include "platform/MediaType.h"

namespace DMX
{
class IMediaTypeHandler
{
public:
    // Appends a copy of the type (the caller keeps and frees its own); E_OUTOFMEMORY when the copy cannot be
    // made. The first type added is the preferred one.
    virtual HRESULT AddMediaType(AM_MEDIA_TYPE& mt) = 0;
    virtual ~IMediaTypeHandler() = default;
};
} // namespace DMX
