// Version information: the module's FileVersion (the project version compiled in) and a Win32-style operating
// system version filled from uname.
#pragma once

#include "platform/Types.h"

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

// The caller sets dwOSVersionInfoSize to sizeof(OSVERSIONINFOW). Major, minor and build are the first three numbers
// of the kernel release; the platform is VER_PLATFORM_WIN32_NT, the family whose interface these stand-ins serve;
// szCSDVersion holds the system name, release and machine ("Linux 6.1.0-18-amd64 x86_64"), cut to fit.
BOOL GetVersionExW(OSVERSIONINFOW* info);

namespace kolbrin
{
// The module's FileVersion text, the four-part project version ("0.1.0.0").
const wchar_t* ModuleFileVersion();
} // namespace kolbrin
