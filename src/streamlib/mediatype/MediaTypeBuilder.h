// What the media-type builders share: the format block of the type being built, the offer to an output, and
// picture aspects reduced to a ratio without a zero side.
#pragma once

#include "platform/FormatStructs.h"
#include "platform/Guid.h"
#include "platform/MediaType.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL
{
// A zero-filled format block of size bytes, from the task allocator, as the format of mt with the format type;
// null when the memory is not there (or the size does not fit a format block), which is logged, and mt then has
// no format.
BYTE* AllocFormat(CMediaType& mt, const GUID& formatType, UINT64 size);

// The block as its leading structure; trailing bytes are addressed from the block's start.
template <class T> T* AllocFormatAs(CMediaType& mt, const GUID& formatType, UINT64 size)
{
    return reinterpret_cast<T*>(AllocFormat(mt, formatType, size));
}

// A block of fixedSize bytes and the descriptor's configuration bytes, which are copied in at offset (at most
// fixedSize: where a structure's trailing array starts, or behind the structure and what stands after it).
BYTE* AllocFormatWithConfig(CMediaType& mt, const GUID& formatType, UINT32 fixedSize,
                            const BaseStreamDescriptor& descriptor, UINT32 offset);

template <class T>
T* AllocFormatWithConfigAs(CMediaType& mt, const GUID& formatType, UINT32 fixedSize,
                           const BaseStreamDescriptor& descriptor, UINT32 offset)
{
    return reinterpret_cast<T*>(AllocFormatWithConfig(mt, formatType, fixedSize, descriptor, offset));
}

// The output keeps its own copy; whether it could make one is its own concern.
inline void Offer(DMX::IMediaTypeHandler* handler, CMediaType& mt)
{
    handler->AddMediaType(mt);
}

// A picture aspect ratio X:Y as the format blocks carry it.
struct PictAspect
{
    DWORD x = 1;
    DWORD y = 1;
};

// x:y divided by their greatest common divisor; 1:1 when either side is 0, since no picture has a side of
// length 0 and a receiver would divide by it.
PictAspect ReducedAspect(UINT64 x, UINT64 y);

// {0, 0, width, height} with each side held to what a RECT field holds.
RECT PictureRect(LONGLONG width, LONGLONG height);
// A size as a LONG field holds it.
LONG ClampLong(LONGLONG value);
} // namespace SPL
