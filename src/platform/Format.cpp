/*
 * Formats printf-style text into bounded wide or narrow buffers, and converts text between wide
 * strings, UTF-8 and UTF-16LE. The formatting entry points share one template, which parses each
 * conversion into a Spec, fetches its argument and passes both to an emitter. The emitters write
 * through a Sink, which stores what fits but counts the whole text. Wide text is handled as one
 * code point per wchar_t, so a pair of UTF-16 surrogates becomes a single element. The UTF-8
 * encoder and decoder put U+FFFD in place of what they cannot represent.
 */
#include "platform/Format.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace
{
constexpr char32_t kReplacement = 0xFFFD;
// With 309 integer digits, the point and a sign this makes at most 811 characters, which keeps
// EmitFloat within its 1024.
constexpr int kMaxFloatPrecision = 500;

// A sum that would overflow sticks at SIZE_MAX; wrapped to a small number, it would look like a
// text that fitted.
std::size_t SaturatingAdd(std::size_t a, std::size_t b)
{
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// Surrogates are halves of a UTF-16 pair and not characters, so they are excluded along with
// values past U+10FFFF.
bool IsScalar(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Encodes one code point; answers the byte count (1 to 4).
int EncodeUtf8(char32_t c, char out[4])
{
    if (!IsScalar(c))
        c = kReplacement;
    if (c < 0x80)
    {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        // The lead byte takes the top 4 bits and two continuation bytes take 6 each: U+20AC gives
        // E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Decodes one character of at most `size` bytes (size >= 1); answers it and the bytes it took. A malformed
// sequence (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short) gives U+FFFD for one byte.
char32_t DecodeUtf8(const unsigned char* p, std::size_t size, std::size_t& used)
{
    // Set before any test, so that each malformed case consumes one byte: callers keep advancing
    // and try again at the next byte.
    used = 1;
    const unsigned char b = p[0];
    if (b < 0x80)
        return b;
    std::size_t n;
    char32_t c;
    // The smallest value that needs a sequence of this length. C0 80 decodes to 0, which is below
    // 0x80, and is refused as overlong.
    char32_t min;
    if ((b & 0xE0) == 0xC0)
        n = 2, c = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0)
        n = 3, c = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0)
        n = 4, c = b & 0x07, min = 0x10000;
    else
        return kReplacement;
    // Must come before the loop, which reads the continuation bytes without looking at size again.
    if (n > size)
        return kReplacement;
    for (std::size_t i = 1; i < n; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || !IsScalar(c))
        return kReplacement;
    used = n;
    return c;
}

// Where the formatted text goes: counts every unit of the whole text, stores only whole characters that leave
// room for the terminator, and stores nothing more once one did not fit (the text stays a prefix).
template <typename Ch> class Sink
{
public:
    // A null buffer counts as capacity 0. Such a sink is full from the start, so it only counts,
    // and the m_cap - 1 in the storing methods is never computed from 0.
    Sink(Ch* buffer, std::size_t capacity) : m_p(buffer), m_cap(buffer != nullptr ? capacity : 0)
    {
        m_bFull = m_cap == 0;
    }

    // Stores the units of one character at once, or none of them.
    void PutUnits(const Ch* units, std::size_t n)
    {
        // Counted before the test for room, so that the total covers the text that is not stored.
        m_total = SaturatingAdd(m_total, n);
        if (m_bFull)
            return;
        // m_pos never passes m_cap - 1, so the subtraction cannot wrap, and one unit stays free
        // for the terminator. With capacity 4 and 2 units stored, a two-byte character is refused,
        // and a one-byte character after it is dropped too.
        if (n > m_cap - 1 - m_pos)
        {
            m_bFull = true;
            return;
        }
        std::memcpy(m_p + m_pos, units, n * sizeof(Ch));
        m_pos += n;
    }

    void Put(char32_t c)
    {
        if constexpr (sizeof(Ch) == 1)
        {
            char bytes[4];
            PutUnits(bytes, static_cast<std::size_t>(EncodeUtf8(c, bytes)));
        }
        else
        {
            // A wide unit holds a whole code point, so no surrogate pair is made here.
            const Ch unit = static_cast<Ch>(c);
            PutUnits(&unit, 1);
        }
    }

    // `count` copies of an ASCII character; a huge count costs no more than the room left.
    void Repeat(char c, std::size_t count)
    {
        m_total = SaturatingAdd(m_total, count);
        if (m_bFull || count == 0)
            return;
        // Unlike PutUnits, this may store part of the request, since each copy is a whole
        // character. A count beyond the room left fills the buffer and marks it full.
        const std::size_t room = m_cap - 1 - m_pos;
        const std::size_t n = count < room ? count : room;
        for (std::size_t i = 0; i < n; ++i)
            m_p[m_pos++] = static_cast<Ch>(c);
        if (n < count)
            m_bFull = true;
    }

    void PutAscii(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            Put(static_cast<unsigned char>(s[i]));
    }

    // Terminates the text if there is a buffer and answers the full length without the terminator.
    // An answer at or above the capacity therefore means that the text was cut.
    std::size_t Finish()
    {
        if (m_cap > 0)
            m_p[m_pos] = 0;
        return m_total;
    }

private:
    Ch* m_p;
    std::size_t m_cap;
    std::size_t m_pos = 0;
    std::size_t m_total = 0;
    bool m_bFull = false;
};

// One parsed conversion. bPrecision tells a missing precision from a precision of 0: for the value
// 0, %d prints "0" and %.0d prints nothing.
struct Spec
{
    bool bLeft = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bZero = false;
    bool bAlt = false;
    std::size_t width = 0;
    bool bPrecision = false;
    std::size_t precision = 0;
};

// The length prefix of a conversion. For integers Long and Default both fetch 32 bits; they differ
// for strings and characters, where Long selects the wide kind.
enum class Size
{
    Default,
    Char,  // hh
    Short, // h
    Long,  // l: 32 bits, as LONG
    Int64, // ll, I64, L, j, z, t, I
    Wide   // w (strings and characters only)
};

template <typename Ch> void Pad(Sink<Ch>& out, std::size_t width, std::size_t length)
{
    if (width > length)
        out.Repeat(' ', width - length);
}

template <typename Ch>
void EmitInteger(Sink<Ch>& out, const Spec& spec, bool negative, bool isSigned, std::uint64_t magnitude, unsigned base,
                 bool upper)
{
    // The longest case is a 64-bit value in octal, which takes 22 digits.
    char digits[24];
    std::size_t nDigits = 0;
    if (!(spec.bPrecision && spec.precision == 0 && magnitude == 0))
    {
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[24];
        do
        {
            // Division yields the lowest digit first, hence the reversal below. The do loop gives
            // the value 0 its one digit.
            reversed[nDigits++] = set[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
        for (std::size_t i = 0; i < nDigits; ++i)
            digits[i] = reversed[nDigits - 1 - i];
    }
    std::size_t zeros = spec.bPrecision && spec.precision > nDigits ? spec.precision - nDigits : 0;
    // The # flag promises a leading 0 in octal and adds one only if the precision has not: 8
    // prints as "010" with %#o and also with %#.3o.
    if (base == 8 && spec.bAlt && zeros == 0 && (nDigits == 0 || digits[0] != '0'))
        zeros = 1;
    char prefix[2];
    std::size_t nPrefix = 0;
    // Sign flags count only for signed conversions, and the 0x prefix is left off for the value 0.
    if (isSigned)
    {
        if (negative)
            prefix[nPrefix++] = '-';
        else if (spec.bPlus)
            prefix[nPrefix++] = '+';
        else if (spec.bSpace)
            prefix[nPrefix++] = ' ';
    }
    else if (base == 16 && spec.bAlt && nDigits > 0 && !(nDigits == 1 && digits[0] == '0'))
    {
        prefix[nPrefix++] = '0';
        prefix[nPrefix++] = upper ? 'X' : 'x';
    }
    // For %8.3d and -5 there is one digit, two zeros and a sign, so length is 4 and four spaces go
    // in front: "    -005".
    const std::size_t length = SaturatingAdd(nPrefix + nDigits, zeros);
    if (spec.bLeft)
    {
        out.PutAscii(prefix, nPrefix);
        out.Repeat('0', zeros);
        out.PutAscii(digits, nDigits);
        Pad(out, spec.width, length);
    }
    else if (spec.bZero && !spec.bPrecision)
    {
        // Zero fill goes between prefix and digits: %05d of -42 has length 3 and gives "-0042". An
        // explicit precision switches the 0 flag off, and so does left alignment.
        out.PutAscii(prefix, nPrefix);
        if (spec.width > length)
            out.Repeat('0', spec.width - length);
        out.Repeat('0', zeros);
        out.PutAscii(digits, nDigits);
    }
    else
    {
        Pad(out, spec.width, length);
        out.PutAscii(prefix, nPrefix);
        out.Repeat('0', zeros);
        out.PutAscii(digits, nDigits);
    }
}

template <typename Ch> void EmitFloat(Sink<Ch>& out, const Spec& spec, char conversion, double value)
{
    // Rebuilds the conversion for snprintf without width, left or zero flags. Those are applied
    // below, so a huge width never has to fit into the local text buffer.
    char format[16];
    std::size_t n = 0;
    format[n++] = '%';
    if (spec.bPlus)
        format[n++] = '+';
    if (spec.bSpace)
        format[n++] = ' ';
    if (spec.bAlt)
        format[n++] = '#';
    format[n++] = '.';
    format[n++] = '*';
    format[n++] = conversion;
    format[n] = 0;
    const int precision =
        spec.bPrecision ? static_cast<int>(spec.precision < kMaxFloatPrecision ? spec.precision : kMaxFloatPrecision)
                        : 6;
    // 309 integer digits of the largest double, the point, the precision and a sign fit.
    char text[1024];
    const int written = std::snprintf(text, sizeof(text), format, precision, value);
    if (written < 0)
        return;
    // snprintf answers the untruncated length, so it is capped at what the buffer really holds.
    const std::size_t length =
        static_cast<std::size_t>(written) < sizeof(text) ? static_cast<std::size_t>(written) : sizeof(text) - 1;
    if (spec.bLeft)
    {
        out.PutAscii(text, length);
        Pad(out, spec.width, length);
    }
    else if (spec.bZero && std::isfinite(value))
    {
        // The fill must follow the sign: %08.2f of -1.5 is "-1.50", and three zeros make it
        // "-0001.50". Infinities and NaN take the space-padded branch instead.
        const std::size_t sign = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
        out.PutAscii(text, sign);
        if (spec.width > length)
            out.Repeat('0', spec.width - length);
        out.PutAscii(text + sign, length - sign);
    }
    else
    {
        Pad(out, spec.width, length);
        out.PutAscii(text, length);
    }
}

template <typename Ch> void EmitNarrowString(Sink<Ch>& out, const Spec& spec, const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    // The string must be terminated even when a precision limits it, because its whole length is
    // measured first.
    const std::size_t size = std::strlen(s);
    const std::size_t limit = spec.bPrecision ? spec.precision : SIZE_MAX;
    // Width and precision count characters, not bytes. This first pass counts them, since padding
    // on the left has to be written before the text: an "é" of two bytes under %3s gets two
    // spaces.
    std::size_t chars = 0;
    for (std::size_t pos = 0, used = 0; pos < size && chars < limit; pos += used, ++chars)
        DecodeUtf8(p + pos, size - pos, used);
    if (!spec.bLeft)
        Pad(out, spec.width, chars);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < chars; ++i)
    {
        std::size_t used = 0;
        const char32_t c = DecodeUtf8(p + pos, size - pos, used);
        if constexpr (sizeof(Ch) == 1)
            out.PutUnits(s + pos, used); // a narrow target gets the bytes as they stand
        else
            out.Put(c);
        pos += used;
    }
    if (spec.bLeft)
        Pad(out, spec.width, chars);
}

template <typename Ch> void EmitWideString(Sink<Ch>& out, const Spec& spec, const wchar_t* s)
{
    std::size_t chars = 0;
    const std::size_t limit = spec.bPrecision ? spec.precision : SIZE_MAX;
    // The limit is tested before the element is read, so an array without a terminator is fine if
    // the precision stays within it.
    while (chars < limit && s[chars] != 0)
        ++chars;
    if (!spec.bLeft)
        Pad(out, spec.width, chars);
    for (std::size_t i = 0; i < chars; ++i)
        out.Put(static_cast<char32_t>(s[i]));
    if (spec.bLeft)
        Pad(out, spec.width, chars);
}

template <typename Ch> void EmitChar(Sink<Ch>& out, const Spec& spec, bool wide, int value)
{
    if (!spec.bLeft)
        Pad(out, spec.width, 1);
    if (wide)
        out.Put(static_cast<char32_t>(static_cast<wchar_t>(value)));
    else
    {
        // In a narrow target the byte is stored as it stands. In a wide one only ASCII has a
        // certain meaning, so a byte from 0x80 up becomes U+FFFD.
        const unsigned char byte = static_cast<unsigned char>(value);
        if constexpr (sizeof(Ch) == 1)
        {
            const char unit = static_cast<char>(byte);
            out.PutUnits(&unit, 1);
        }
        else
            out.Put(byte < 0x80 ? byte : kReplacement);
    }
    if (spec.bLeft)
        Pad(out, spec.width, 1);
}

// The units of one literal character of the format (a whole UTF-8 sequence in a narrow format).
template <typename Ch> std::size_t LiteralLength(const Ch* p)
{
    if constexpr (sizeof(Ch) == 1)
    {
        // Offers the decoder at most 4 bytes and stops at the terminator, so a sequence cut short
        // at the end of the format is not read past. Taking whole sequences lets the Sink keep or
        // drop a character as one.
        std::size_t size = 1;
        while (size < 4 && p[size] != 0)
            ++size;
        std::size_t used = 0;
        DecodeUtf8(reinterpret_cast<const unsigned char*>(p), size, used);
        return used;
    }
    else
        return 1;
}

// A width or precision; past INT_MAX it stays INT_MAX.
template <typename Ch> std::size_t ReadNumber(const Ch*& p)
{
    std::size_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        const std::size_t d = static_cast<std::size_t>(*p++ - '0');
        // The test runs before the multiplication, so v cannot overflow: 214748364 followed by 7
        // gives INT_MAX exactly, and followed by 8 is clamped to it. Further digits are still
        // consumed, which leaves p behind the number.
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
    }
    return v;
}

template <typename Ch> std::size_t Format(Ch* buffer, std::size_t capacity, const Ch* format, va_list argsIn)
{
    constexpr bool kWideFormat = sizeof(Ch) != 1;
    Sink<Ch> out(buffer, capacity);
    if (format == nullptr)
        return out.Finish();
    va_list args;
    // The walk consumes a copy, so the caller's list keeps its position and remains the caller's
    // to end.
    va_copy(args, argsIn);
    const Ch* p = format;
    while (*p != 0)
    {
        if (*p != '%')
        {
            const std::size_t n = LiteralLength(p);
            out.PutUnits(p, n);
            p += n;
            continue;
        }
        // Remembered so that a cut or unknown conversion can be printed as it was written.
        const Ch* start = p++;
        if (*p == '%')
        {
            out.Put('%');
            ++p;
            continue;
        }
        Spec spec;
        for (;; ++p)
        {
            if (*p == '-')
                spec.bLeft = true;
            else if (*p == '+')
                spec.bPlus = true;
            else if (*p == ' ')
                spec.bSpace = true;
            else if (*p == '0')
                spec.bZero = true;
            else if (*p == '#')
                spec.bAlt = true;
            else
                break;
        }
        if (*p == '*')
        {
            ++p;
            // Arguments are fetched in the order width, precision, value, which the caller has to
            // pass them in.
            const int w = va_arg(args, int);
            if (w < 0)
            {
                spec.bLeft = true;
                // A negative width means left alignment with its magnitude. Negating as long long
                // matters for INT_MIN, whose magnitude does not fit an int.
                spec.width = static_cast<std::size_t>(-static_cast<long long>(w));
            }
            else
                spec.width = static_cast<std::size_t>(w);
        }
        else
            spec.width = ReadNumber(p);
        if (*p == '.')
        {
            ++p;
            spec.bPrecision = true;
            if (*p == '*')
            {
                ++p;
                const int pr = va_arg(args, int);
                // A negative precision counts as none given, so the default of the conversion
                // applies.
                if (pr < 0)
                    spec.bPrecision = false;
                else
                    spec.precision = static_cast<std::size_t>(pr);
            }
            else
                spec.precision = ReadNumber(p);
        }
        Size size = Size::Default;
        if (*p == 'h')
        {
            ++p;
            size = Size::Short;
            if (*p == 'h')
            {
                ++p;
                size = Size::Char;
            }
        }
        else if (*p == 'l')
        {
            ++p;
            size = Size::Long;
            if (*p == 'l')
            {
                ++p;
                size = Size::Int64;
            }
        }
        else if (*p == 'I')
        {
            ++p;
            size = Size::Int64;
            if (p[0] == '6' && p[1] == '4')
                p += 2;
            else if (p[0] == '3' && p[1] == '2')
            {
                p += 2;
                size = Size::Default;
            }
        }
        else if (*p == 'L' || *p == 'j' || *p == 'z' || *p == 't')
        {
            ++p;
            size = Size::Int64;
        }
        else if (*p == 'w')
        {
            ++p;
            size = Size::Wide;
        }
        const Ch conversion = *p;
        // The format ended inside a conversion. What was read of it is printed, and the break
        // leaves the loop, so va_end is still reached.
        if (conversion == 0)
        {
            out.PutUnits(start, static_cast<std::size_t>(p - start));
            break;
        }
        ++p;
        switch (conversion)
        {
        case 'd':
        case 'i':
        {
            // The fetched type must match what the caller passed, or later arguments shift. Short
            // and char values arrive promoted to int and are cut back here: 65535 under %hd prints
            // -1.
            long long v = size == Size::Int64 ? va_arg(args, long long) : va_arg(args, int);
            if (size == Size::Short)
                v = static_cast<short>(v);
            else if (size == Size::Char)
                v = static_cast<signed char>(v);
            // Negated in unsigned arithmetic, because the smallest 64-bit value has no positive
            // counterpart in long long.
            const std::uint64_t magnitude =
                v < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            EmitInteger(out, spec, v < 0, true, magnitude, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        {
            // Fetching 32 bits as unsigned int avoids sign extension: -1 under %x prints ffffffff,
            // not sixteen digits.
            unsigned long long v = size == Size::Int64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
            if (size == Size::Short)
                v = static_cast<unsigned short>(v);
            else if (size == Size::Char)
                v = static_cast<unsigned char>(v);
            const unsigned base = conversion == 'u' ? 10 : (conversion == 'o' ? 8 : 16);
            EmitInteger(out, spec, false, false, v, base, conversion == 'X');
            break;
        }
        case 'p':
        {
            // Only alignment and width carry over. The precision forces two digits per byte, so a
            // pointer prints zero-filled in upper case without 0x.
            Spec hex;
            hex.bLeft = spec.bLeft;
            hex.width = spec.width;
            hex.bPrecision = true;
            hex.precision = 2 * sizeof(void*);
            EmitInteger(out, hex, false, false, reinterpret_cast<std::uintptr_t>(va_arg(args, void*)), 16, true);
            break;
        }
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            EmitFloat(out, spec, static_cast<char>(conversion), va_arg(args, double));
            break;
        case 'c':
        case 'C':
        {
            // The lower-case letter means the format's own kind and the upper-case one the other:
            // %c is wide in a wide format and narrow in a narrow one, %C the reverse. An h, l or w
            // prefix overrides this; %s and %S follow the same rule.
            bool wide = (conversion == 'c') == kWideFormat;
            if (size == Size::Short)
                wide = false;
            else if (size == Size::Long || size == Size::Wide)
                wide = true;
            EmitChar(out, spec, wide, va_arg(args, int));
            break;
        }
        case 's':
        case 'S':
        {
            bool wide = (conversion == 's') == kWideFormat;
            if (size == Size::Short)
                wide = false;
            else if (size == Size::Long || size == Size::Wide)
                wide = true;
            if (wide)
            {
                const wchar_t* s = va_arg(args, const wchar_t*);
                EmitWideString(out, spec, s != nullptr ? s : L"(null)");
            }
            else
            {
                const char* s = va_arg(args, const char*);
                EmitNarrowString(out, spec, s != nullptr ? s : "(null)");
            }
            break;
        }
        default:
            // No value is fetched for an unknown letter, so the next conversion takes the argument
            // that follows.
            out.PutUnits(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    va_end(args);
    return out.Finish();
}
} // namespace

namespace kolbrin
{
std::size_t VFormatW(wchar_t* buffer, std::size_t capacity, const wchar_t* format, va_list args)
{
    return Format<wchar_t>(buffer, capacity, format, args);
}

std::size_t FormatW(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t n = VFormatW(buffer, capacity, format, args);
    va_end(args);
    return n;
}

std::size_t VFormatA(char* buffer, std::size_t capacity, const char* format, va_list args)
{
    return Format<char>(buffer, capacity, format, args);
}

std::size_t FormatA(char* buffer, std::size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t n = VFormatA(buffer, capacity, format, args);
    va_end(args);
    return n;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    char bytes[4];
    for (const wchar_t c : text)
        out.append(bytes, static_cast<std::size_t>(EncodeUtf8(static_cast<char32_t>(c), bytes)));
    return out;
}

// Answers the bytes stored, not the length needed, so a cut does not show in the result. It stops
// before a character that does not fit whole: with capacity 4, "a€" stores only "a", as the 3
// bytes of the second exceed the 2 left.
std::size_t WideToUtf8(std::wstring_view text, char* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return 0;
    std::size_t pos = 0;
    char bytes[4];
    for (const wchar_t c : text)
    {
        const auto n = static_cast<std::size_t>(EncodeUtf8(static_cast<char32_t>(c), bytes));
        if (n > capacity - 1 - pos)
            break;
        std::memcpy(buffer + pos, bytes, n);
        pos += n;
    }
    buffer[pos] = 0;
    return pos;
}

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    // Each decoded character takes at least one byte, so the byte count is enough room for the
    // result.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t used = 0;
        out.push_back(static_cast<wchar_t>(DecodeUtf8(p + pos, text.size() - pos, used)));
        pos += used;
    }
    return out;
}
// A line feed is not a blank here, so TrimBlanks stops at one.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

// The answer is a view into the caller's text, which must outlive it.
std::wstring_view TrimBlanks(std::wstring_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Appends to out and keeps what it already holds. No byte order mark or terminator is written.
void WideToUtf16Le(std::wstring_view text, std::vector<std::uint8_t>& out)
{
    auto put = [&out](std::uint32_t unit)
    {
        out.push_back(static_cast<std::uint8_t>(unit));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    out.reserve(out.size() + 2 * text.size());
    for (const wchar_t wc : text)
    {
        const auto c = static_cast<std::uint32_t>(wc);
        // A lone surrogate value also takes this way and is written unchanged.
        if (c < 0x10000)
            put(c);
        else if (c <= 0x10FFFF)
        {
            // The 20 bits above 0x10000 are split in two halves: U+1F600 leaves 0xF600, which
            // gives D83D and DE00, stored as 3D D8 00 DE.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            put(kReplacement);
    }
}

std::wstring Utf16LeToWide(const std::uint8_t* data, std::size_t bytes)
{
    std::wstring out;
    // An odd last byte is ignored.
    const std::size_t units = bytes / 2;
    out.reserve(units);
    auto unit = [data](std::size_t i) { return static_cast<std::uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (std::size_t i = 0; i < units; ++i)
    {
        std::uint32_t c = unit(i);
        // Only a high surrogate directly followed by a low one is joined; an unpaired one is
        // passed on as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units)
        {
            const std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step of i
                // skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::string QuoteJson(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text)
    {
        // Compared as unsigned, since with a signed char the bytes from 0x80 up would be negative
        // and be escaped as control characters. They pass through unchanged, so UTF-8 stays UTF-8.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += ch;
        }
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        }
        else
        {
            out += ch;
        }
    }
    return out + "\"";
}
} // namespace kolbrin
