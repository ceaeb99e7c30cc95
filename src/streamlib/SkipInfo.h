#pragma once

#include "platform/Types.h"

namespace SPL
{
class BaseEventConsumer;

// The out record handed with every event and every payload call.
struct SkipInfo
{
    // Bytes, counted from the unit start, that the parser skips after this event; in a payload call, the bytes
    // the payload consumer took.
    UINT32 skip = 0;
    // Payload bytes the payload consumer still expects after this call.
    UINT32 remaining = 0;
    // Receives the next input chunk first while remaining is not 0.
    BaseEventConsumer* payloadConsumer = nullptr;

    void Clear()
    {
        skip = 0;
        remaining = 0;
        payloadConsumer = nullptr;
    }
};
} // namespace SPL
