/*
 * Compares GUIDs and converts them to and from their registry text. One narrow formatter produces
 * the text, and both wide forms widen its result character by character, which works because it
 * holds nothing but ASCII. Parsing goes the other way, reading each field at a fixed position, and
 * hands over a GUID only once the whole text has been accepted.
 */
#include "platform/Guid.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// The fields are compared as numbers rather than as raw memory: on a little-endian machine memcmp
// would put 0x00000100 before 0x00000001.
bool operator<(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) < 0;
}

namespace kolbrin
{
std::string GuidToString(const GUID& g)
{
    // The text takes 38 characters and its zero one more, so 39 of the 40 are used.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::wstring GuidToWString(const GUID& g)
{
    const std::string narrow = GuidToString(g);
    return std::wstring(narrow.begin(), narrow.end());
}

namespace
{
// Checking each character rejects signs, blanks and an "0x" prefix, which strtoull would accept.
// "2F" gives 2 * 16 + 15 = 47. On a bad digit out already holds a partial value, so callers must
// not use it after false.
bool HexValue(const std::string& s, size_t pos, size_t digits, unsigned long long& out)
{
    if (pos + digits > s.size())
        return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i)
    {
        const char c = s[pos + i];
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        out = out * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                          : std::tolower(c) - 'a' + 10);
    }
    return true;
}
} // namespace

bool GuidFromString(const std::string& textIn, GUID& out)
{
    std::string text = textIn;
    // Braces are dropped only as a pair; a text with just one has 37 characters and fails the
    // length check below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    unsigned long long v = 0;
    GUID g{};
    if (!HexValue(text, 0, 8, v))
        return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!HexValue(text, 9, 4, v))
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!HexValue(text, 14, 4, v))
        return false;
    g.Data3 = static_cast<WORD>(v);
    // The step from 21 to 24 skips the last dash, at 23.
    const size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i)
    {
        if (!HexValue(text, bytePos[i], 2, v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    // Assigned last, so a malformed text leaves the caller's GUID untouched.
    out = g;
    return true;
}
} // namespace kolbrin

int StringFromGUID2(const GUID& guid, wchar_t* buffer, int cchMax)
{
    if (buffer == nullptr || cchMax < 39)
        return 0;
    const std::string text = kolbrin::GuidToString(guid);
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<wchar_t>(text[i]);
    buffer[text.size()] = L'\0';
    return static_cast<int>(text.size() + 1);
}
