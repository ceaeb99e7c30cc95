#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/SkipInfo.h"

namespace SPL
{
// The receiving side of a stream.
class BaseEventConsumer
{
public:
    virtual ~BaseEventConsumer() = default;
    // One syntax unit.
    virtual bool OnEvent(BaseEvent* event, SkipInfo* info) = 0;
    // Raw bytes of the unit announced before (a PES payload).
    virtual bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SkipInfo* info, BYTE discontinuity) = 0;
    // Bytes in which the processor found no unit.
    virtual bool OnRawData(LONGLONG position, const BYTE* data, UINT32 size) = 0;
    // Forget partial state.
    virtual void Reset() = 0;
};
} // namespace SPL
