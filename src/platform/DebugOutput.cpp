#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/Format.h"

namespace
{
// Never destroyed: static destructors that run after them may still write debugger output.
std::mutex& Guard()
{
    static std::mutex* const guard = new std::mutex;
    return *guard;
}

kolbrin::DebugOutputHook& Hook()
{
    static kolbrin::DebugOutputHook* const hook = new kolbrin::DebugOutputHook;
    return *hook;
}
} // namespace

void OutputDebugStringW(LPCWSTR text)
{
    if (text == nullptr)
        return;
    std::lock_guard<std::mutex> lock(Guard());
    if (std::getenv("KOLBRIN_DEBUG_OUTPUT") != nullptr)
    {
        const std::string bytes = kolbrin::WideToUtf8(text);
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
        std::fflush(stderr);
    }
    if (Hook())
        Hook()(text);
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
    std::lock_guard<std::mutex> lock(Guard());
    DebugOutputHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}
} // namespace kolbrin
