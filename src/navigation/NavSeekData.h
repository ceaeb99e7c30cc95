// A seek request as the seeking interfaces hand it to navigation: one place in the source, named in one of three
// units. Only the field of the request's own unit need be set.
#pragma once

#include "platform/Types.h"

namespace DMX
{
struct NavSeekData
{
    // m_dwType
    static constexpr UINT32 TYPE_TIME = 0;
    static constexpr UINT32 TYPE_FRAME = 1;
    static constexpr UINT32 TYPE_POSITION = 2;

    UINT32 m_dwType = TYPE_TIME;
    // Byte offset in the source; TIME_NOT_SET: not set, as for the two below.
    LONGLONG m_llPosition = TIME_NOT_SET;
    // Media time in 100-ns units.
    LONGLONG m_llTime = TIME_NOT_SET;
    // Frame number, 0 the first.
    LONGLONG m_llFrame = TIME_NOT_SET;
};

static_assert(sizeof(NavSeekData) == 32, "a seek request is copied as 32 bytes");
} // namespace DMX
