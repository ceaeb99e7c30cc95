// KOLBRIN_CHECK: the project's own run-time check. Both build types define NDEBUG, so a plain assert runs in
// neither; the sanitizer and fuzz presets compile these checks in (KOLBRIN_CHECKS=1), the developer preset
// compiles them out (the condition is still type-checked but not evaluated).
#pragma once

namespace kolbrin
{
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);
}

#if defined(KOLBRIN_CHECKS) && KOLBRIN_CHECKS
#define KOLBRIN_CHECK(cond) ((cond) ? static_cast<void>(0) : ::kolbrin::CheckFailed(#cond, __FILE__, __LINE__))
#define KOLBRIN_CHECKS_ENABLED 1
#else
#define KOLBRIN_CHECK(cond) static_cast<void>(sizeof(!(cond)))
#define KOLBRIN_CHECKS_ENABLED 0
#endif
