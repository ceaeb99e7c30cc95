// Polling for what another thread brings about, for the tests of threads, queues and graphs.
#pragma once

#include <chrono>
#include <thread>

namespace kolbrin_test
{
// Polls until the condition holds; false when it did not within the bound (generous: a loaded machine may leave a
// thread unscheduled for a long while, and the bound only ends a test that would otherwise hang).
template <class Condition>
bool Eventually(Condition condition, std::chrono::steady_clock::duration bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace kolbrin_test
