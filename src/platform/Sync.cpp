#include "platform/Sync.h"
#include "platform/Immortal.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <span>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// One guard and one condition for every waitable object: state changes are rare next to the work the waiting
// threads do, and a shared guard is what makes a wait for several objects atomic.
// Never destroyed: a returning thread still signals through them after its joiner has gone on, also while the
// process ends.
std::mutex& Guard()
{
    struct GuardTag;
    return kolbrin::Immortal<std::mutex, GuardTag>();
}

std::condition_variable& Changed()
{
    struct ChangedTag;
    return kolbrin::Immortal<std::condition_variable, ChangedTag>();
}

struct WaitObject
{
    std::atomic<int> references{1};
    virtual ~WaitObject() = default;
    // Both are called with the guard held.
    virtual bool IsSignaledFor(DWORD thread) const = 0;
    virtual void Acquire(DWORD thread) = 0;
};

struct EventObject final : WaitObject
{
    bool manualReset;
    bool signaled;
    EventObject(bool manual, bool initial) : manualReset(manual), signaled(initial) {}
    bool IsSignaledFor(DWORD) const override { return signaled; }
    void Acquire(DWORD) override
    {
        if (!manualReset)
            signaled = false;
    }
};

struct MutexObject final : WaitObject
{
    DWORD owner = 0;
    unsigned count = 0;
    bool IsSignaledFor(DWORD thread) const override { return count == 0 || owner == thread; }
    void Acquire(DWORD thread) override
    {
        owner = thread;
        ++count;
    }
};

// The thread is joinable, so that the last of its code has run when a join returns: a module's threads run the
// module's code until they have returned, and a module unloaded before that leaves them running in unmapped
// memory. Closing the handle of a thread that has returned joins it; a thread whose handle was closed before it
// returned detaches itself.
struct ThreadObject final : WaitObject
{
    pthread_t id{};
    bool finished = false;
    bool handleClosed = false; // under the guard
    bool reaped = false;       // joined or detached; under the guard
    DWORD exitCode = STILL_ACTIVE;
    ThreadStartRoutine start = nullptr;
    void* argument = nullptr;
    bool IsSignaledFor(DWORD) const override { return finished; }
    void Acquire(DWORD) override {}
};

constinit std::atomic<LONG> g_cLiveThreads{0};

WaitObject* AsObject(HANDLE h) { return static_cast<WaitObject*>(h); }

void Release(WaitObject* object)
{
    if (object != nullptr && object->references.fetch_sub(1) == 1)
        delete object;
}

DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    // At most MAXIMUM_WAIT_OBJECTS, as on Windows: the objects fit on the stack, and a wait (one per lock taken on
    // some paths that run per sample) allocates nothing.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
        return WAIT_FAILED;
    std::array<WaitObject*, MAXIMUM_WAIT_OBJECTS> all{};
    const std::span<WaitObject*> objects(all.data(), count);
    for (DWORD i = 0; i < count; ++i)
    {
        objects[i] = AsObject(handles[i]);
        if (objects[i] == nullptr)
            return WAIT_FAILED;
    }
    const DWORD self = GetCurrentThreadId();
    // Takes what the wait asks for when it is there; answers the wait result, or WAIT_TIMEOUT when not yet.
    auto tryAcquire = [&]() -> DWORD {
        if (waitAll)
        {
            for (WaitObject* o : objects)
                if (!o->IsSignaledFor(self))
                    return WAIT_TIMEOUT;
            for (WaitObject* o : objects)
                o->Acquire(self);
            return WAIT_OBJECT_0;
        }
        for (DWORD i = 0; i < count; ++i)
        {
            if (objects[i]->IsSignaledFor(self))
            {
                objects[i]->Acquire(self);
                return WAIT_OBJECT_0 + i;
            }
        }
        return WAIT_TIMEOUT;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(Guard());
    for (;;)
    {
        const DWORD result = tryAcquire();
        if (result != WAIT_TIMEOUT)
            return result;
        if (milliseconds == INFINITE)
            Changed().wait(lock);
        else if (Changed().wait_until(lock, deadline) == std::cv_status::timeout)
            return tryAcquire();
    }
}

void* ThreadEntry(void* raw)
{
    auto* object = static_cast<ThreadObject*>(raw);
    const unsigned code = object->start(object->argument);
    g_cLiveThreads.fetch_sub(1, std::memory_order_release);
    bool detach = false;
    {
        std::lock_guard<std::mutex> lock(Guard());
        object->exitCode = code;
        object->finished = true;
        detach = object->handleClosed && !object->reaped;
        object->reaped = object->reaped || detach;
    }
    Changed().notify_all();
    if (detach)
        pthread_detach(pthread_self());
    Release(object); // the thread's own reference
    return nullptr;
}
} // namespace

void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock() ? TRUE : FALSE; }

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const wchar_t*)
{
    return new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event)
{
    auto* e = dynamic_cast<EventObject*>(AsObject(event));
    if (e == nullptr)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(Guard());
        e->signaled = true;
    }
    Changed().notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto* e = dynamic_cast<EventObject*>(AsObject(event));
    if (e == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(Guard());
    e->signaled = false;
    return TRUE;
}

HANDLE CreateMutexW(void*, BOOL initialOwner, const wchar_t*)
{
    auto* m = new (std::nothrow) MutexObject();
    if (m != nullptr && initialOwner)
    {
        std::lock_guard<std::mutex> lock(Guard());
        m->Acquire(GetCurrentThreadId());
    }
    return m;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto* m = dynamic_cast<MutexObject*>(AsObject(mutex));
    if (m == nullptr)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(Guard());
        if (m->count == 0 || m->owner != GetCurrentThreadId())
            return FALSE;
        if (--m->count == 0)
            m->owner = 0;
    }
    Changed().notify_all();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return Wait(1, &handle, true, milliseconds); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return Wait(count, handles, waitAll != FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr)
        return FALSE;
    if (auto* thread = dynamic_cast<ThreadObject*>(AsObject(handle)))
    {
        bool join = false;
        {
            std::lock_guard<std::mutex> lock(Guard());
            join = thread->finished && !thread->reaped;
            thread->reaped = thread->reaped || join;
            thread->handleClosed = true;
        }
        if (join)
            pthread_join(thread->id, nullptr);
    }
    Release(AsObject(handle));
    return TRUE;
}

std::uintptr_t _beginthreadex(void*, unsigned stackSize, ThreadStartRoutine start, void* argument, unsigned,
                              unsigned* threadId)
{
    if (start == nullptr)
        return 0;
    auto* object = new (std::nothrow) ThreadObject();
    if (object == nullptr)
        return 0;
    object->start = start;
    object->argument = argument;
    object->references = 2; // the caller's handle and the thread itself
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, stackSize);
    g_cLiveThreads.fetch_add(1, std::memory_order_relaxed);
    const int rc = pthread_create(&object->id, &attr, &ThreadEntry, object);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        g_cLiveThreads.fetch_sub(1, std::memory_order_relaxed);
        delete object;
        return 0;
    }
    if (threadId != nullptr)
        *threadId = 0;
    return reinterpret_cast<std::uintptr_t>(static_cast<WaitObject*>(object));
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto* t = dynamic_cast<ThreadObject*>(AsObject(thread));
    if (t == nullptr || exitCode == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(Guard());
    *exitCode = t->exitCode;
    return TRUE;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

ULONGLONG GetTickCount64()
{
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

DWORD GetCurrentThreadId()
{
    thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
    return id;
}

void* InterlockedExchangePointer(void* volatile* target, void* value)
{
    return __atomic_exchange_n(const_cast<void**>(target), value, __ATOMIC_SEQ_CST);
}

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

namespace kolbrin
{
LONG LiveThreadCount() { return g_cLiveThreads.load(std::memory_order_acquire); }
} // namespace kolbrin
