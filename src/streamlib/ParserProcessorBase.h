#pragma once

#include "platform/Types.h"

namespace SPL
{
// The interface of every processor: the driver that runs a parser, its consumer and a stream over incoming bytes.
class ParserProcessorBase
{
public:
    virtual ~ParserProcessorBase() = default;
    // payloadStart: 1 for the first chunk of a PES payload, 0 for continuations and for file or container bytes.
    virtual bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) = 0;
    virtual void Reset() = 0;
    virtual void EndOfStream() = 0;
    virtual void ResetKeepCounters() {}
    // Bytes of the last chunk the caller may drop; the rest is presented again at the front of the next chunk.
    virtual UINT32 GetProcessed() const = 0;
    // The part of a skip that reached past the last chunk: the caller drops that many bytes from the front of its
    // following input.
    virtual UINT32 GetUnconsumed() const = 0;
};
} // namespace SPL
