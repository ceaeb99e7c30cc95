// What time supervision and delivery ask of a stream's sink: its key, its media kind, whether it keeps a time line
// of its own, and where to mark a discontinuity.
#pragma once

#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
// The media kind of a stream, as its creator states it.
enum EMediaKind : UINT32
{
    E_OTHER = 0,
    E_VIDEO = 1,
    E_AUDIO = 2,
};

class IStreamInfo
{
public:
    // Bytes of private sub-stream header ahead of the elementary-stream data in each payload.
    virtual UINT32 GetPayloadOffset() = 0;
    virtual const SPL::StreamKey* GetStreamKey() = 0;
    // Copies the key into the sink's own (a program number learned later).
    virtual void SetStreamKey(const SPL::StreamKey& key) = 0;
    // EMediaKind.
    virtual UINT32 GetMediaKind() = 0;
    // False for the streams whose times are placed with another stream's delta (subtitles, teletext, splice
    // information, subpictures): they never restart a time line of their own.
    virtual bool IsTimeSynchronized() = 0;
    // The unit being converted, or else the next timed one, carries the discontinuity flag.
    virtual void SetDiscontinuity() = 0;
    virtual ~IStreamInfo() = default;
};
} // namespace DMX
