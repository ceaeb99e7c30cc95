#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/Format.h"

namespace
{
// Constant-initialised and never destroyed: static destructors that run late may still write debugger output.
// The hook exists only while one is set, so that a module unloaded without one leaves nothing behind.
constinit std::mutex g_Guard;
constinit kolbrin::DebugOutputHook* g_pHook = nullptr;
} // namespace

void OutputDebugStringW(LPCWSTR text)
{
    if (text == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_Guard);
    if (std::getenv("KOLBRIN_DEBUG_OUTPUT") != nullptr)
    {
        const std::string bytes = kolbrin::WideToUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
    if (g_pHook != nullptr)
        (*g_pHook)(text);
}

void OutputDebugStringA(LPCSTR text)
{
    if (text != nullptr)
        OutputDebugStringW(kolbrin::Utf8ToWide(text).c_str());
}

namespace kolbrin
{
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook)
{
    std::lock_guard<std::mutex> lock(g_Guard);
    DebugOutputHook previous;
    if (g_pHook != nullptr)
    {
        previous = std::move(*g_pHook);
        delete g_pHook;
        g_pHook = nullptr;
    }
    if (hook)
        g_pHook = new DebugOutputHook(std::move(hook));
    return previous;
}
} // namespace kolbrin
