// The library's critical section (recursive for its owner) and its scoped guard: the platform's, under the
// library's names.
#pragma once

#include "platform/CCritSec.h"

namespace SPL_SYS
{
using CCritSec = ::CCritSec;
using CAutoLock = ::CAutoLock;
} // namespace SPL_SYS
