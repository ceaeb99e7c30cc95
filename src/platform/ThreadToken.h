// A token of the calling thread: an address no other running thread answers, for lock-free code that keeps a
// structure as one thread's own and needs to know whether the caller is that thread. A thread that has ended may
// leave its token to a new one, which then takes over what the ended thread held, as its sole user.
#pragma once

namespace kolbrin
{
inline const void* CurrentThreadToken()
{
    static thread_local const char token = 0;
    return &token;
}
} // namespace kolbrin
