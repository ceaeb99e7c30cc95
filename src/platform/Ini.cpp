/*
 * Looks up one key in an INI file and answers it as text or as a number. Each lookup reads the
 * whole file into wide text, walks its lines once and stops at the first match, so no state is
 * kept between calls. A missing file, section or key travels up as an empty optional, and the two
 * public functions turn that into the caller's default.
 */
#include "platform/Ini.h"

#include <cwctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace
{
// An INI file larger than this is no configuration file: it is not read.
constexpr std::size_t kMaxIniBytes = 16 * 1024 * 1024;

// Folds one character at a time with towupper, so the result for letters outside ASCII depends on
// the current C locale, and names of different length never match.
bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

std::optional<std::wstring> ReadText(LPCWSTR fileName)
{
    if (fileName == nullptr || fileName[0] == 0)
        return std::nullopt;
    std::ifstream in(kolbrin::WideToUtf8(fileName), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the test
    // of gcount. A file of 5000 bytes comes as 4096, then 904, then 0, which ends the loop.
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0)
    {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked while reading, so an oversized file costs at most the limit plus one chunk
        // before it is given up.
        if (bytes.size() > kMaxIniBytes)
            return std::nullopt;
    }
    // Only the byte-order mark selects UTF-16LE; without it the bytes are taken as UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        return kolbrin::Utf16LeToWide(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
    }
    std::string_view view(bytes);
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    return kolbrin::Utf8ToWide(view);
}

// The value of the key, unquoted; nullopt when the file, the section or the key is missing.
std::optional<std::wstring> FindValue(LPCWSTR section, LPCWSTR key, LPCWSTR fileName)
{
    if (section == nullptr || key == nullptr)
        return std::nullopt;
    const std::optional<std::wstring> text = ReadText(fileName);
    if (!text)
        return std::nullopt;
    const std::wstring_view wantedSection = kolbrin::TrimBlanks(section);
    const std::wstring_view wantedKey = kolbrin::TrimBlanks(key);
    std::wstring_view rest(*text);
    bool inSection = false;
    bool seenSection = false;
    while (!rest.empty())
    {
        const std::size_t end = rest.find(L'\n');
        const std::wstring_view line = kolbrin::TrimBlanks(rest.substr(0, end));
        // The last line may lack its newline. The case is needed because npos + 1 wraps to 0,
        // which would start the text over and loop forever.
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == L';')
            continue;
        if (line.front() == L'[')
        {
            // Only the first section of that name is searched.
            if (inSection)
                return std::nullopt;
            // In "[ab]" the bracket is at 3 and the name is the 2 characters from 1. Without a
            // closing bracket the rest of the line is the name.
            const std::size_t close = line.find(L']');
            const std::wstring_view name =
                kolbrin::TrimBlanks(line.substr(1, close == std::wstring_view::npos ? line.npos : close - 1));
            inSection = !seenSection && EqualNoCase(name, wantedSection);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // The first equals sign splits the line, so "a=b=c" has the value "b=c". A semicolon after
        // the value does not start a comment; it stays in the value.
        const std::size_t eq = line.find(L'=');
        if (eq == std::wstring_view::npos || !EqualNoCase(kolbrin::TrimBlanks(line.substr(0, eq)), wantedKey))
            continue;
        std::wstring_view value = kolbrin::TrimBlanks(line.substr(eq + 1));
        // The length test keeps a lone quote from serving as both opening and closing one. Blanks
        // inside the quotes survive, since trimming came first.
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::wstring(value);
    }
    return std::nullopt;
}

// With size 4, "abcdef" is cut to "abc" and answers 3, just as "abc" does, so an answer of size -
// 1 does not tell whether the value was cut.
DWORD CopyOut(std::wstring_view value, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const std::size_t n = value.size() < size ? value.size() : size - 1;
    value.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}
} // namespace

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    const std::optional<std::wstring> value = FindValue(section, key, fileName);
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    const wchar_t* p = value->c_str();
    // Blanks can still lead here when the value was quoted. The terminating zero ends this and the
    // digit loops.
    while (kolbrin::IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    // Unsigned, so that too many digits wrap around instead of overflowing a signed type. "0x1F"
    // gives 1 * 16 + 15 = 31, and "-5" gives 0u - 5, which reads as -5 once cast to INT.
    UINT result = 0;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X'))
    {
        for (p += 2;; ++p)
        {
            UINT digit;
            if (*p >= L'0' && *p <= L'9')
                digit = static_cast<UINT>(*p - L'0');
            else if (*p >= L'a' && *p <= L'f')
                digit = static_cast<UINT>(*p - L'a' + 10);
            else if (*p >= L'A' && *p <= L'F')
                digit = static_cast<UINT>(*p - L'A' + 10);
            else
                break;
            result = result * 16 + digit;
        }
    }
    else
    {
        for (; *p >= L'0' && *p <= L'9'; ++p)
            result = result * 10 + static_cast<UINT>(*p - L'0');
    }
    return negative ? 0u - result : result;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    const std::optional<std::wstring> value = FindValue(section, key, fileName);
    // A key that is present with an empty value answers the empty text, unlike the integer form,
    // which falls back to its default.
    if (value)
        return CopyOut(*value, buffer, size);
    std::wstring_view fallback = defaultValue != nullptr ? defaultValue : L"";
    while (!fallback.empty() && kolbrin::IsBlank(fallback.back()))
        fallback.remove_suffix(1);
    return CopyOut(fallback, buffer, size);
}
