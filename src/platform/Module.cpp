/*
 * Answers which loaded object a handle stands for and derives file paths from it, asking the
 * dynamic loader for libraries and the kernel for the executable. A stored handle wins over the
 * looked-up one, and a path override wins over the loader for non-null handles. The handle is
 * atomic, while the override's flag and text change together under one mutex.
 */
#include "platform/Module.h"

#include <atomic>
#include <climits>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/Format.h"

namespace
{
std::atomic<HMODULE> g_module{nullptr};

std::mutex& OverrideGuard()
{
    // A function-local static is built on first use, so it works even while other static
    // initialisers run.
    static std::mutex guard;
    return guard;
}

std::wstring& OverridePath()
{
    static std::wstring path;
    return path;
}

bool& HasOverride()
{
    static bool set = false;
    return set;
}

std::wstring ExecutablePath()
{
    char path[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return {};
    // readlink writes no terminator, so the length comes from its result.
    return kolbrin::Utf8ToWide(std::string_view(path, static_cast<std::size_t>(n)));
}

std::wstring ObjectPath(HMODULE module)
{
    Dl_info info{};
    link_map* map = nullptr;
    // The loader accepts an address anywhere inside an object; comparing with the base admits only
    // true handles.
    if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || info.dli_fbase != module)
        return {};
    // The executable's own entry carries no usable name (the loader gives argv[0]): ask the kernel.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0' || info.dli_fname == nullptr)
        return ExecutablePath();
    return kolbrin::Utf8ToWide(info.dli_fname);
}
} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::wstring path;
    if (module == nullptr)
        path = ExecutablePath();
    else
    {
        std::lock_guard<std::mutex> lock(OverrideGuard());
        path = HasOverride() ? OverridePath() : ObjectPath(module);
    }
    if (path.empty())
    {
        buffer[0] = 0;
        return 0;
    }
    // The size includes the terminator: a path of 10 characters needs 11, and with 10 it is cut to
    // 9.
    if (path.size() >= size)
    {
        path.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

namespace kolbrin
{
HMODULE ModuleHandle()
{
    HMODULE stored = g_module.load(std::memory_order_acquire);
    if (stored != nullptr)
        return stored;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleHandle), &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

void SetModuleHandle(HMODULE module)
{
    g_module.store(module, std::memory_order_release);
}

void SetModulePathOverride(const wchar_t* path)
{
    std::lock_guard<std::mutex> lock(OverrideGuard());
    HasOverride() = path != nullptr;
    OverridePath() = path != nullptr ? path : L"";
}

std::wstring_view FileNamePart(std::wstring_view path)
{
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

std::wstring IniPathForModule(std::wstring_view modulePath)
{
    const std::wstring_view name = FileNamePart(modulePath);
    if (name.empty())
        return {};
    const std::size_t folder = modulePath.size() - name.size();
    // Searching the name alone ignores dots in folders: "/a.b/mod.so" has its name at 5 and the
    // dot at 3, so 8 characters are kept, giving "/a.b/mod.ini".
    const std::size_t dot = name.rfind(L'.');
    std::wstring path(modulePath.substr(0, dot == std::wstring_view::npos ? modulePath.size() : folder + dot));
    path += L".ini";
    return path;
}
} // namespace kolbrin
