// A counting semaphore on a mutex and condition variable of its own, so that its waiters wake only for its own
// releases (the handles of Sync.h share one process-wide guard, and every change there wakes every waiter).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Types.h"

namespace kolbrin
{
class Semaphore
{
public:
    explicit Semaphore(LONG lInitial = 0) : m_lCount(lInitial) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count tokens and wakes as many waiters.
    void Release(LONG lCount)
    {
        if (lCount <= 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_lCount += lCount;
        }
        if (lCount == 1)
            m_Changed.notify_one();
        else
            m_Changed.notify_all();
    }

    // Takes one token, waiting for it.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_lCount > 0; });
        --m_lCount;
    }

    // Takes one token if one comes within the time-out; false when none did.
    bool Wait(DWORD dwMilliseconds)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_Changed.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), [this] { return m_lCount > 0; }))
            return false;
        --m_lCount;
        return true;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    LONG m_lCount;
};
} // namespace kolbrin
