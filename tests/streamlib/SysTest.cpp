#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "streamlib/sys/CAMThread.h"
#include "streamlib/sys/LockRW.h"
#include "support/Eventually.h"

namespace
{
using namespace std::chrono_literals;

using kolbrin_test::Eventually;

// The bound on the waits for another thread.
constexpr auto kBound = 60s;

TEST(LockRW, ReadersShareWritersWaitForThemAndReadersWaitForAWriter)
{
    SPL_SYS::LockRW lock;
    std::atomic<int> step{0};
    std::atomic<bool> writerIn{false}, lateReaderIn{false};

    lock.LockRead();
    std::thread secondReader([&] {
        SPL_SYS::LockRead read(&lock); // enters while the first reader holds the lock
        step = 1;
        while (step < 2)
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(Eventually([&] { return step == 1; }, kBound));

    std::thread writer([&] {
        SPL_SYS::LockWrite write(&lock);
        writerIn = true;
        while (step < 3)
            std::this_thread::sleep_for(1ms);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(writerIn); // two readers hold it
    lock.UnlockRead();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(writerIn); // one reader still holds it
    step = 2;
    secondReader.join();
    ASSERT_TRUE(Eventually([&] { return writerIn.load(); }, kBound));

    std::thread lateReader([&] {
        SPL_SYS::LockRead read(&lock);
        lateReaderIn = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(lateReaderIn); // behind the writer
    step = 3;
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn);
}

TEST(LockRW, WriteLockIsRecursiveForItsOwnerAndNullGuardsDoNothing)
{
    SPL_SYS::LockRW lock;
    {
        SPL_SYS::LockWrite outer(&lock);
        SPL_SYS::LockWrite inner(&lock);
    }
    std::atomic<bool> in{false};
    std::thread([&] {
        SPL_SYS::LockWrite w(&lock);
        in = true;
    }).join();
    EXPECT_TRUE(in);
    SPL_SYS::LockRead nullRead(nullptr);
    SPL_SYS::LockWrite nullWrite(nullptr);
}

// A worker in the way the library's one derived thread works: the manual event tells it to stop, and the
// derived destructor joins before its own members go.
class Worker : public SPL_SYS::CAMThread
{
public:
    explicit Worker(bool waitForStop) : m_bWaitForStop(waitForStop) {}
    ~Worker() override
    {
        m_evManual.Set();
        Join();
        m_bDestroyed = true; // the thread must not be running any more to see this
    }
    DWORD ThreadProc() override
    {
        ++m_nRuns;
        if (m_bWaitForStop)
            m_evManual.Wait();
        // Touches a derived member after the stop request: only safe because the destructor joins first.
        m_nAfterStop = m_bDestroyed ? -1 : 1;
        return 0;
    }
    std::atomic<int> m_nRuns{0};
    std::atomic<int> m_nAfterStop{0};
    std::atomic<bool> m_bDestroyed{false};
    bool m_bWaitForStop;
};

TEST(CAMThread, CreateTwiceFailsAndTheDerivedDestructorJoins)
{
    auto* worker = new Worker(true);
    ASSERT_TRUE(worker->Create());
    EXPECT_FALSE(worker->Create());
    EXPECT_TRUE(Eventually([&] { return worker->m_nRuns == 1; }, kBound));
    delete worker; // returns only after ThreadProc has returned
}

TEST(CAMThread, DestroyingAfterTheThreadReturnedDoesNotBlock)
{
    Worker worker(false);
    ASSERT_TRUE(worker.Create());
    EXPECT_TRUE(Eventually([&] { return worker.m_nAfterStop == 1; }, kBound));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(worker.m_nRuns, 1);
}

TEST(CAMThread, ThreadCanBeCreatedAgainAfterAJoin)
{
    struct Restartable : SPL_SYS::CAMThread
    {
        ~Restartable() override { Join(); }
        DWORD ThreadProc() override
        {
            ++runs;
            return 0;
        }
        void Stop() { Join(); }
        std::atomic<int> runs{0};
    } thread;
    ASSERT_TRUE(thread.Create());
    thread.Stop();
    EXPECT_FALSE(thread.ThreadExists());
    ASSERT_TRUE(thread.Create());
    thread.Stop();
    EXPECT_EQ(thread.runs, 2);
}

TEST(CCritSec, AutoLockIsRecursiveForItsThreadAndExcludesOthers)
{
    SPL_SYS::CCritSec cs;
    std::atomic<bool> entered{false};
    std::thread other;
    {
        SPL_SYS::CAutoLock outer(&cs);
        SPL_SYS::CAutoLock inner(&cs);
        other = std::thread([&] {
            SPL_SYS::CAutoLock lock(&cs);
            entered = true;
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
}
} // namespace
