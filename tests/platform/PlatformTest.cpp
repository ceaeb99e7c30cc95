/*
 * Checks Win32-style primitives through their public calls: saturating arithmetic, result codes,
 * GUID text, and the handles for events, mutexes and threads. The arithmetic and GUID tests
 * compare against fixed values. The lock tests probe from a second thread, because a recursive
 * lock never refuses its own owner. Zero or short timeouts turn "would block" into a result that
 * can be compared. The thread tests hand an atomic to the start routine and read it after a wait
 * or a close, which shows how far the thread had got.
 */
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Check.h"
#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/MulDiv.h"
#include "platform/Sync.h"

namespace
{
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();

TEST(LlMulDiv, ProductQuotientAndSaturation)
{
    struct Case
    {
        LONGLONG a, b, c, d, expected;
    };
    // Results follow (a * b + d) / c. With d = -1, (7 * 1 - 1) / 2 gives 3. A zero divisor
    // saturates by the sign of the numerator: 5 * 5 gives kMax and -5 * 5 gives kMin.
    const Case cases[] = {
        {90000, 1000, 9, 0, 10000000},
        {1, 1000, 9, 0, 111},
        {-1, 1000, 9, 0, -111},               // truncation toward zero, not down
        {0x1FFFFFFFF, 1000, 9, 0, 0xDE38E38DC9},
        {10, 3, 4, 2, 8},                     // (30 + 2) / 4: d is the added term
        {7, 1, 2, -1, 3},
        {kMax, 1000, 9, 0, kMax},             // does not fit: saturates
        {kMin, 1000, 9, 0, kMin},
        {kMax, kMax, kMax, 0, kMax},          // fits only through the 128-bit product
        {kMin, 2, -2, 0, kMax},               // 2^63: one past the largest value
        {5, 5, 0, 0, kMax},                   // no divisor
        {-5, 5, 0, 0, kMin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(llMulDiv(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

TEST(HResult, PublishedValuesAndTests)
{
    // SUCCEEDED tests only the sign, so a success code other than S_OK passes as well.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(SUCCEEDED(VFW_S_ESTIMATED));
    EXPECT_TRUE(FAILED(E_FAIL));
    // HRESULT is signed and failure codes have the top bit set, so they are compared as unsigned
    // to match their usual hex form.
    EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
    EXPECT_EQ(static_cast<std::uint32_t>(VFW_E_UNSUPPORTED_STREAM), 0x80040265u);
    EXPECT_EQ(static_cast<std::uint32_t>(VFW_E_SAMPLE_REJECTED_EOS), 0x8004022Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(VFW_S_ESTIMATED), 0x00040260u);
}

TEST(Guid, TextFormRoundTripAndOrder)
{
    const GUID g = {0x136DCBF5, 0x3874, 0x4B70, {0xAE, 0x3E, 0x15, 0x99, 0x7D, 0x63, 0x34, 0xF7}};
    EXPECT_EQ(kolbrin::GuidToString(g), "{136DCBF5-3874-4B70-AE3E-15997D6334F7}");
    // 32 digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39. One less
    // than that returns 0 below.
    wchar_t text[39];
    EXPECT_EQ(StringFromGUID2(g, text, 39), 39);
    EXPECT_STREQ(text, L"{136DCBF5-3874-4B70-AE3E-15997D6334F7}");
    EXPECT_EQ(StringFromGUID2(g, text, 38), 0);
    GUID parsed{};
    ASSERT_TRUE(kolbrin::GuidFromString("{136dcbf5-3874-4b70-ae3e-15997d6334f7}", parsed));
    EXPECT_EQ(parsed, g);
    // The last group has 11 digits here instead of 12; the next text has no braces and an x where
    // a hyphen belongs.
    EXPECT_FALSE(kolbrin::GuidFromString("{136DCBF5-3874-4B70-AE3E-15997D6334F}", parsed));
    EXPECT_FALSE(kolbrin::GuidFromString("136DCBF5x3874-4B70-AE3E-15997D6334F7", parsed));
    // Only the last byte differs (0xF7 against 0xF8), so the comparison must reach the end of
    // Data4 to order the two.
    GUID h = g;
    h.Data4[7] = 0xF8;
    EXPECT_TRUE(g < h);
    EXPECT_FALSE(h < g);
    EXPECT_NE(g, h);
}

TEST(Sync, EventsResetManuallyOrAutomatically)
{
    // The second argument selects manual reset and the third the initial state: this event starts
    // clear, the next one set.
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT); // the satisfied wait cleared it
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(Sync, MutexIsRecursiveForItsOwnerAndExcludesOthers)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The second wait by the owner raises the count to two, so two releases are needed before
    // another thread can get in.
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    DWORD other = 0;
    // The thread is joined within the statement, so other is written before it is read.
    std::thread([&] { other = WaitForSingleObject(mutex, 20); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread([&] { other = WaitForSingleObject(mutex, 20); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    // The count is already zero, so a release by a thread that no longer owns the mutex fails.
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread([&] {
        other = WaitForSingleObject(mutex, 20);
        ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST(Sync, WaitForAllTakesTheMutexOnlyWithTheEvent)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE both[2] = {mutex, event};
    // The mutex is free but the event is clear, so a wait for both must time out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // The failed wait took nothing: another thread can take the mutex.
    DWORD other = 0;
    std::thread([&] {
        other = WaitForSingleObject(mutex, 0);
        ReleaseMutex(mutex);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);

    std::atomic<bool> got{false};
    std::thread waiter([&] {
        got = WaitForMultipleObjects(2, both, TRUE, INFINITE) == WAIT_OBJECT_0;
        // Its owner may take it again.
        WaitForSingleObject(mutex, INFINITE);
        // Two releases match the two acquisitions, one by the wait for both and one by the wait
        // after it.
        ReleaseMutex(mutex);
        ReleaseMutex(mutex);
    });
    // Gives the waiter time to reach its wait. A slow start cannot fail the check, since got stays
    // false until the event is set.
    Sleep(20);
    EXPECT_FALSE(got);
    SetEvent(event);
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0); // any: the free mutex first
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    CloseHandle(event);
}

unsigned SetFlagAndReturn(void* arg)
{
    // The delay makes a wait that returns too early visible, as the flag would still be 0.
    Sleep(20);
    static_cast<std::atomic<int>*>(arg)->store(1);
    return 7;
}

TEST(Sync, ThreadHandleSignalsWhenTheThreadHasReturned)
{
    std::atomic<int> flag{0};
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &SetFlagAndReturn, &flag, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(flag.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
}

// What a thread runs after its start routine has returned: thread-local destructors, then the thread's own exit.
struct SlowThreadExit
{
    std::atomic<int>* done = nullptr;
    ~SlowThreadExit()
    {
        // Widens the gap between the return of the start routine and the end of the thread, so
        // that a close that did not wait would find the flag still 0.
        Sleep(50);
        if (done != nullptr)
            done->store(1);
    }
};

unsigned ReturnAndExitSlowly(void* arg)
{
    // Constructed when the thread reaches this line and destroyed on the same thread after the
    // return below.
    thread_local SlowThreadExit exit;
    exit.done = static_cast<std::atomic<int>*>(arg);
    return 0;
}

// Closing the handle of a thread that has returned waits until the thread has gone, so that a module whose
// thread it was can be unloaded then; a handle closed while the thread runs leaves it running on.
TEST(Sync, ClosingAReturnedThreadsHandleWaitsUntilTheThreadHasGone)
{
    std::atomic<int> gone{0};
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ReturnAndExitSlowly, &gone, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(gone.load(), 1);

    std::atomic<int> flag{0};
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &SetFlagAndReturn, &flag, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
    // With the handle closed there is nothing left to wait on, so the count of live threads is
    // polled, for about 5 seconds at most (500 turns of 10 ms).
    for (int i = 0; i < 500 && kolbrin::LiveThreadCount() != 0; ++i)
        Sleep(10);
    EXPECT_EQ(flag.load(), 1);
}

TEST(Sync, CriticalSectionIsRecursive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    // One leave for each successful entry, the plain one and the try, before the section is
    // deleted.
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

#if KOLBRIN_CHECKS_ENABLED
// The statement runs in a child process, so its abort does not end the test run; the text is
// matched against the child's error output.
TEST(CheckDeathTest, FailedCheckAborts) { EXPECT_DEATH(KOLBRIN_CHECK(1 + 1 == 3), "check failed"); }
#else
TEST(Check, CompiledOutInTheDeveloperBuild)
{
    // Staying at 0 shows that the expression is not evaluated in this build, so a check must not
    // contain a side effect the program relies on.
    int evaluated = 0;
    KOLBRIN_CHECK(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
}
#endif
} // namespace
