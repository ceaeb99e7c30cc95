// Win32-style clocks: local time as SYSTEMTIME and the high-resolution performance counter.
#pragma once

#include "platform/Types.h"

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;     // 1 = January
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// 100-ns intervals since 1601-01-01 UTC, split in two halves.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

void GetLocalTime(SYSTEMTIME* time);

// The counter runs monotonically in nanoseconds; its frequency is 1000000000 per second.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
