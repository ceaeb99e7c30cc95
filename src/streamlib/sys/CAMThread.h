#pragma once

#include "streamlib/sys/CCritSec.h"
#include "streamlib/sys/CEvent.h"

namespace SPL_SYS
{
// Worker-thread base. The two events and the worker lock belong to the derived class, which gives them their
// meaning. A derived class tells its thread to stop and calls Join in its own destructor, so that the thread has
// returned before the derived members go; the wait in this destructor is only the last resort.
class CAMThread
{
public:
    CAMThread();
    virtual DWORD ThreadProc() = 0;
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the thread; false when one already exists or the start failed.
    bool Create();
    bool ThreadExists() const { return m_hThread != nullptr; }

protected:
    // Takes the thread handle (exchanged with null), waits for the thread to return and closes the handle.
    void Join();

    CEvent m_evManual;
    CEvent m_evAuto;
    HANDLE volatile m_hThread = nullptr;
    CCritSec m_AccessLock;
    CCritSec m_WorkerLock;

private:
    static unsigned InitialThreadProc(void* self);
};
} // namespace SPL_SYS
