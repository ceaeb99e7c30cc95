// Win32-style synchronisation: critical sections, events, mutexes, waits (one object, or all or any of several)
// and threads with join. Every waitable object shares one process-wide guard, so that a wait for all of several
// objects takes them all at once or none of them.
#pragma once

#include <mutex>

#include "platform/Types.h"

using HANDLE = void*;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;

// Recursive for its owning thread, as on Windows.
struct CRITICAL_SECTION
{
    std::recursive_mutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);

// Security attributes and names are not supported: pass null.
HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(void* attributes, BOOL initialOwner, const wchar_t* name);
BOOL ReleaseMutex(HANDLE mutex);

// An event is signalled while set (an automatic-reset event is cleared by the wait it satisfies); a mutex while
// free or owned by the waiting thread (the wait takes it, recursively); a thread once it has returned.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// The most handles one wait takes, as on Windows; more fail with WAIT_FAILED.
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE handle);

using ThreadStartRoutine = unsigned (*)(void*);
// Starts a thread running start(argument) at once with the default stack; answers its handle (0 on failure).
// The handle is signalled when the thread has returned; CloseHandle releases it (the thread runs on).
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start, void* argument,
                              unsigned initFlag, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD GetCurrentThreadId();

void* InterlockedExchangePointer(void* volatile* target, void* value);
LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);

namespace kolbrin
{
// Threads started by _beginthreadex that have not yet returned; a thread no longer counts by the time a wait on
// its handle ends. Tests check that every thread a piece of work started has ended.
LONG LiveThreadCount();
} // namespace kolbrin
