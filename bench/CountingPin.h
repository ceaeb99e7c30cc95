// A downstream pin for benchmarks that counts what it receives and end of stream. While its gate is shut, Receive
// waits. It lives as long as the benchmark: its references are not counted.
#pragma once

#include <atomic>

#include "support/StubInputPin.h"

namespace bench
{
class CountingPin final : public kolbrin_test::StubInputPin
{
public:
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Receive(IMediaSample*) override
    {
        m_bGateOpen.wait(false, std::memory_order_acquire);
        m_llReceived.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        m_llEndOfStream.fetch_add(1, std::memory_order_release);
        m_llEndOfStream.notify_all();
        return S_OK;
    }
    // Waits until end of stream has come n times in all.
    void WaitForEndOfStream(long long n)
    {
        for (long long seen = m_llEndOfStream.load(std::memory_order_acquire); seen < n;
             seen = m_llEndOfStream.load(std::memory_order_acquire))
            m_llEndOfStream.wait(seen, std::memory_order_acquire);
    }
    void SetGate(bool open)
    {
        m_bGateOpen.store(open, std::memory_order_release);
        m_bGateOpen.notify_all();
    }

    std::atomic<long long> m_llReceived{0};

private:
    std::atomic<bool> m_bGateOpen{true};
    std::atomic<long long> m_llEndOfStream{0};
};
} // namespace bench
