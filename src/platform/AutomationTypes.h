// What the Automation functions know of each VARTYPE, shared by the VARIANT, conversion and array code.
#pragma once

#include "platform/Automation.h"

namespace kolbrin
{
// A type that VariantClear and VariantCopy handle: a plain value, a text, an interface, an array of such (not of
// records) or a reference to any of them or to a record. Bits outside these (VT_VECTOR, reserved) are not.
bool IsHeldType(VARTYPE vt);
// The bytes a plain value of this type occupies at the start of a VARIANT's value (a number, a switch, an error
// code, a currency or a date); 0 for any other type.
ULONG ValueWidth(VARTYPE vt);
// The size of one element of an array of this type; 0 for a type an array does not hold.
ULONG ArrayElementSize(VARTYPE vt);
} // namespace kolbrin
