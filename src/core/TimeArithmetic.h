// Sums and differences of reference times that cannot overflow: each operand is an i64, so any few of them add up
// exactly in 128 bits, and a result is brought back into the range of a set time only when it is stored.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace DMX::TimeArithmetic
{
using Wide = __int128;

inline bool IsSet(REFERENCE_TIME t)
{
    return t != TIME_NOT_SET;
}

inline Wide Abs(Wide v)
{
    return v < 0 ? -v : v;
}

// A stored time: the i64 range without TIME_NOT_SET, which would read as no time at all.
inline REFERENCE_TIME Saturate(Wide v)
{
    if (v >= static_cast<Wide>(TIME_NOT_SET))
        return TIME_NOT_SET - 1;
    if (v < static_cast<Wide>(INT64_MIN))
        return INT64_MIN;
    return static_cast<REFERENCE_TIME>(v);
}

// |v| > bound, where a bound of TIME_NOT_SET is none.
inline bool Beyond(Wide v, REFERENCE_TIME bound)
{
    return IsSet(bound) && Abs(v) > bound;
}
// |v| < bound, where a bound of TIME_NOT_SET is none.
inline bool Inside(Wide v, REFERENCE_TIME bound)
{
    return !IsSet(bound) || Abs(v) < bound;
}
} // namespace DMX::TimeArithmetic
