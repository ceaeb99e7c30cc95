/*
 * Scales a 64-bit value by a ratio, clamping instead of wrapping.
 */
#include "platform/MulDiv.h"

#include <limits>

LONGLONG llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d)
{
    constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
    constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
    // Widening precedes the multiplication; the largest product, 2^126, leaves ample room for the
    // addend.
    const __int128 numerator = static_cast<__int128>(a) * b + d;
    // A zero numerator counts as positive here.
    if (c == 0)
        return numerator < 0 ? kMin : kMax;
    const __int128 q = numerator / c; // C++ division truncates toward zero
    if (q > kMax)
        return kMax;
    if (q < kMin)
        return kMin;
    return static_cast<LONGLONG>(q);
}
