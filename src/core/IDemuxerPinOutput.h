// The core's view of one stream's output: where its samples, new segments and end of stream go.
#pragma once

#include "core/SampleInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class IDemuxerPinOutput
{
public:
    // S_FALSE when the output is flushing or not connected (nothing is delivered), S_OK for a length of 0; a
    // negative answer is a failure. With the record's copy flag 0 the data lies in an input buffer and is
    // referenced, not copied.
    virtual HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) = 0;
    // S_OK the first time in a segment on a connected output; S_FALSE otherwise.
    virtual HRESULT EndOfStream() = 0;
    // Whether the connection carries PES packets rather than elementary-stream data.
    virtual bool IsPESOutput() = 0;
    // The core drops a stream's data while its output is not connected.
    virtual bool IsConnected() = 0;
    // Asked of every output at a transport splicing point; answers 0.
    virtual HRESULT QuerySink() = 0;
    virtual ~IDemuxerPinOutput() = default;
};
} // namespace DMX
