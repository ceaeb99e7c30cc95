/*
 * Answers version queries from two sources: the running kernel's uname text, parsed number by
 * number, and a build macro turned into a wide literal.
 */
#include "platform/Version.h"

#include <cstdlib>
#include <string>

#include <sys/utsname.h>

#include "platform/Format.h"

#ifndef KOLBRIN_FILE_VERSION
#error "KOLBRIN_FILE_VERSION comes from the build"
#endif

// Two steps, so that the argument is expanded before L is pasted on; one step would give
// LKOLBRIN_FILE_VERSION.
#define KOLBRIN_WIDEN2(x) L##x
#define KOLBRIN_WIDEN(x) KOLBRIN_WIDEN2(x)

namespace
{
// Reads the next decimal number of a release text such as "6.1.0-18-amd64"; stops at the first non-digit.
DWORD NextNumber(const char*& p)
{
    DWORD v = 0;
    while (*p >= '0' && *p <= '9')
    {
        const DWORD d = static_cast<DWORD>(*p++ - '0');
        // Saturates instead of wrapping: after 429496729 a digit 5 still fits, 6 clamps to
        // 0xFFFFFFFF.
        v = v > (0xFFFFFFFFu - d) / 10 ? 0xFFFFFFFFu : v * 10 + d;
    }
    // Only a dot is stepped over, so "6.1-rc3" yields 6, 1, then 0.
    if (*p == '.')
        ++p;
    return v;
}
} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info)
{
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW))
        return FALSE;
    utsname names{};
    if (uname(&names) != 0)
        return FALSE;
    const char* p = names.release;
    info->dwMajorVersion = NextNumber(p);
    info->dwMinorVersion = NextNumber(p);
    info->dwBuildNumber = NextNumber(p);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    kolbrin::FormatW(info->szCSDVersion, sizeof(info->szCSDVersion) / sizeof(info->szCSDVersion[0]), L"%hs %hs %hs",
                     names.sysname, names.release, names.machine);
    return TRUE;
}

namespace kolbrin
{
const wchar_t* ModuleFileVersion()
{
    return KOLBRIN_WIDEN(KOLBRIN_FILE_VERSION);
}
} // namespace kolbrin
