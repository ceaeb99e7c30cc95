// The debugger output: OutputDebugStringW writes the text to standard error (UTF-8) while KOLBRIN_DEBUG_OUTPUT is
// set in the environment, and hands it to the hook a test installed.
#pragma once

#include <functional>

#include "platform/Types.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);

namespace kolbrin
{
// Receives every text given to OutputDebugStringW (OutputDebugStringA's converted from UTF-8), one call per text,
// serialised. An empty function removes the hook. Answers the hook it replaced.
using DebugOutputHook = std::function<void(const wchar_t* text)>;
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);
} // namespace kolbrin
