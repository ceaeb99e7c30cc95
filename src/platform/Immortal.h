// An object built on first use and never destroyed, for state that threads may still touch while the process
// ends. It lives in static storage rather than on the heap, so that a module unloaded with it leaves no block
// behind (a leak checker would report a heap block whose only pointer went with the module).
#pragma once

#include <new>

namespace kolbrin
{
// Tag tells apart objects of one type: each tag is its own object.
template <class T, class Tag> T& Immortal()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T();
    return *object;
}
} // namespace kolbrin
