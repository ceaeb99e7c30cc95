// A token of the calling thread: a value no other running thread answers, for lock-free code that keeps a
// structure as one thread's own and needs to know whether the caller is that thread. A thread that has ended may
// leave its token to a new one, which then takes over what the ended thread held, as its sole user.
#pragma once

#include <pthread.h>

namespace kolbrin
{
inline const void* CurrentThreadToken()
{
    // The thread's own control block: one register read, where a thread-local variable of a loaded module costs a
    // call into the dynamic linker (and pthread_self a call through the procedure table).
#if defined(__x86_64__) || defined(__aarch64__)
    return __builtin_thread_pointer();
#else
    return reinterpret_cast<const void*>(pthread_self());
#endif
}
} // namespace kolbrin
