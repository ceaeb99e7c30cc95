// Sample delivery through COutputQueue against a plain thread handoff, over the same allocator and stub peer.
//
// Each run moves 10^6 samples from a CMemAllocator of 1024 buffers to a downstream pin that only counts them; the
// samples go back to the allocator when the pin has seen them, so the producer waits in GetBuffer whenever 1024
// are under way. The reference is the least a handoff between two threads does: a std::mutex, a condition
// variable notified at every push, a ring allocated in advance and one consumer thread. Every heap allocation of
// the process is counted while the samples flow (after a warm-up that lets the queue's ring reach its size).
//
//   taskset -c 4,5 bench_output_queue --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//
// The figure that counts is the queue's median rate over the handoff's median rate in the same run; the two CPUs
// keep the scheduler's placement of the threads, which moves both rates severalfold, out of it.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "CountingPin.h"
#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"

namespace
{
constexpr long kSamples = 1000000;
constexpr long kWarmUp = 8192;
constexpr LONG kBuffers = 1024;

// The allocator both paths draw from, committed for the whole run.
class Pool
{
public:
    Pool()
    {
        HRESULT hr = S_OK;
        m_pAllocator = new CMemAllocator(L"bench", nullptr, &hr);
        m_pAllocator->AddRef();
        ALLOCATOR_PROPERTIES props = {kBuffers, 188, 1, 0}, actual{};
        m_pAllocator->SetProperties(&props, &actual);
        m_pAllocator->Commit();
    }
    ~Pool()
    {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
    }
    IMediaSample* Get()
    {
        IMediaSample* sample = nullptr;
        m_pAllocator->GetBuffer(&sample, nullptr, nullptr, 0);
        return sample;
    }

private:
    CMemAllocator* m_pAllocator;
};

// The reference: a mutex, a condition variable notified at every push, a ring of its full size from the start
// (the allocator never has more than kBuffers samples out), one consumer.
class Handoff
{
public:
    explicit Handoff(IMemInputPin* pPin) : m_pPin(pPin), m_Ring(2 * kBuffers), m_Consumer([this] { Consume(); }) {}
    ~Handoff()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bDone = true;
        }
        m_Changed.notify_one();
        m_Consumer.join();
    }
    void Push(IMediaSample* sample)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Ring[(m_Head + m_Count) % m_Ring.size()] = sample;
            ++m_Count;
        }
        m_Changed.notify_one();
    }
    void WaitUntilEmpty()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Drained.wait(lock, [this] { return m_Count == 0 && !m_bBusy; });
    }

private:
    void Consume()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            m_bBusy = false;
            if (m_Count == 0)
                m_Drained.notify_all();
            m_Changed.wait(lock, [this] { return m_Count != 0 || m_bDone; });
            if (m_Count == 0)
                return;
            IMediaSample* sample = m_Ring[m_Head];
            m_Head = (m_Head + 1) % m_Ring.size();
            --m_Count;
            m_bBusy = true;
            lock.unlock();
            m_pPin->Receive(sample);
            sample->Release();
            lock.lock();
        }
    }

    IMemInputPin* m_pPin;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::condition_variable m_Drained;
    std::vector<IMediaSample*> m_Ring;
    size_t m_Head = 0;
    size_t m_Count = 0;
    bool m_bDone = false;
    bool m_bBusy = false;
    std::thread m_Consumer;
};

// Warms the path up, then times kSamples through it. send(sample) hands one on; drain() returns once the peer
// has seen everything sent.
template <class Send, class Drain>
void Run(benchmark::State& state, Pool& pool, bench::CountingPin& pin, Send send, Drain drain, long llBefore = 0)
{
    for (long i = 0; i < kWarmUp; ++i)
        send(pool.Get());
    drain();
    long long allocations = 0;
    for (auto _ : state)
    {
        const long long before = bench::Allocations();
        for (long i = 0; i < kSamples; ++i)
            send(pool.Get());
        drain();
        allocations = bench::Allocations() - before;
    }
    state.SetItemsProcessed(kSamples);
    state.counters["allocs_per_sample"] = static_cast<double>(allocations) / static_cast<double>(kSamples);
    if (pin.m_llReceived.load() != llBefore + kWarmUp + kSamples)
        state.SkipWithError("samples were lost");
}

void BM_OutputQueue(benchmark::State& state)
{
    Pool pool;
    bench::CountingPin pin;
    HRESULT hr = S_OK;
    COutputQueue queue(&pin, &hr);
    // The most the rings hold in a run: every buffer but the one being delivered, one more that came back, and end
    // of stream, all of it in the overflow ring at worst. Filled once here behind the shut gate (the ends of stream
    // go to the overflow ring whatever the fast ring holds), so that they have their size before anything is
    // counted.
    pin.SetGate(false);
    for (LONG i = 0; i < kBuffers; ++i)
        queue.Receive(pool.Get());
    constexpr long long kEnds = kBuffers + 2;
    for (long long i = 0; i < kEnds; ++i)
        queue.EOS();
    pin.SetGate(true);
    long long endOfStream = kEnds;
    pin.WaitForEndOfStream(endOfStream);
    Run(
        state, pool, pin, [&](IMediaSample* sample) { queue.Receive(sample); },
        [&] {
            queue.EOS();
            pin.WaitForEndOfStream(++endOfStream);
        },
        kBuffers);
}

void BM_PlainHandoff(benchmark::State& state)
{
    Pool pool;
    bench::CountingPin pin;
    Handoff handoff(&pin);
    Run(
        state, pool, pin, [&](IMediaSample* sample) { handoff.Push(sample); }, [&] { handoff.WaitUntilEmpty(); });
}
} // namespace

BENCHMARK(BM_OutputQueue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHandoff)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
