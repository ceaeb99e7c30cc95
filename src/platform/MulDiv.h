#pragma once

#include "platform/Types.h"

// (a * b + d) / c with a 128-bit intermediate, the quotient truncated toward zero. A result that does not fit
// 64 bits, or a divisor of 0, saturates to 0x7FFFFFFFFFFFFFFF or 0x8000000000000000 by the sign of the result.
LONGLONG llMulDiv(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d);
