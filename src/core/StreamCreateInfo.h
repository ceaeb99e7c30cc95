// What every stream creator tells the dispatcher of a new stream besides its name, key and descriptor.
#pragma once

#include "platform/Types.h"

namespace DMX
{
struct StreamCreateInfo
{
    // Bytes of private sub-stream header ahead of the elementary-stream data in each payload: 0 for most
    // streams, 4 for an AC-3 sub-stream and for DTS under a stream-id key, 7 for an LPCM sub-stream, 4 or 6 for
    // LPCM with a Blu-ray or DVD header, 1 for subpictures.
    UINT32 m_dwPayloadOffset = 0;
    // 1 for subtitle, teletext, PGS, splice-information and subpicture streams: their times are placed by a
    // synchronised stream of their program, and navigation leaves them out.
    BYTE m_bNoSync = 0;
    // 1 from the stream detectors and the splice-information PID stream; nothing reads it.
    BYTE m_bDetected = 0;
    // EMediaKind.
    UINT32 m_dwMediaKind = 0;
};
} // namespace DMX
