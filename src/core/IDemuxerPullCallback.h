// What the core asks of the filter that drives it: an output for each stream it finds, a new input position, and
// notice of what changed.
#pragma once

#include "core/IDemuxerPinOutput.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace SPL
{
class BaseStreamDescriptor;
}

namespace DMX
{
// Notify codes the filter acts on; the core sends others (4 after every timed sample) that it ignores.
constexpr UINT32 NOTIFY_RESCAN = 1;      // the stream type is read again and the base time set to 0
constexpr UINT32 NOTIFY_STREAM_TYPE = 2; // the stream type is read again

class IDemuxerPullCallback
{
public:
    // An output named after the stream, with the media types built from the descriptor; null when the filter
    // wants none or cannot make one, and the core then makes nothing of that stream. The descriptor stays the
    // core's.
    virtual IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                                  const SPL::BaseStreamDescriptor* pDescriptor,
                                                  UINT32 dwPayloadOffset) = 0;
    // Repositions the input: start and stop are byte positions x 10000000. With the lock flag the pull worker is
    // flushed, paused and restarted (a seek from an application's thread); without it only the positions are
    // replaced (a step made on the pull thread itself).
    virtual HRESULT SeekInput(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock) = 0;
    virtual void Notify(UINT32 dwCode) = 0;
    virtual ~IDemuxerPullCallback() = default;
};
} // namespace DMX
