/*
 * Runs ThreadProc on its own thread and passes it one command at a time through a single slot
 * guarded by m_CommandLock. CallWorker fills the slot and sleeps until Reply answers or the thread
 * returns. Both sides wait on the same condition, so each wait tests its own flags to tell the
 * wake-ups apart.
 */
#include "platform/CAMThread.h"

CAMThread::~CAMThread() { Close(); }

BOOL CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists())
        return FALSE;
    {
        // Reset before the thread starts: a leftover m_bReturned would make CallWorker fail, and a
        // reset after the start could wipe out what the new thread has set.
        std::lock_guard<std::mutex> command(m_CommandLock);
        m_bRequest = false;
        m_bReplied = false;
        m_bReturned = false;
    }
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, nullptr);
    if (handle == 0)
        return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(handle);
    return TRUE;
}

void CAMThread::Close()
{
    // Close does not take m_AccessLock, so it can join while a CallWorker is still waiting. It
    // must not run on the worker, which would wait for itself.
    HANDLE thread = InterlockedExchangePointer(const_cast<void* volatile*>(&m_hThread), nullptr);
    if (thread == nullptr)
        return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

unsigned CAMThread::InitialThreadProc(void* pv)
{
    auto* self = static_cast<CAMThread*>(pv);
    const DWORD result = self->ThreadProc();
    // The object lives on until Close has seen the thread return, so this last touch is safe.
    {
        std::lock_guard<std::mutex> command(self->m_CommandLock);
        self->m_bReturned = true;
        self->m_bRequest = false;
    }
    self->m_CommandChanged.notify_all();
    return result;
}

DWORD CAMThread::CallWorker(DWORD dwParam)
{
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    CAutoLock lock(&m_AccessLock);
    // Asked again because Close may have taken the handle while this caller waited for the lock.
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    std::unique_lock<std::mutex> command(m_CommandLock);
    if (m_bReturned)
        return static_cast<DWORD>(E_FAIL);
    m_dwParam = dwParam;
    m_bRequest = true;
    m_bReplied = false;
    m_CommandChanged.notify_all();
    m_CommandChanged.wait(command, [this] { return m_bReplied || m_bReturned; });
    // Tests the reply, not the return: a worker that replies and then returns at once still has
    // its answer delivered.
    if (!m_bReplied)
        return static_cast<DWORD>(E_FAIL);
    m_bReplied = false;
    return m_dwReturnVal;
}

DWORD CAMThread::GetRequest()
{
    std::unique_lock<std::mutex> command(m_CommandLock);
    m_CommandChanged.wait(command, [this] { return m_bRequest; });
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam)
{
    std::lock_guard<std::mutex> command(m_CommandLock);
    if (!m_bRequest)
        return FALSE;
    if (pParam != nullptr)
        *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw)
{
    {
        std::lock_guard<std::mutex> command(m_CommandLock);
        m_dwReturnVal = dw;
        // Without this the next GetRequest would hand out the same command again.
        m_bRequest = false;
        m_bReplied = true;
    }
    m_CommandChanged.notify_all();
}
