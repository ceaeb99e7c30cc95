#pragma once

#include "platform/Sync.h"

namespace SPL_SYS
{
// An unnamed event; its handle is open to callers that wait on it.
class CEvent
{
public:
    CEvent(BYTE manualReset, BYTE initialState) : m_hEvent(CreateEventW(nullptr, manualReset, initialState, nullptr))
    {
    }
    virtual ~CEvent()
    {
        if (m_hEvent != nullptr)
            CloseHandle(m_hEvent);
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    bool Wait(DWORD milliseconds = INFINITE) { return WaitForSingleObject(m_hEvent, milliseconds) == WAIT_OBJECT_0; }
    HANDLE GetHandle() const { return m_hEvent; }

private:
    HANDLE m_hEvent;
};
} // namespace SPL_SYS
