// A registry key held open for the life of a scope, created (with every right) when it is missing.
#pragma once

#include "platform/Registry.h"

namespace ModuleConfig
{
class ScopedRegKey
{
public:
    ScopedRegKey() = default;
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    ~ScopedRegKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }

    // The Win32 code of RegCreateKeyExW; the key stays null when it fails.
    LONG Create(HKEY root, const wchar_t* pszSubKey)
    {
        return RegCreateKeyExW(root, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_hKey,
                               nullptr);
    }

    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};
} // namespace ModuleConfig
