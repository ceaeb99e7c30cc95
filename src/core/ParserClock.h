// The clock through which the initial parse waits for a source that is still being written: its sleeps and its
// millisecond ticks. The system's by default; a test gives one whose sleeps only move its ticks on.
#pragma once

#include "platform/Sync.h"
#include "platform/Types.h"

namespace DMX
{
class ParserClock
{
public:
    virtual ~ParserClock() = default;
    virtual void Sleep(DWORD dwMilliseconds) { ::Sleep(dwMilliseconds); }
    virtual DWORD GetTickCount() { return ::GetTickCount(); }

    // The system's clock, shared by every parser that is given no other.
    static ParserClock& System()
    {
        static ParserClock clock;
        return clock;
    }
};
} // namespace DMX
