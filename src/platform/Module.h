// The module: its handle, its path (GetModuleFileNameW) and the INI file beside it.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

using HMODULE = void*;
using HINSTANCE = HMODULE;

// Copies the path of the module (null: the process's executable) with its terminator; a path that does not fit is
// cut to size - 1 characters and terminated, and size is answered. Otherwise answers the characters copied,
// terminator excluded; 0 when the handle names no loaded object.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

namespace kolbrin
{
// The handle of this module: the value the module entry stored, else the load address of the object that holds
// this code (the shared library, or the executable a static build is linked into).
HMODULE ModuleHandle();
// The module entry stores its instance handle here on process attach.
void SetModuleHandle(HMODULE module);

// Tests place the module elsewhere: GetModuleFileNameW answers this path for any non-null handle while it is set;
// null removes it.
void SetModulePathOverride(const wchar_t* path);

// The part of a path after its last '/' (the whole path when it has none).
std::wstring_view FileNamePart(std::wstring_view path);
// The INI file that belongs to a module: the path cut at the last "." of its file name, plus ".ini"; a file name
// without "." gets ".ini" appended. Answers "" for a path without a file name.
std::wstring IniPathForModule(std::wstring_view modulePath);
} // namespace kolbrin
