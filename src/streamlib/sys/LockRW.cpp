/*
 * Builds a readers-writer lock from a mutex and a manual-reset event. A writer holds the mutex for
 * its whole write; readers hold it just long enough to change the count, and the event is set
 * while that count is 0.
 */
#include "streamlib/sys/LockRW.h"

namespace SPL_SYS
{
LockRW::LockRW() : m_hMutex(CreateMutexW(nullptr, FALSE, nullptr)), m_evNoReaders(TRUE, TRUE) {}

LockRW::~LockRW()
{
    if (m_hMutex != nullptr)
        CloseHandle(m_hMutex);
}

void LockRW::LockWrite()
{
    // The mutex is taken only together with the no-readers event, both at once.
    const HANDLE both[2] = {m_hMutex, m_evNoReaders.GetHandle()};
    WaitForMultipleObjects(2, both, TRUE, INFINITE);
}

void LockRW::UnlockWrite() { ReleaseMutex(m_hMutex); }

void LockRW::LockRead()
{
    WaitForSingleObject(m_hMutex, INFINITE);
    // The first reader clears the event, which holds writers off after the mutex is free again.
    if (m_dwReaders++ == 0)
        m_evNoReaders.Reset();
    ReleaseMutex(m_hMutex);
}

void LockRW::UnlockRead()
{
    WaitForSingleObject(m_hMutex, INFINITE);
    // The test for 0 keeps an unmatched unlock from wrapping the count.
    if (m_dwReaders != 0 && --m_dwReaders == 0)
        m_evNoReaders.Set();
    ReleaseMutex(m_hMutex);
}
} // namespace SPL_SYS
