/*
 * Reports a failed check on stderr, flushes it, and then ends the process by aborting.
 */
#include "platform/Check.h"

#include <cstdio>
#include <cstdlib>

namespace kolbrin
{
void CheckFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
} // namespace kolbrin
