// The bounded formatter for the Windows-style format strings of the system's texts, and the conversions between
// wide text and UTF-8 (the 8-bit code page of this platform).
//
// Conversions: %d %i (signed), %u %x %X %o (unsigned), %c, %s, %p, %f %e %E %g %G, %%.
// Sizes follow the Windows data model: none, h, hh and l are 32 bits or less (l is LONG), ll, I64, L, j, z, t and I
// are 64 bits, I32 is 32 bits.
// Strings and characters: %s and %c take the format's own width (a wide string in a wide format), %S and %C the
// other width, %hs %hc are always narrow, %ls %ws %lc %wc always wide; a null string prints "(null)".
// Flags "-+ 0#", widths and precisions (also "*", read as int) as in printf; a string's precision counts
// characters. %p prints the pointer as 16 upper-case hexadecimal digits. Floating precisions above 500 are taken as
// 500. Any other conversion (%n among them) is copied as it stands and reads no argument.
//
// The formatter never writes past its buffer: a text that does not fit is cut at a character boundary and
// terminated. It answers the length of the whole text, terminator excluded, as if the buffer had been large enough
// (saturated at SIZE_MAX): the text was cut when the answer is not below the capacity.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolbrin
{
std::size_t VFormatW(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args);
std::size_t FormatW(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...);

// The narrow variant: wide arguments are written as UTF-8.
std::size_t VFormatA(char* buffer, std::size_t capacity, const char* format, va_list args);
std::size_t FormatA(char* buffer, std::size_t capacity, const char* format, ...);

// UTF-8 from wide text; a value that is no Unicode scalar value becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);
// Bounded form: writes whole characters only, terminates, answers the bytes written (terminator excluded).
std::size_t WideToUtf8(std::wstring_view text, char* buffer, std::size_t capacity);
// Wide text from UTF-8; each byte of a malformed sequence becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);

// The text as a JSON string in quotes: quote and backslash escaped, control characters as \u00XX, the rest (UTF-8
// among it) as it stands.
std::string QuoteJson(std::string_view text);

// Blanks around a value in a text line: space, tab, carriage return, vertical tab and form feed.
bool IsBlank(wchar_t c);
// The text without the blanks at either end.
std::wstring_view TrimBlanks(std::wstring_view text);

// The UTF-16LE form in which Windows writes wide text to files, streams and the registry.
// Appends the units of the text to out: a character above U+FFFF as a surrogate pair, a value above U+10FFFF as
// U+FFFD; a lone surrogate stays as it is.
void WideToUtf16Le(std::wstring_view text, std::vector<std::uint8_t>& out);
// Wide text from UTF-16LE bytes: a surrogate pair becomes one character, a surrogate without its partner stays
// as it is, an odd last byte is dropped.
std::wstring Utf16LeToWide(const std::uint8_t* data, std::size_t bytes);
} // namespace kolbrin
