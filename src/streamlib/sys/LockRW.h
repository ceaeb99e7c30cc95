#pragma once

#include "platform/Sync.h"
#include "streamlib/sys/CEvent.h"

namespace SPL_SYS
{
// Many readers or one writer, without writer preference: a writer waits until no reader is counted, and new
// readers keep entering meanwhile. The write lock is recursive for its owner; a reader must not ask for it.
class LockRW
{
public:
    LockRW();
    virtual ~LockRW();
    LockRW(const LockRW&) = delete;
    LockRW& operator=(const LockRW&) = delete;

    virtual void LockWrite();
    virtual void LockRead();
    virtual void UnlockWrite();
    virtual void UnlockRead();

private:
    HANDLE m_hMutex;
    CEvent m_evNoReaders;
    UINT32 m_dwReaders = 0;
};

class LockRead
{
public:
    explicit LockRead(LockRW* lock) : m_pLock(lock)
    {
        if (m_pLock != nullptr)
            m_pLock->LockRead();
    }
    virtual ~LockRead()
    {
        if (m_pLock != nullptr)
            m_pLock->UnlockRead();
    }
    LockRead(const LockRead&) = delete;
    LockRead& operator=(const LockRead&) = delete;

private:
    LockRW* m_pLock;
};

class LockWrite
{
public:
    explicit LockWrite(LockRW* lock) : m_pLock(lock)
    {
        if (m_pLock != nullptr)
            m_pLock->LockWrite();
    }
    virtual ~LockWrite()
    {
        if (m_pLock != nullptr)
            m_pLock->UnlockWrite();
    }
    LockWrite(const LockWrite&) = delete;
    LockWrite& operator=(const LockWrite&) = delete;

private:
    LockRW* m_pLock;
};
} // namespace SPL_SYS
