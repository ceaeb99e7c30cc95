#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"
#include "support/Eventually.h"
#include "support/LiveCounts.h"
#include "support/RecordingInputPin.h"

namespace
{
using namespace std::chrono_literals;
using Kind = kolbrin_test::RecordingInputPin::Kind;
using kolbrin_test::Eventually;
using kolbrin_test::RecordingInputPin;

constexpr auto kLong = std::chrono::seconds(10);

// Samples numbered by their start time, from an allocator the fixture owns.
class OutputQueueTest : public kolbrin_test::LiveCountsTest
{
protected:
    void Open(LONG count)
    {
        HRESULT hr = S_OK;
        m_pAllocator = new CMemAllocator(L"queue test", nullptr, &hr);
        m_pAllocator->AddRef();
        ALLOCATOR_PROPERTIES props = {count, 16, 1, 0}, actual{};
        ASSERT_EQ(m_pAllocator->SetProperties(&props, &actual), S_OK);
        ASSERT_EQ(m_pAllocator->Commit(), S_OK);
        m_lCount = count;
    }
    void TearDown() override
    {
        if (m_pAllocator != nullptr)
        {
            EXPECT_EQ(FreeCount(), m_lCount) << "a sample was not released";
            m_pAllocator->Decommit();
            m_pAllocator->Release();
        }
        EXPECT_EQ(m_Peer.RefCount(), 1u) << "the queue kept a reference on its peer";
        LiveCountsTest::TearDown();
    }

    IMediaSample* Sample(REFERENCE_TIME n)
    {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(m_pAllocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        REFERENCE_TIME start = n, stop = n + 1;
        sample->SetTime(&start, &stop);
        return sample;
    }
    LONG FreeCount()
    {
        LONG free = -1;
        m_pAllocator->GetFreeCount(&free);
        return free;
    }
    std::unique_ptr<COutputQueue> NewQueue(LONG listSize = 512)
    {
        HRESULT hr = S_OK;
        auto queue = std::make_unique<COutputQueue>(&m_Peer, &hr, FALSE, TRUE, 1, FALSE, listSize);
        EXPECT_EQ(hr, S_OK);
        return queue;
    }
    // The start times of the samples recorded, -1 for a segment, -2 for end of stream, -3 and -4 for the flushes.
    std::vector<REFERENCE_TIME> Order()
    {
        std::vector<REFERENCE_TIME> order;
        for (const RecordingInputPin::Event& e : m_Peer.Events())
        {
            switch (e.kind)
            {
            case Kind::Sample:
                order.push_back(e.tStart);
                break;
            case Kind::NewSegment:
                order.push_back(-1);
                break;
            case Kind::EndOfStream:
                order.push_back(-2);
                break;
            case Kind::BeginFlush:
                order.push_back(-3);
                break;
            case Kind::EndFlush:
                order.push_back(-4);
                break;
            }
        }
        return order;
    }

    RecordingInputPin m_Peer;
    CMemAllocator* m_pAllocator = nullptr;
    LONG m_lCount = 0;
};

TEST_F(OutputQueueTest, DeliversSamplesSegmentsAndEndOfStreamInOrder)
{
    Open(8);
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        EXPECT_EQ(queue->Receive(Sample(1)), S_OK);
        queue->NewSegment(100, 200, 2.0);
        EXPECT_EQ(queue->Receive(Sample(2)), S_OK);
        EXPECT_EQ(queue->Receive(Sample(3)), S_OK);
        queue->SendAnyway();
        queue->EOS();
        ASSERT_TRUE(m_Peer.WaitForEvents(5));
    }
    EXPECT_EQ(Order(), (std::vector<REFERENCE_TIME>{1, -1, 2, 3, -2}));
    const RecordingInputPin::Event segment = m_Peer.Events()[1];
    EXPECT_EQ(segment.tStart, 100);
    EXPECT_EQ(segment.tStop, 200);
    EXPECT_EQ(segment.dRate, 2.0);
}

TEST_F(OutputQueueTest, OnlyItsOneModeIsBuiltAndAFailedQueueReleasesWhatItGets)
{
    Open(2);
    struct Case
    {
        const char* name;
        BOOL bAuto;
        BOOL bQueue;
        LONG lBatchSize;
        BOOL bBatchExact;
        LONG lListSize;
        DWORD dwPriority;
        bool bFlushingOpt;
    };
    const Case cases[] = {
        {"automatic", TRUE, TRUE, 1, FALSE, 512, THREAD_PRIORITY_NORMAL, false},
        {"not queued", FALSE, FALSE, 1, FALSE, 512, THREAD_PRIORITY_NORMAL, false},
        {"batches of 2", FALSE, TRUE, 2, FALSE, 512, THREAD_PRIORITY_NORMAL, false},
        {"exact batches", FALSE, TRUE, 1, TRUE, 512, THREAD_PRIORITY_NORMAL, false},
        {"list size 0", FALSE, TRUE, 1, FALSE, 0, THREAD_PRIORITY_NORMAL, false},
        {"another priority", FALSE, TRUE, 1, FALSE, 512, 2, false},
        {"flushing optimisation", FALSE, TRUE, 1, FALSE, 512, THREAD_PRIORITY_NORMAL, true},
    };
    for (const Case& c : cases)
    {
        HRESULT hr = S_OK;
        COutputQueue queue(&m_Peer, &hr, c.bAuto, c.bQueue, c.lBatchSize, c.bBatchExact, c.lListSize, c.dwPriority,
                           c.bFlushingOpt);
        EXPECT_EQ(hr, E_INVALIDARG) << c.name;
        EXPECT_EQ(queue.Receive(Sample(1)), E_UNEXPECTED) << c.name;
        queue.EOS();
        queue.BeginFlush();
        queue.EndFlush();
        EXPECT_EQ(FreeCount(), 2) << c.name;
    }
    HRESULT hr = S_OK;
    COutputQueue noPin(nullptr, &hr);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_TRUE(m_Peer.Events().empty());
}

// After a refusal samples are released undelivered until the next flush ends; segments and end of stream go on.
TEST_F(OutputQueueTest, AfterARefusedSampleOnlySegmentsAndEndOfStreamGoUntilEndFlush)
{
    Open(8);
    m_Peer.RefuseAt(2, E_FAIL);
    std::unique_ptr<COutputQueue> queue = NewQueue();
    EXPECT_EQ(queue->Receive(Sample(1)), S_OK);
    EXPECT_EQ(queue->Receive(Sample(2)), S_OK);
    ASSERT_TRUE(m_Peer.WaitForEvents(2));
    // Once the thread has taken the refusal in, later samples do not even enter the queue; before that they
    // enter and are dropped. Either way none is delivered.
    ASSERT_TRUE(Eventually([&] { return queue->Receive(Sample(3)) == E_FAIL; }, kLong));
    queue->NewSegment(0, 10, 1.0);
    EXPECT_EQ(queue->Receive(Sample(4)), E_FAIL);
    queue->EOS();
    ASSERT_TRUE(m_Peer.WaitForEvents(4));
    queue->BeginFlush();
    queue->EndFlush();
    EXPECT_EQ(queue->Receive(Sample(5)), S_OK);
    queue.reset();
    EXPECT_EQ(Order(), (std::vector<REFERENCE_TIME>{1, 2, -1, -2, -3, -4, 5}));
    EXPECT_EQ(m_Peer.Events()[1].hrAnswered, E_FAIL);
}

// Samples queued while the thread is held downstream go out together once it is let go; a refusal among them
// still leaves every later one undelivered (and released).
TEST_F(OutputQueueTest, ARefusalAmongSamplesQueuedBehindABlockedDelivery)
{
    Open(12);
    m_Peer.RefuseAt(3, E_FAIL);
    m_Peer.BlockInReceive(true);
    std::unique_ptr<COutputQueue> queue = NewQueue();
    EXPECT_EQ(queue->Receive(Sample(1)), S_OK);
    ASSERT_TRUE(m_Peer.WaitInReceive());
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(queue->Receive(Sample(i)), S_OK);
    m_Peer.BlockInReceive(false);
    queue->EOS();
    queue.reset();
    EXPECT_EQ(Order(), (std::vector<REFERENCE_TIME>{1, 2, 3, -2}));
    EXPECT_EQ(m_Peer.Events()[2].hrAnswered, E_FAIL);
}

// Downstream holds the thread inside Receive until its BeginFlush. The flush releases what waits in the queue,
// refuses what comes meanwhile, and EndFlush reaches downstream only after the held delivery has come back.
TEST_F(OutputQueueTest, AFlushWhileDownstreamBlocksInReceive)
{
    Open(8);
    m_Peer.BlockInReceive(true);
    std::unique_ptr<COutputQueue> queue = NewQueue();
    EXPECT_EQ(queue->Receive(Sample(1)), S_OK);
    ASSERT_TRUE(m_Peer.WaitInReceive());
    EXPECT_EQ(queue->Receive(Sample(2)), S_OK);
    EXPECT_EQ(queue->Receive(Sample(3)), S_OK);
    queue->EOS();
    EXPECT_EQ(FreeCount(), 5);

    auto flusher = std::async(std::launch::async, [&queue] {
        queue->BeginFlush();
        queue->EndFlush();
    });
    ASSERT_EQ(flusher.wait_for(kLong), std::future_status::ready) << "the flush hung";
    flusher.get();
    EXPECT_EQ(FreeCount(), 8); // queued samples released, the held one back too
    m_Peer.BlockInReceive(false);
    EXPECT_EQ(queue->Receive(Sample(4)), S_OK);
    queue.reset();

    // 2, 3 and the end of stream never went; 1 came back refused before EndFlush.
    EXPECT_EQ(Order(), (std::vector<REFERENCE_TIME>{-3, 1, -4, 4}));
    EXPECT_EQ(m_Peer.Events()[1].hrAnswered, S_FALSE);
}

TEST_F(OutputQueueTest, WhatArrivesWhileFlushingIsReleasedAtOnce)
{
    Open(4);
    std::unique_ptr<COutputQueue> queue = NewQueue();
    queue->BeginFlush();
    EXPECT_EQ(queue->Receive(Sample(1)), S_FALSE);
    queue->NewSegment(0, 1, 1.0);
    queue->EOS();
    EXPECT_EQ(FreeCount(), 4);
    queue->EndFlush();
    EXPECT_EQ(queue->Receive(Sample(2)), S_OK);
    queue.reset();
    EXPECT_EQ(Order(), (std::vector<REFERENCE_TIME>{-3, -4, 2}));
}

// Receive never waits: with the thread held downstream the ring grows well past its list size, and everything
// still goes out in order.
TEST_F(OutputQueueTest, TheRingGrowsInsteadOfBlockingAndKeepsTheOrder)
{
    constexpr int kSamples = 2000;
    Open(kSamples + 1);
    m_Peer.BlockInReceive(true);
    std::unique_ptr<COutputQueue> queue = NewQueue(4);
    EXPECT_EQ(queue->Receive(Sample(0)), S_OK);
    ASSERT_TRUE(m_Peer.WaitInReceive());
    for (int i = 1; i <= kSamples; ++i)
    {
        ASSERT_EQ(queue->Receive(Sample(i)), S_OK);
        if (i % 100 == 0) // twenty segments: their own ring grows too
            queue->NewSegment(0, 1, 1.0);
    }
    queue->EOS();
    // Let the thread go without a flush: the destructor then delivers all that is queued and joins.
    m_Peer.BlockInReceive(false);
    queue.reset();
    std::vector<REFERENCE_TIME> expected;
    for (int i = 0; i <= kSamples; ++i)
    {
        expected.push_back(i);
        if (i != 0 && i % 100 == 0)
            expected.push_back(-1);
    }
    expected.push_back(-2);
    EXPECT_EQ(Order(), expected);
}

TEST_F(OutputQueueTest, DestructionDeliversWhatIsQueuedThenJoins)
{
    Open(64);
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(queue->Receive(Sample(i)), S_OK);
        queue->EOS();
    } // no wait: the destructor itself must deliver
    std::vector<REFERENCE_TIME> expected;
    for (int i = 0; i < 64; ++i)
        expected.push_back(i);
    expected.push_back(-2);
    EXPECT_EQ(Order(), expected);
}
// A producer at different paces against the thread: back to back, about as slow as the thread's watch before it
// sleeps (so that it goes to sleep just as samples come), and slower (it sleeps between most samples). A wake-up
// lost between the thread's last look and its sleep leaves a sample in the queue and the end of stream undelivered.
// Segments come from a second thread meanwhile, so that items also go in under the lock while samples go past it.
struct PaceCase
{
    const char* name;
    int samples;
    std::chrono::nanoseconds busy;   // a busy wait after every sample
    std::chrono::microseconds pause; // after every 16th sample
};

class OutputQueuePaceTest : public OutputQueueTest, public ::testing::WithParamInterface<PaceCase>
{
};

TEST_P(OutputQueuePaceTest, SamplesAllArriveInOrderWithSegmentsFromAnotherThread)
{
    const PaceCase& c = GetParam();
    constexpr int kSegments = 50;
    Open(64);
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        std::atomic<bool> bGo{false};
        auto segments = std::async(std::launch::async, [&] {
            while (!bGo.load())
                std::this_thread::yield();
            for (int i = 0; i < kSegments; ++i)
            {
                queue->NewSegment(0, 1, 1.0);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        bGo.store(true);
        for (int i = 0; i < c.samples; ++i)
        {
            ASSERT_EQ(queue->Receive(Sample(i)), S_OK);
            for (const auto until = std::chrono::steady_clock::now() + c.busy;
                 c.busy.count() != 0 && std::chrono::steady_clock::now() < until;)
            {
            }
            if (c.pause.count() != 0 && i % 16 == 15)
                std::this_thread::sleep_for(c.pause);
        }
        segments.get();
        queue->EOS();
        ASSERT_TRUE(m_Peer.WaitForEvents(static_cast<size_t>(c.samples + kSegments + 1)))
            << "an item stayed in the queue";
    }
    std::vector<REFERENCE_TIME> samples;
    int nSegments = 0;
    for (REFERENCE_TIME n : Order())
    {
        if (n >= 0)
            samples.push_back(n);
        nSegments += n == -1 ? 1 : 0;
    }
    ASSERT_EQ(samples.size(), static_cast<size_t>(c.samples));
    for (int i = 0; i < c.samples; ++i)
        ASSERT_EQ(samples[static_cast<size_t>(i)], i);
    EXPECT_EQ(nSegments, kSegments);
    EXPECT_EQ(Order().back(), -2);
}

INSTANTIATE_TEST_SUITE_P(Paces, OutputQueuePaceTest,
                         ::testing::Values(PaceCase{"BackToBack", 200000, 0ns, 0us},
                                           PaceCase{"NearTheWatch", 20000, 1500ns, 0us},
                                           PaceCase{"PastTheWatch", 4000, 0ns, 50us}),
                         [](const ::testing::TestParamInfo<PaceCase>& param) { return param.param.name; });

// Two threads in Receive at once: each one's samples still go out in its own order, and none is lost.
TEST_F(OutputQueueTest, ReceivesOverlappingOnTwoThreadsLoseNothing)
{
    constexpr int kPerThread = 50000;
    Open(128);
    {
        std::unique_ptr<COutputQueue> queue = NewQueue(16);
        auto produce = [&](int first) {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_EQ(queue->Receive(Sample(2 * i + first)), S_OK);
        };
        auto other = std::async(std::launch::async, produce, 1);
        produce(0);
        other.get();
        queue->EOS();
        ASSERT_TRUE(m_Peer.WaitForEvents(2 * kPerThread + 1));
    }
    REFERENCE_TIME last[2] = {-1, -1};
    size_t nSamples = 0;
    for (REFERENCE_TIME n : Order())
    {
        if (n < 0)
            continue;
        ++nSamples;
        EXPECT_GT(n, last[n % 2]) << "out of order";
        last[n % 2] = n;
    }
    EXPECT_EQ(nSamples, 2u * kPerThread);
}

// Flushes on one thread while another delivers: what Receive had taken before a BeginFlush began never reaches
// downstream after that flush's EndFlush, and every sample comes back to its allocator.
TEST_F(OutputQueueTest, FlushesRacingReceiveLeaveNothingOldBehind)
{
    constexpr int kFlushes = 200;
    Open(64);
    std::vector<REFERENCE_TIME> before(kFlushes); // the last sample Receive had taken when each flush began
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        std::atomic<REFERENCE_TIME> lastTaken{-1};
        std::atomic<bool> bStop{false};
        auto producer = std::async(std::launch::async, [&] {
            for (REFERENCE_TIME i = 0; !bStop.load(); ++i)
            {
                const HRESULT hr = queue->Receive(Sample(i));
                ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
                lastTaken.store(i);
            }
        });
        for (int k = 0; k < kFlushes; ++k)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(k % 7 * 20));
            before[static_cast<size_t>(k)] = lastTaken.load();
            queue->BeginFlush();
            if (k % 3 == 0)
                std::this_thread::yield();
            queue->EndFlush();
        }
        bStop.store(true);
        producer.get();
    }
    int k = -1;
    for (REFERENCE_TIME n : Order())
    {
        if (n == -4)
        {
            ++k;
        }
        else if (n >= 0 && k >= 0)
        {
            ASSERT_GT(n, before[static_cast<size_t>(k)]) << "a sample from before flush " << k << " came after it";
        }
    }
    EXPECT_EQ(k, kFlushes - 1);
}

// A Receive that spans a whole flush on another thread: its sample, if not released, is delivered without any
// later call to wake the queue's thread (which may have gone to sleep while the flush emptied the queue).
TEST_F(OutputQueueTest, ASampleWhoseReceiveSpansAFlushIsNotLeftAsleep)
{
    constexpr int kRounds = 5000;
    Open(8);
    std::unique_ptr<COutputQueue> queue = NewQueue();
    std::atomic<int> go{0}, done{0};
    std::thread flusher([&] {
        for (int round = 1; round <= kRounds; ++round)
        {
            while (go.load() < round)
                std::this_thread::yield();
            queue->BeginFlush();
            queue->EndFlush();
            done.store(round);
        }
    });
    const auto allBack = [&] { return FreeCount() == m_lCount; };
    for (int round = 1; round <= kRounds; ++round)
    {
        IMediaSample* sample = Sample(round);
        go.store(round);
        const HRESULT hr = queue->Receive(sample);
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
        while (done.load() < round)
            std::this_thread::yield();
        bool back = allBack();
        for (int i = 0; i < 10000 && !back; ++i)
        {
            std::this_thread::yield();
            back = allBack();
        }
        if (!back && !Eventually(allBack, std::chrono::seconds(2)))
        {
            go.store(kRounds);
            flusher.join();
            FAIL() << "round " << round << ": a sample stayed queued with no call to come";
        }
    }
    flusher.join();
}
} // namespace

// The producer fences only every few samples, so a sample published just as the thread goes to sleep may find the
// thread asleep without waking it. Bursts of sizes round the producer's fence interval, each after a pause long
// enough for the thread to fall asleep, and the producer then stops with no SendAnyway or end of stream: every
// sample must still arrive, within the thread's bounded first sleep (the limit here is loose for a loaded machine,
// and far below a hang).
struct BurstCase
{
    const char* name;
    int burst;
    int bursts;
};

class OutputQueueBurstTest : public OutputQueueTest, public ::testing::WithParamInterface<BurstCase>
{
};

TEST_P(OutputQueueBurstTest, SamplesLeftUnseenArriveWithoutAnotherCall)
{
    const BurstCase& c = GetParam();
    Open(128);
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        int n = 0;
        for (int b = 0; b < c.bursts; ++b)
        {
            std::this_thread::sleep_for(3ms); // the thread sleeps
            for (int i = 0; i < c.burst; ++i)
                ASSERT_EQ(queue->Receive(Sample(n++)), S_OK);
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(m_Peer.WaitForEvents(static_cast<size_t>(n), 500ms))
                << "burst " << b << ": a sample stayed in the queue";
            EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms) << "burst " << b;
        }
    }
    ASSERT_EQ(Order().size(), static_cast<size_t>(c.burst * c.bursts));
    for (size_t i = 0; i < Order().size(); ++i)
        ASSERT_EQ(Order()[i], static_cast<REFERENCE_TIME>(i));
}

INSTANTIATE_TEST_SUITE_P(Bursts, OutputQueueBurstTest,
                         ::testing::Values(BurstCase{"One", 1, 40}, BurstCase{"BelowTheFence", 31, 12},
                                           BurstCase{"AtTheFence", 32, 12}, BurstCase{"PastTheFence", 33, 12},
                                           BurstCase{"TwoFences", 65, 6}),
                         [](const ::testing::TestParamInfo<BurstCase>& param) { return param.param.name; });

// A producer that paces its samples round the thread's watch, pushing without pause for a fence interval's
// worth then pausing: the end of stream after them still goes out, and nothing arrives out of order.
TEST_F(OutputQueueTest, ProducerPacedRoundTheFenceIntervalLosesNothing)
{
    Open(64);
    constexpr int kSamples = 6000;
    {
        std::unique_ptr<COutputQueue> queue = NewQueue();
        for (int i = 0; i < kSamples; ++i)
        {
            ASSERT_EQ(queue->Receive(Sample(i)), S_OK);
            if (i % 31 == 30)
                std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 300 : 20));
        }
        queue->EOS();
        ASSERT_TRUE(m_Peer.WaitForEvents(kSamples + 1));
    }
    const std::vector<REFERENCE_TIME> order = Order();
    for (int i = 0; i < kSamples; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order.back(), -2);
}
