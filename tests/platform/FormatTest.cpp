/*
 * Pins down the printf-style formatters and the UTF-8 and UTF-16LE conversions. W and A pass
 * variadic arguments to the va_list functions and return the text, so conversions can be checked
 * in tables; the buffer tests call FormatW and FormatA directly to see the cut and the answered
 * length. The expectations rest on a 32-bit LONG and on a wchar_t wide enough for a whole code
 * point. Malformed text becomes U+FFFD in the UTF-8 conversions, while the UTF-16LE ones let a
 * lone surrogate through.
 */
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Format.h"
#include "platform/Types.h"

namespace
{
// Expected texts have to stay below 256 characters, since a longer result is cut to the buffer.
// The arguments are not converted to what the format asks for, so their types must match it.
std::wstring W(const wchar_t* format, ...)
{
    wchar_t buffer[256];
    va_list args;
    va_start(args, format);
    kolbrin::VFormatW(buffer, 256, format, args);
    va_end(args);
    // The return type makes a string copy of the local buffer before it goes out of scope.
    return buffer;
}

// Narrow twin of W; its 256 units are bytes, so a non-ASCII character takes several of them.
std::string A(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    kolbrin::VFormatA(buffer, 256, format, args);
    va_end(args);
    return buffer;
}

TEST(FormatW, ConversionsFollowTheWindowsDataModel)
{
    struct Case
    {
        const wchar_t* expected;
        std::wstring actual;
    };
    // Typed as LONG because %ld and %lx read 32 bits here; a plain long may be 64 bits wide. With
    // all bits set the value prints as ffffffff, with no sign extension.
    const LONG minusFive = -5;
    const LONG allBits = static_cast<LONG>(0xFFFFFFFFu);
    // W runs while the table is built, so a row holds finished text. Some rows need working out:
    // %hd keeps 16 bits, so 65535 is -1 and 65536 + 5 is 5. The width 18 in %#018I64x includes
    // "0x", leaving 16 digits. A width of -5 passed for * means left-aligned in 5, and a precision
    // of -1 counts as none given. In %08.3f the sign takes one of the eight places, before the
    // zeros.
    const Case cases[] = {
        {L"42", W(L"%d", 42)},
        {L"-7 -7", W(L"%i %d", -7, -7)},
        {L"   42", W(L"%5d", 42)},
        {L"42   |", W(L"%-5d|", 42)},
        {L"-0042", W(L"%05d", -42)},
        {L"+42| 42", W(L"%+d|% d", 42, 42)},
        {L"007", W(L"%.3d", 7)},
        {L"  007", W(L"%05.3d", 7)}, // a precision turns the zero flag off
        {L"[]", W(L"[%.0d]", 0)},
        {L"ff FF 0xff 0XFF 0", W(L"%x %X %#x %#X %#x", 255, 255, 255, 255, 0)},
        {L"10 010", W(L"%o %#o", 8, 8)},
        {L"4294967295", W(L"%u", 0xFFFFFFFFu)},
        {L"-5 ffffffff", W(L"%ld %lx", minusFive, allBits)}, // l is LONG: 32 bits
        {L"-9223372036854775808", W(L"%I64d", static_cast<LONGLONG>(INT64_MIN))},
        {L"18446744073709551615", W(L"%I64u", static_cast<ULONGLONG>(UINT64_MAX))},
        {L"123456789abcdef 123456789ABCDEF", W(L"%I64x %I64X", 0x123456789ABCDEFull, 0x123456789ABCDEFull)},
        {L"-1234567890123", W(L"%lld", -1234567890123LL)},
        {L"0x0000000123456789", W(L"%#018I64x", 0x123456789ull)},
        {L"-1 5", W(L"%hd %hu", 65535, 65536 + 5)},
        {L"12 -3", W(L"%I32d %I32d", 12, -3)},
        {L"A b c", W(L"%c %hc %C", L'A', 'b', 'c')},
        {L"\x20AC", W(L"%lc", 0x20AC)},
        {L"wide wide wide", W(L"%s %ls %ws", L"wide", L"wide", L"wide")},
        {L"narrow narrow", W(L"%hs %S", "narrow", "narrow")},
        {L"h\x00E9\x20AC", W(L"%hs", "h\xC3\xA9\xE2\x82\xAC")},
        {L"a\xFFFD\x62", W(L"%hs", "a\xFF\x62")}, // a malformed byte before "b"
        {L"ab", W(L"%.2s", L"abcdef")},
        {L"   ab|ab   |", W(L"%5s|%-5s|", L"ab", L"ab")},
        {L"(null) (null)", W(L"%s %hs", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr))},
        {L"   42|42   |42   |", W(L"%*d|%-*d|%*d|", 5, 42, 5, 42, -5, 42)},
        {L"007 ab 7", W(L"%.*d %.*s %.*d", 3, 7, 2, L"abc", -1, 7)},
        {L"1.500000 3.14    3.142 -003.142", W(L"%f %.2f %8.3f %08.3f", 1.5, 3.14159, 3.14159, -3.14159)},
        {L"1.250000e+02 1E+06 0.5", W(L"%e %G %g", 125.0, 1e6, 0.5)},
        {L"  inf", W(L"%05.1f", HUGE_VAL)}, // no zeros before an infinity
        {L"100%", W(L"%d%%", 100)},
        {L"0000000000001234", W(L"%p", reinterpret_cast<void*>(0x1234))},
        {L"%q %n 5", W(L"%q %n %d", 5)}, // unknown and refused conversions stand as written, reading nothing
        {L"end%", W(L"end%")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(FormatA, NarrowVariantWritesWideArgumentsAsUtf8)
{
    // In a narrow format %s takes narrow text and %S wide text, the reverse of FormatW. The wide
    // arguments come out as UTF-8: two bytes for U+00E9, three for U+20AC.
    EXPECT_EQ(A("%s|%ls|%S|%d|%c", "abc", L"h\x00E9", L"\x20AC", -3, 'z'), "abc|h\xC3\xA9|\xE2\x82\xAC|-3|z");
    EXPECT_EQ(A("%I64X %lu", 0xABCDEF0123ull, 0xFFFFFFFFu), "ABCDEF0123 4294967295");
    EXPECT_EQ(A("%hs %ws %C", "n", L"w", L'\x00E9'), "n w \xC3\xA9");
}

TEST(Format, CutsAtTheBufferEndAndAnswersTheWholeLength)
{
    // Guard units after the buffer must stay untouched.
    wchar_t wide[8 + 4];
    std::fill(std::begin(wide), std::end(wide), L'#');
    // The whole text is 8 + 1 + 5 = 14 characters, and the terminator is not counted. Capacity 8
    // keeps seven of them plus the terminator.
    EXPECT_EQ(kolbrin::FormatW(wide, 8, L"%s-%d", L"abcdefgh", 12345), 14u);
    EXPECT_STREQ(wide, L"abcdefg");
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(wide[i], L'#');

    // Room for the terminator alone: the text is empty, but its length is still answered.
    EXPECT_EQ(kolbrin::FormatW(wide, 1, L"%d", 123), 3u);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(kolbrin::FormatW(nullptr, 0, L"%d", 123), 3u); // length only
    EXPECT_EQ(kolbrin::FormatW(wide, 8, L"abc"), 3u);        // fits: answer below capacity
    EXPECT_STREQ(wide, L"abc");

    // A narrow text is cut before a character that does not fit whole.
    char narrow[4 + 4];
    std::memset(narrow, '#', sizeof(narrow));
    // The text needs 2 + 3 bytes. Capacity 4 leaves three beside the terminator, so after the
    // first character one byte remains and the second is dropped whole.
    EXPECT_EQ(kolbrin::FormatA(narrow, 4, "%ls", L"\x00E9\x20AC"), 5u);
    EXPECT_STREQ(narrow, "\xC3\xA9");
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(narrow[i], '#');
    // The same rule holds for literal text in the format: after "x" one byte is free, too few for
    // the three-byte character.
    EXPECT_EQ(kolbrin::FormatA(narrow, 3, "x\xE2\x82\xAC"), 4u);
    EXPECT_STREQ(narrow, "x");
}

TEST(Format, HugeWidthsAndPrecisionsCostOnlyTheRoomLeft)
{
    wchar_t buffer[16];
    // The time limit checked at the end covers all the calls below; padding has to be counted, not
    // produced one unit at a time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%2147483647d", 1), 2147483647u);
    EXPECT_EQ(std::wstring(buffer), std::wstring(15, L' '));
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%.2147483647d", 1), 2147483647u);
    EXPECT_EQ(std::wstring(buffer), std::wstring(15, L'0'));
    // The bar after the padding brings the length to 2147483648, one more than an int can hold.
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%-2147483647s|", L"x"), 2147483648u);
    EXPECT_EQ(std::wstring(buffer), L"x" + std::wstring(14, L' '));
    // A negative width means left-aligned, and the magnitude of INT_MIN does not fit an int
    // either.
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%*d", INT_MIN, 1), 2147483648u);
    // A width past INT_MAX is taken as INT_MAX.
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%99999999999999999999d", 1), 2147483647u);
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%2147483647f", 1.0), 2147483647u);
    // Floating precision is bounded: "1." and 500 digits.
    EXPECT_EQ(kolbrin::FormatW(buffer, 16, L"%.100000f", 1.0), 502u);
    EXPECT_EQ(std::wstring(buffer), L"1." + std::wstring(13, L'0'));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Utf8, ConversionsRoundTripAndReplaceMalformedInput)
{
    // One character for each UTF-8 length from one to four bytes.
    const std::wstring text = L"a\x00E9\x20AC\x1F600";
    const std::string bytes = kolbrin::WideToUtf8(text);
    EXPECT_EQ(bytes, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(kolbrin::Utf8ToWide(bytes), text);
    // Stray continuation, overlong form, encoded surrogate, cut sequence.
    EXPECT_EQ(kolbrin::Utf8ToWide("\x80\xC0\xAF\xED\xA0\x80\xE2\x82"),
              std::wstring(L"\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD\xFFFD"));
    // A lone surrogate has no UTF-8 form, so the bytes of U+FFFD take its place.
    EXPECT_EQ(kolbrin::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    char small[5];
    // Here the answer is the number of bytes written, not the full length that the Format
    // functions give. One and two bytes fit; three more plus the terminator would need seven.
    EXPECT_EQ(kolbrin::WideToUtf8(text, small, sizeof(small)), 3u);
    EXPECT_STREQ(small, "a\xC3\xA9");
}

TEST(Utf16Le, SurrogatePairsRoundTripAndOddBytesAreDropped)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        std::vector<std::uint8_t> bytes;
        std::wstring back; // what the bytes read back as
    };
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give the unit D83D and its lower
    // ten, 0x200, give DE00, each stored low byte first. The last row is the one whose text does
    // not come back, because a value above 0x10FFFF is written as U+FFFD.
    const Case cases[] = {
        {"ascii", L"Ab", {'A', 0, 'b', 0}, L"Ab"},
        {"bmp", L"\u00E9\uFFFD", {0xE9, 0x00, 0xFD, 0xFF}, L"\u00E9\uFFFD"},
        {"pair", L"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}, L"\U0001F600"},
        {"lone high surrogate",
         std::wstring(1, static_cast<wchar_t>(0xD800)),
         {0x00, 0xD8},
         std::wstring(1, static_cast<wchar_t>(0xD800))},
        {"beyond unicode", std::wstring(1, static_cast<wchar_t>(0x110000)), {0xFD, 0xFF}, L"\uFFFD"},
    };
    for (const Case& c : cases)
    {
        // The seed byte shows that the call appends: a call that cleared the vector would lose it,
        // and the erase would then take a byte of the result.
        std::vector<std::uint8_t> out = {0x55};
        kolbrin::WideToUtf16Le(c.text, out);
        out.erase(out.begin()); // appends to what is there
        EXPECT_EQ(out, c.bytes) << c.name;
        EXPECT_EQ(kolbrin::Utf16LeToWide(c.bytes.data(), c.bytes.size()), c.back) << c.name;
    }
    const std::uint8_t odd[] = {'A', 0, 'B'};
    EXPECT_EQ(kolbrin::Utf16LeToWide(odd, sizeof(odd)), L"A");
    const std::uint8_t cutPair[] = {0x3D, 0xD8, 'x', 0};
    // A high surrogate that no low one follows stays as it is, and the unit after it is read on
    // its own rather than swallowed.
    EXPECT_EQ(kolbrin::Utf16LeToWide(cutPair, sizeof(cutPair)), std::wstring(1, static_cast<wchar_t>(0xD83D)) + L"x");
}
} // namespace
