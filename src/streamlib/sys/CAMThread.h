#pragma once

#include "platform/CAMThread.h"
#include "streamlib/sys/CCritSec.h"
#include "streamlib/sys/CEvent.h"

namespace SPL_SYS
{
// Worker-thread base: the platform's thread (start, join, access and worker locks) with two events that belong to
// the derived class, which gives them their meaning. A derived class tells its thread to stop and calls Join in
// its own destructor, so that the thread has returned before the derived members go; the wait in the base
// destructor is only the last resort.
class CAMThread : public ::CAMThread
{
public:
    CAMThread();

    // Starts the thread with the manual event cleared; false when one already exists or the start failed.
    bool Create();

protected:
    // Takes the thread handle (exchanged with null), waits for the thread to return and closes the handle.
    void Join() { Close(); }

    CEvent m_evManual;
    CEvent m_evAuto;
};
} // namespace SPL_SYS
