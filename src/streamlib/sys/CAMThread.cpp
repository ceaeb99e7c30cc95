#include "streamlib/sys/CAMThread.h"

namespace SPL_SYS
{
CAMThread::CAMThread() : m_evManual(TRUE, FALSE), m_evAuto(FALSE, FALSE) {}

CAMThread::~CAMThread() { Join(); }

bool CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (m_hThread != nullptr)
        return false;
    m_evManual.Reset();
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, nullptr);
    if (handle == 0)
        return false;
    m_hThread = reinterpret_cast<HANDLE>(handle);
    return true;
}

void CAMThread::Join()
{
    HANDLE thread = InterlockedExchangePointer(const_cast<void* volatile*>(&m_hThread), nullptr);
    if (thread != nullptr)
    {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

unsigned CAMThread::InitialThreadProc(void* self) { return static_cast<CAMThread*>(self)->ThreadProc(); }
} // namespace SPL_SYS
