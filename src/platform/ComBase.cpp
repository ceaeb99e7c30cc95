#include "platform/ComBase.h"

#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<int> g_iFailAfter{-1};

// True when this allocation is to fail: the countdown has reached 0 and stays there.
bool ShouldFail()
{
    int current = g_iFailAfter.load(std::memory_order_relaxed);
    while (current > 0)
    {
        if (g_iFailAfter.compare_exchange_weak(current, current - 1, std::memory_order_relaxed))
            return false;
    }
    return current == 0;
}
} // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    if (ShouldFail())
        return nullptr;
    return std::malloc(cb == 0 ? 1 : cb);
}

void CoTaskMemFree(LPVOID pv)
{
    std::free(pv);
}

namespace kolbrin
{
void SetCoTaskMemFailAfter(int count)
{
    g_iFailAfter.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}
} // namespace kolbrin
