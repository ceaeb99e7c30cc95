/*
 * Renders a time counted in 100-nanosecond units into the object's own buffer, splitting its
 * magnitude into parts and appending them behind a running length.
 */
#include "platform/Disp.h"

#include "platform/Format.h"

CDisp::CDisp(REFERENCE_TIME rt)
{
    constexpr ULONGLONG kMillisecond = 10000;
    constexpr ULONGLONG kSecond = 1000 * kMillisecond;
    constexpr ULONGLONG kMinute = 60 * kSecond;
    constexpr ULONGLONG kHour = 60 * kMinute;
    constexpr ULONGLONG kDay = 24 * kHour;
    // The magnitude in unsigned arithmetic, so that the smallest time has one too.
    const ULONGLONG magnitude = rt < 0 ? 0 - static_cast<ULONGLONG>(rt) : static_cast<ULONGLONG>(rt);
    // Even the largest magnitude, 2^63, holds only 10675199 days, so the cast to int loses
    // nothing.
    const int days = static_cast<int>(magnitude / kDay);
    const int hours = static_cast<int>(magnitude / kHour % 24);
    const int minutes = static_cast<int>(magnitude / kMinute % 60);
    const int seconds = static_cast<int>(magnitude / kSecond % 60);
    const int milliseconds = static_cast<int>(magnitude / kMillisecond % 1000);

    constexpr std::size_t capacity = sizeof(m_szText) / sizeof(m_szText[0]);
    std::size_t used = 0;
    auto append = [&](const wchar_t* format, int value)
    {
        // FormatW answers the length of the whole text even when it was cut, so used can pass
        // capacity; without this test capacity - used would wrap.
        if (used < capacity)
            used += kolbrin::FormatW(m_szText + used, capacity - used, format, value);
    };
    m_szText[0] = L'\0';
    if (rt < 0)
        used = kolbrin::FormatW(m_szText, capacity, L"-");
    if (days != 0)
        append(L"%d days ", days);
    if (hours != 0)
        append(L"%d hrs ", hours);
    if (minutes != 0)
        append(L"%d mins ", minutes);
    if (used < capacity)
        kolbrin::FormatW(m_szText + used, capacity - used, L"%d.%3.3d sec", seconds, milliseconds);
}
