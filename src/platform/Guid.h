// GUID with comparison and its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>

#include "platform/Types.h"

struct GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// A total order (Data1, Data2, Data3, Data4 bytewise) so that GUIDs can key ordered maps.
bool operator<(const GUID& a, const GUID& b);

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr CLSID CLSID_NULL = GUID_NULL;

// Writes the 38-character text and a terminating zero; answers the characters written including the zero,
// or 0 when cchMax is below 39.
int StringFromGUID2(const GUID& guid, wchar_t* buffer, int cchMax);

namespace kolbrin
{
std::string GuidToString(const GUID& guid);
std::wstring GuidToWString(const GUID& guid);
// Parses the text form (braces optional, hex digits in either case); false when the text is malformed.
bool GuidFromString(const std::string& text, GUID& out);
} // namespace kolbrin
