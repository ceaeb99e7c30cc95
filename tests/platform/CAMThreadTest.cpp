#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CAMThread.h"
#include "support/LiveCounts.h"

namespace
{
using namespace std::chrono_literals;
class CAMThreadTest : public kolbrin_test::LiveCountsTest
{
};

constexpr auto kLong = std::chrono::seconds(10);
constexpr DWORD kExit = 0xFFFF;
const DWORD kFail = static_cast<DWORD>(E_FAIL);

// Answers every command with ten times its value and records the commands in the order it took them; kExit ends
// it after the reply. With bReturnOnCommand it instead returns at the first command without replying.
class Worker : public CAMThread
{
public:
    explicit Worker(bool bReturnOnCommand = false) : m_bReturnOnCommand(bReturnOnCommand) {}
    ~Worker() override
    {
        CallWorker(kExit); // answers at once when there is no worker to answer

        Close();
    }
    DWORD ThreadProc() override
    {
        for (;;)
        {
            const DWORD command = GetRequest();
            if (m_bReturnOnCommand)
                return 0;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Commands.push_back(command);
            }
            Reply(command * 10);
            if (command == kExit)
                return 0;
        }
    }
    std::vector<DWORD> Commands()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Commands;
    }

    const bool m_bReturnOnCommand;

private:
    std::mutex m_Lock;
    std::vector<DWORD> m_Commands;
};

TEST_F(CAMThreadTest, CallWorkerSendsCommandsInOrderAndReturnsEachReply)
{
    Worker worker;
    ASSERT_TRUE(worker.Create());
    EXPECT_FALSE(worker.Create()); // one thread at a time
    EXPECT_EQ(worker.CallWorker(0), 0u);
    EXPECT_EQ(worker.CallWorker(1), 10u);
    EXPECT_EQ(worker.CallWorker(5), 50u);
    EXPECT_EQ(worker.Commands(), (std::vector<DWORD>{0, 1, 5}));

    // Callers on several threads take turns; each gets the reply to its own command.
    std::vector<std::future<bool>> callers;
    for (DWORD t = 0; t < 4; ++t)
        callers.push_back(std::async(std::launch::async, [&worker, t] {
            bool ok = true;
            for (DWORD i = 0; i < 50; ++i)
            {
                const DWORD command = 100 + t * 1000 + i;
                ok = ok && worker.CallWorker(command) == command * 10;
            }
            return ok;
        }));
    for (auto& caller : callers)
    {
        ASSERT_EQ(caller.wait_for(kLong), std::future_status::ready);
        EXPECT_TRUE(caller.get());
    }
    EXPECT_EQ(worker.Commands().size(), 203u);

    EXPECT_EQ(worker.CallWorker(kExit), kExit * 10);
    worker.Close();
    EXPECT_FALSE(worker.ThreadExists());
    EXPECT_EQ(worker.CallWorker(1), kFail);
    // A closed thread can be made again.
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(7), 70u);
}

// No caller waits for a worker that cannot answer.
TEST_F(CAMThreadTest, CallWorkerAnswersEFailWithoutAWorkerThatCanReply)
{
    Worker none;
    EXPECT_EQ(none.CallWorker(1), kFail);

    Worker leaving(true); // returns at the first command without a reply
    ASSERT_TRUE(leaving.Create());
    auto call = std::async(std::launch::async, [&leaving] { return leaving.CallWorker(3); });
    ASSERT_EQ(call.wait_for(kLong), std::future_status::ready) << "CallWorker waited for a worker that returned";
    EXPECT_EQ(call.get(), kFail);
    // Returned, not yet closed: the thread still exists, and a call still does not wait.
    EXPECT_TRUE(leaving.ThreadExists());
    EXPECT_EQ(leaving.CallWorker(4), kFail);
    leaving.Close();
}

// A busy worker looks for a pending command between steps of its work: the command stays pending, and GetRequest
// then takes it without waiting.
TEST_F(CAMThreadTest, CheckRequestSeesAPendingCommandWithoutTakingIt)
{
    class Busy : public CAMThread
    {
    public:
        ~Busy() override { Close(); }
        DWORD ThreadProc() override
        {
            DWORD seen = 0;
            while (!CheckRequest(&seen))
                std::this_thread::sleep_for(1ms);
            DWORD again = 0;
            m_bStillPending = CheckRequest(&again) && again == seen && CheckRequest(nullptr);
            const DWORD taken = GetRequest();
            Reply(taken == seen ? taken + 1 : 0);
            m_bPendingAfterReply = CheckRequest(nullptr) != FALSE;
            return 0;
        }
        std::atomic<bool> m_bStillPending{false};
        std::atomic<bool> m_bPendingAfterReply{true};
    };
    Busy busy;
    ASSERT_TRUE(busy.Create());
    EXPECT_EQ(busy.CallWorker(41), 42u);
    busy.Close();
    EXPECT_TRUE(busy.m_bStillPending);
    EXPECT_FALSE(busy.m_bPendingAfterReply);
}
} // namespace
