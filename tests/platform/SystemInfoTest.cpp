/*
 * Checks the Windows-style clock, version and debug output calls against what the POSIX system
 * itself reports. The expected values come from localtime_r, uname and captured stderr, so the
 * tests hold on different machines and kernels. The debug output test changes process-wide state,
 * a hook and an environment variable, and puts both back before its last check.
 */
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Version.h"

namespace
{
TEST(Clock, LocalTimeAndPerformanceCounter)
{
    // The clock is sampled on both sides of the call. If the second ticks over in between, the
    // fields cannot be compared and only the milliseconds are checked.
    const std::time_t before = std::time(nullptr);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    if (before == after) // the same second: every field agrees
    {
        // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and
        // months from 1.
        EXPECT_EQ(st.wYear, local.tm_year + 1900);
        EXPECT_EQ(st.wMonth, local.tm_mon + 1);
        EXPECT_EQ(st.wDay, local.tm_mday);
        EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
        EXPECT_EQ(st.wHour, local.tm_hour);
        EXPECT_EQ(st.wMinute, local.tm_min);
        EXPECT_EQ(st.wSecond, local.tm_sec);
    }
    EXPECT_LT(st.wMilliseconds, 1000);

    LARGE_INTEGER frequency{};
    LARGE_INTEGER a{};
    LARGE_INTEGER b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // One tick is one nanosecond.
    EXPECT_EQ(frequency.QuadPart, 1000000000LL);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_LE(a.QuadPart, b.QuadPart);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Version, FileVersionAndOperatingSystem)
{
    unsigned parts[4] = {};
    wchar_t rest = 0;
    EXPECT_EQ(std::swscanf(kolbrin::ModuleFileVersion(), L"%u.%u.%u.%u%lc", &parts[0], &parts[1], &parts[2], &parts[3],
                           &rest),
              4)
        << kolbrin::WideToUtf8(kolbrin::ModuleFileVersion());

    OSVERSIONINFOW info{};
    EXPECT_FALSE(GetVersionExW(&info)); // the size must be set
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0;
    // Only the two leading numbers count: a release of 6.1.0-13 gives 6 and 1.
    std::sscanf(names.release, "%u.%u", &major, &minor);
    EXPECT_EQ(info.dwMajorVersion, major);
    EXPECT_EQ(info.dwMinorVersion, minor);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    const std::string csd = kolbrin::WideToUtf8(info.szCSDVersion);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // and more text may follow.
    EXPECT_EQ(csd.rfind(std::string(names.sysname) + " " + names.release, 0), 0u) << csd;
}

TEST(DebugOutput, HookReceivesEveryTextAndStderrOnlyWhenAsked)
{
    std::vector<std::wstring> seen;
    // The hook holds a reference to seen, so it must be replaced before seen goes out of scope.
    const kolbrin::DebugOutputHook previous =
        kolbrin::SetDebugOutputHook([&seen](const wchar_t* text) { seen.emplace_back(text); });
    const char* old = std::getenv("KOLBRIN_DEBUG_OUTPUT");
    // Copied because the pointer from getenv may not survive the setenv and unsetenv calls below.
    const std::string kept = old != nullptr ? old : "";

    ::unsetenv("KOLBRIN_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ::setenv("KOLBRIN_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"h\x00E9\n");
    OutputDebugStringA("narrow\n");
    // U+00E9 leaves as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "h\xC3\xA9\nnarrow\n");

    // A variable that was unset is removed again, not left behind as an empty one.
    if (old != nullptr)
        ::setenv("KOLBRIN_DEBUG_OUTPUT", kept.c_str(), 1);
    else
        ::unsetenv("KOLBRIN_DEBUG_OUTPUT");
    kolbrin::SetDebugOutputHook(previous);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"quiet\n", L"h\x00E9\n", L"narrow\n"}));
}
} // namespace
