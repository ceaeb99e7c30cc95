// The registry as sets of text lines, for tests that compare what a registration wrote.
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Format.h"
#include "platform/Registry.h"

namespace kolbrin_test
{
// Every key and value below the root, one line each: "path" for a key, "path|name|type|data" for a value
// (texts as UTF-8, numbers in decimal, other data in hex).
inline void DumpKey(HKEY root, const std::wstring& path, std::set<std::string>& out)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    const std::string name8 = kolbrin::WideToUtf8(path);
    out.insert(name8);
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[kRegMaxValueName + 1];
        DWORD nameSize = kRegMaxValueName + 1;
        BYTE data[4096];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        std::string text;
        if (type == REG_SZ)
            text = kolbrin::WideToUtf8(
                std::wstring(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t)).c_str());
        else if (type == REG_DWORD && dataSize == 4)
        {
            DWORD v;
            std::memcpy(&v, data, 4);
            text = std::to_string(v);
        }
        else
            for (DWORD b = 0; b < dataSize; ++b)
                text += "0123456789ABCDEF"[data[b] >> 4], text += "0123456789ABCDEF"[data[b] & 15];
        out.insert(name8 + "|" + kolbrin::WideToUtf8(std::wstring(name, nameSize)) + "|" + std::to_string(type) + "|" +
                   text);
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[kRegMaxKeyName + 1];
        DWORD nameSize = kRegMaxKeyName + 1;
        if (RegEnumKeyExW(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, nameSize);
    }
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeys)
        DumpKey(root, path.empty() ? subkey : path + L"\\" + subkey, out);
}

// Every key and value of HKEY_CLASSES_ROOT.
inline std::set<std::string> ClassesRoot()
{
    std::set<std::string> out;
    DumpKey(HKEY_CLASSES_ROOT, L"", out);
    return out;
}
} // namespace kolbrin_test
