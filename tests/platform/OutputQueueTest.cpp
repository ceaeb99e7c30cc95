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
} // namespace
