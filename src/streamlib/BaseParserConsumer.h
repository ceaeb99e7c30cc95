#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"

namespace SPL
{
// Turns one syntax unit into an event by trying its header records in a fixed order.
class BaseParserConsumer
{
public:
    virtual ~BaseParserConsumer() = default;
    // The event for the unit at data (size bytes to the end of the chunk), or null when no header reads.
    virtual BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) = 0;
    // Clears the incomplete flag; header records are kept.
    virtual void Reset() { m_bIncomplete = 0; }
    virtual void Flush() {}
    // The last unit was cut off by the end of the data: the processors present it again with more data.
    virtual bool IsIncomplete() const { return m_bIncomplete != 0; }

protected:
    BYTE m_bIncomplete = 0;
};
} // namespace SPL
