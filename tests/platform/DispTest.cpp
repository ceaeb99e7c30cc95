// The time text of the log lines.
#include <gtest/gtest.h>

#include "platform/Disp.h"

namespace
{
TEST(CDisp, PrintsOnlyTheUnitsThatAreNotZero)
{
    struct Case
    {
        REFERENCE_TIME rt;
        const wchar_t* text;
    };
    // The unit is 100 ns, so 10000 make a millisecond and 15000000 reads "1.500 sec".
    constexpr REFERENCE_TIME kSecond = 10000000;
    // Seconds are printed even at zero, while a larger unit that is zero drops out: one hour and 5
    // ms names no minutes. INT64_MIN has no positive counterpart in 64 bits, yet its text differs
    // from the maximum's by the sign alone.
    const Case cases[] = {
        {0, L"0.000 sec"},
        {9999, L"0.000 sec"}, // milliseconds truncated
        {15000000, L"1.500 sec"},
        {59 * kSecond + 9990000, L"59.999 sec"},
        {60 * kSecond, L"1 mins 0.000 sec"},
        {3600 * kSecond + 50000, L"1 hrs 0.005 sec"},
        {86400 * kSecond + 3723 * kSecond + 40000, L"1 days 1 hrs 2 mins 3.004 sec"},
        {-15000000, L"-1.500 sec"},
        {-(3600 + 61) * kSecond, L"-1 hrs 1 mins 1.000 sec"},
        {0x7FFFFFFFFFFFFFFF, L"10675199 days 2 hrs 48 mins 5.477 sec"},
        {INT64_MIN, L"-10675199 days 2 hrs 48 mins 5.477 sec"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CDisp(c.rt).Text(), c.text) << c.rt;
}
} // namespace
