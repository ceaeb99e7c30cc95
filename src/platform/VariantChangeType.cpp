#include "platform/Automation.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Format.h"

namespace
{
// Any value of the integer types, VT_BOOL and VT_EMPTY: a sign and a 64-bit magnitude, so that every value of a
// signed or an unsigned 64-bit type fits.
struct Integer
{
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// A decimal number read from text: digits × 10^exponent, the digits without leading zeros (none for zero).
struct Decimal
{
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

bool IsIntegerType(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool IsRealType(VARTYPE vt)
{
    return vt == VT_R4 || vt == VT_R8;
}

// The types converted into one another.
bool IsValueType(VARTYPE vt)
{
    return vt == VT_EMPTY || vt == VT_BOOL || vt == VT_BSTR || IsIntegerType(vt) || IsRealType(vt);
}

// Types whose value is no number or text: copied onto their own type, converted to nothing else.
bool IsOpaqueType(VARTYPE vt)
{
    return vt == VT_NULL || vt == VT_UNKNOWN || vt == VT_DISPATCH;
}

Integer FromSigned(std::int64_t value)
{
    Integer v;
    v.negative = value < 0;
    v.magnitude = v.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return v;
}

Integer FromUnsigned(std::uint64_t value)
{
    Integer v;
    v.magnitude = value;
    return v;
}

// VT_EMPTY, VT_BOOL (the signed 16-bit value it holds) or an integer type.
Integer ReadInteger(const VARIANT& v)
{
    switch (v.vt)
    {
    case VT_I1:
        return FromSigned(static_cast<signed char>(v.cVal));
    case VT_UI1:
        return FromUnsigned(v.bVal);
    case VT_I2:
        return FromSigned(v.iVal);
    case VT_BOOL:
        return FromSigned(v.boolVal);
    case VT_UI2:
        return FromUnsigned(v.uiVal);
    case VT_I4:
        return FromSigned(v.lVal);
    case VT_INT:
        return FromSigned(v.intVal);
    case VT_UI4:
        return FromUnsigned(v.ulVal);
    case VT_UINT:
        return FromUnsigned(v.uintVal);
    case VT_I8:
        return FromSigned(v.llVal);
    case VT_UI8:
        return FromUnsigned(v.ullVal);
    default:
        return Integer{};
    }
}

// Whether the value lies in the range of the integer type.
bool Fits(const Integer& v, VARTYPE vt)
{
    std::uint64_t maxPositive = 0;
    std::uint64_t maxNegative = 0; // the magnitude of the type's minimum
    switch (vt)
    {
    case VT_I1:
        maxPositive = INT8_MAX, maxNegative = std::uint64_t{INT8_MAX} + 1;
        break;
    case VT_UI1:
        maxPositive = UINT8_MAX;
        break;
    case VT_I2:
        maxPositive = INT16_MAX, maxNegative = std::uint64_t{INT16_MAX} + 1;
        break;
    case VT_UI2:
        maxPositive = UINT16_MAX;
        break;
    case VT_I4:
    case VT_INT:
        maxPositive = INT32_MAX, maxNegative = std::uint64_t{INT32_MAX} + 1;
        break;
    case VT_UI4:
    case VT_UINT:
        maxPositive = UINT32_MAX;
        break;
    case VT_I8:
        maxPositive = INT64_MAX, maxNegative = std::uint64_t{INT64_MAX} + 1;
        break;
    case VT_UI8:
        maxPositive = UINT64_MAX;
        break;
    default:
        return false;
    }
    return v.negative ? v.magnitude <= maxNegative : v.magnitude <= maxPositive;
}

// Stores a value that Fits the type.
void StoreInteger(const Integer& v, VARTYPE vt, VARIANT& out)
{
    // Two's complement of the magnitude: exact for every value that fits a signed type.
    const auto value = static_cast<std::int64_t>(v.negative ? 0 - v.magnitude : v.magnitude);
    switch (vt)
    {
    case VT_I1:
        out.cVal = static_cast<CHAR>(value);
        break;
    case VT_UI1:
        out.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        out.iVal = static_cast<SHORT>(value);
        break;
    case VT_UI2:
        out.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
        out.lVal = static_cast<LONG>(value);
        break;
    case VT_INT:
        out.intVal = static_cast<INT>(value);
        break;
    case VT_UI4:
        out.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        out.uintVal = static_cast<UINT>(value);
        break;
    case VT_I8:
        out.llVal = value;
        break;
    case VT_UI8:
        out.ullVal = v.magnitude;
        break;
    default:
        return;
    }
    out.vt = vt;
}

double IntegerToReal(const Integer& v)
{
    const auto magnitude = static_cast<double>(v.magnitude);
    return v.negative ? -magnitude : magnitude;
}

// The nearest integer, a half to the even one; false when it is not finite or its magnitude needs more than 64
// bits.
bool RealToInteger(double x, Integer& out)
{
    if (!std::isfinite(x))
        return false;
    double rounded = std::floor(x);
    const double fraction = x - rounded; // exact: below 2^52 the floor is near, above it x is whole
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    const double magnitude = std::fabs(rounded);
    if (magnitude >= 0x1p64)
        return false;
    out.negative = rounded < 0;
    out.magnitude = static_cast<std::uint64_t>(magnitude);
    return true;
}

// VT_R4 or VT_R8; a finite value beyond the range of a float fails (NaN and infinities convert as they are).
bool StoreReal(double x, VARTYPE vt, VARIANT& out)
{
    if (vt == VT_R8)
        out.dblVal = x;
    else
    {
        // From 2^128 - 2^103 on a double rounds to float infinity.
        if (std::isfinite(x) && std::fabs(x) >= 0x1.ffffffp127)
            return false;
        out.fltVal = static_cast<float>(x);
    }
    out.vt = vt;
    return true;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool EqualsNoCase(std::wstring_view text, std::wstring_view lowerAscii)
{
    if (text.size() != lowerAscii.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const wchar_t c = (text[i] >= L'A' && text[i] <= L'Z') ? static_cast<wchar_t>(text[i] - L'A' + L'a') : text[i];
        if (c != lowerAscii[i])
            return false;
    }
    return true;
}

// [blanks] [+|-] digits [. digits] [e|E [+|-] digits] [blanks], with at least one digit before the exponent.
bool ParseDecimal(std::wstring_view text, Decimal& out)
{
    // Exponents beyond this overflow or vanish in every type; keeping below it keeps the sums in range.
    constexpr std::int64_t kExponentCap = 1000000000;
    text = kolbrin::TrimBlanks(text);
    out = Decimal{};
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        out.negative = text[i++] == L'-';
    std::size_t mantissaDigits = 0;
    std::int64_t fractionDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits)
        out.digits.push_back(static_cast<char>(text[i]));
    if (i < text.size() && text[i] == L'.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++mantissaDigits, ++fractionDigits)
            out.digits.push_back(static_cast<char>(text[i]));
    if (mantissaDigits == 0)
        return false;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
            negativeExponent = text[i++] == L'-';
        std::size_t exponentDigits = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits)
            if (exponent < kExponentCap)
                exponent = exponent * 10 + (text[i] - L'0');
        if (exponentDigits == 0)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    const std::size_t firstNonZero = out.digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
    {
        out.digits.clear();
        return true;
    }
    out.digits.erase(0, firstNonZero);
    out.exponent = exponent - fractionDigits;
    return true;
}

// The decimal rounded to the nearest integer, a half to the even one; false when its magnitude needs more than
// 64 bits.
bool DecimalToInteger(const Decimal& d, Integer& out)
{
    out.negative = d.negative;
    out.magnitude = 0;
    const auto count = static_cast<std::int64_t>(d.digits.size());
    const std::int64_t wholeDigits = count + d.exponent; // digits before the decimal point
    if (count == 0 || wholeDigits < 0)
        return true; // below 0.1: rounds to 0
    if (wholeDigits > 20)
        return false; // at least 10^20
    for (std::int64_t k = 0; k < wholeDigits; ++k)
    {
        const unsigned digit = k < count ? static_cast<unsigned>(d.digits[static_cast<std::size_t>(k)] - '0') : 0;
        if (out.magnitude > (UINT64_MAX - digit) / 10)
            return false;
        out.magnitude = out.magnitude * 10 + digit;
    }
    if (wholeDigits >= count)
        return true;
    const auto first = static_cast<std::size_t>(wholeDigits);
    const char half = d.digits[first];
    const bool beyondHalf = d.digits.find_first_not_of('0', first + 1) != std::string::npos;
    if (half > '5' || (half == '5' && (beyondHalf || (out.magnitude & 1) != 0)))
    {
        if (out.magnitude == UINT64_MAX)
            return false;
        ++out.magnitude;
    }
    return true;
}

// The nearest double; false when the value is beyond the range of a double (a value too small for one is 0).
bool DecimalToReal(const Decimal& d, double& out)
{
    double value = 0.0;
    if (!d.digits.empty())
    {
        const std::string text = d.digits + "e" + std::to_string(d.exponent);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range)
        {
            if (static_cast<std::int64_t>(d.digits.size()) + d.exponent > 0)
                return false;
            value = 0.0;
        }
        else if (ec != std::errc() || end != text.data() + text.size())
            return false;
    }
    out = d.negative ? -value : value;
    return true;
}

HRESULT StoreText(std::string_view ascii, VARIANT& out)
{
    const std::wstring wide(ascii.begin(), ascii.end());
    out.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (out.bstrVal == nullptr)
        return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
}

HRESULT StoreIntegerText(const Integer& v, VARIANT& out)
{
    char text[24];
    char* at = text;
    if (v.negative && v.magnitude != 0)
        *at++ = '-';
    const auto [end, ec] = std::to_chars(at, text + sizeof(text), v.magnitude);
    return StoreText(std::string_view(text, static_cast<std::size_t>(end - text)), out);
}

// The shortest text that reads back as the same value.
template <class Real> HRESULT StoreRealText(Real x, VARIANT& out)
{
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), x);
    if (ec != std::errc())
        return E_UNEXPECTED;
    return StoreText(std::string_view(text, static_cast<std::size_t>(end - text)), out);
}

void StoreBool(bool value, VARIANT& out)
{
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    out.vt = VT_BOOL;
}

HRESULT FromText(BSTR source, VARTYPE vt, VARIANT& out)
{
    const std::wstring_view text(source != nullptr ? source : L"", SysStringLen(source));
    if (vt == VT_BOOL)
    {
        const std::wstring_view word = kolbrin::TrimBlanks(text);
        if (EqualsNoCase(word, L"true") || EqualsNoCase(word, L"false"))
        {
            StoreBool(EqualsNoCase(word, L"true"), out);
            return S_OK;
        }
    }
    Decimal d;
    if (!ParseDecimal(text, d))
        return DISP_E_TYPEMISMATCH;
    if (vt == VT_BOOL)
    {
        StoreBool(!d.digits.empty(), out);
        return S_OK;
    }
    if (IsRealType(vt))
    {
        double x = 0.0;
        return DecimalToReal(d, x) && StoreReal(x, vt, out) ? S_OK : DISP_E_OVERFLOW;
    }
    Integer v;
    if (!DecimalToInteger(d, v) || !Fits(v, vt))
        return DISP_E_OVERFLOW;
    StoreInteger(v, vt, out);
    return S_OK;
}

HRESULT FromReal(double x, bool single, VARTYPE vt, VARIANT& out)
{
    if (vt == VT_BSTR)
        return single ? StoreRealText(static_cast<float>(x), out) : StoreRealText(x, out);
    if (vt == VT_BOOL)
    {
        StoreBool(x != 0.0, out);
        return S_OK;
    }
    if (IsRealType(vt))
        return StoreReal(x, vt, out) ? S_OK : DISP_E_OVERFLOW;
    Integer v;
    if (!RealToInteger(x, v) || !Fits(v, vt))
        return DISP_E_OVERFLOW;
    StoreInteger(v, vt, out);
    return S_OK;
}

HRESULT FromInteger(const Integer& v, bool empty, VARTYPE vt, VARIANT& out)
{
    if (vt == VT_BSTR)
        return empty ? StoreText("", out) : StoreIntegerText(v, out);
    if (vt == VT_BOOL)
    {
        StoreBool(v.magnitude != 0, out);
        return S_OK;
    }
    if (vt == VT_R4)
    {
        const auto magnitude = static_cast<float>(v.magnitude);
        out.fltVal = v.negative ? -magnitude : magnitude;
        out.vt = VT_R4;
        return S_OK;
    }
    if (vt == VT_R8)
    {
        out.dblVal = IntegerToReal(v);
        out.vt = VT_R8;
        return S_OK;
    }
    if (!Fits(v, vt))
        return DISP_E_OVERFLOW;
    StoreInteger(v, vt, out);
    return S_OK;
}

// Both types are value types and differ.
HRESULT Convert(const VARIANT& source, VARTYPE vt, VARIANT& out)
{
    if (vt == VT_EMPTY)
        return S_OK;
    if (source.vt == VT_BSTR)
        return FromText(source.bstrVal, vt, out);
    if (source.vt == VT_R4)
        return FromReal(source.fltVal, true, vt, out);
    if (source.vt == VT_R8)
        return FromReal(source.dblVal, false, vt, out);
    return FromInteger(ReadInteger(source), source.vt == VT_EMPTY, vt, out);
}
} // namespace

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (pvargDest == nullptr || pvarSrc == nullptr || (wFlags & ~VARIANT_NOVALUEPROP) != 0)
        return E_INVALIDARG;
    const VARTYPE from = pvarSrc->vt;
    if (!(IsValueType(from) || IsOpaqueType(from)) || !(IsValueType(vt) || IsOpaqueType(vt)))
        return DISP_E_BADVARTYPE;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr;
    if (from == vt)
    {
        if (pvargDest == pvarSrc)
            return S_OK;
        hr = VariantCopy(&result, pvarSrc);
    }
    else if (IsOpaqueType(from) || IsOpaqueType(vt))
        return DISP_E_TYPEMISMATCH;
    else
        hr = Convert(*pvarSrc, vt, result);
    if (FAILED(hr))
        return hr;
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared))
    {
        VariantClear(&result);
        return cleared;
    }
    *pvargDest = result;
    return S_OK;
}
