/*
 * Starts the worker thread under the access lock, so that two callers cannot both find none
 * running.
 */
#include "streamlib/sys/CAMThread.h"

namespace SPL_SYS
{
CAMThread::CAMThread() : m_evManual(TRUE, FALSE), m_evAuto(FALSE, FALSE) {}

bool CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists())
        return false;
    // Cleared before the start, so the new thread does not meet a signal from an earlier run.
    m_evManual.Reset();
    return ::CAMThread::Create() != FALSE;
}
} // namespace SPL_SYS
