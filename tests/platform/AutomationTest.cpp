/*
 * Exercises BSTR functions, variant conversion, copying and clearing, and one-dimensional safe
 * arrays through their public calls. Small builders make variants with a known value, and readers
 * turn results back into a wstring or a 64-bit number for comparison. The long conversion table
 * runs through one loop that also checks the destination after a failure. Ownership runs through
 * the whole of it: texts, arrays and object references are released by the test that made them.
 * Out-of-memory paths are reached by keeping a NoMemory object alive for the length of a block.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Automation.h"
#include "support/CountedUnknown.h"
#include "support/NoTaskMemory.h"

namespace
{
using kolbrin_test::CountedUnknown;
using NoMemory = kolbrin_test::NoTaskMemory;

// Zeroing llVal gives the eight value bytes a known content, so a variant that later gets only a
// pointer type, such as nullUnknown below, starts with a null pointer.
VARIANT Empty()
{
    VARIANT v;
    VariantInit(&v);
    v.llVal = 0;
    return v;
}

// The returned variant owns its BSTR, so the caller has to pass it to VariantClear. A null
// argument gives a VT_BSTR variant whose bstrVal is null, which the "null text" row uses.
VARIANT Text(const wchar_t* text)
{
    VARIANT v = Empty();
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// The type tag picks the union member at run time and the value is cast to it without a range
// check, so the caller must pass a value that fits. Of(VT_BOOL, 1) stores a plain 1 and not
// VARIANT_TRUE, which the "BOOL 1 to UI1" row depends on. A tag not listed leaves the value zero.
template <class T> VARIANT Of(VARTYPE vt, T value)
{
    VARIANT v = Empty();
    v.vt = vt;
    switch (vt)
    {
    case VT_I1:
        v.cVal = static_cast<CHAR>(value);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(value);
        break;
    case VT_I2:
        v.iVal = static_cast<SHORT>(value);
        break;
    case VT_BOOL:
        v.boolVal = static_cast<VARIANT_BOOL>(value);
        break;
    case VT_UI2:
        v.uiVal = static_cast<USHORT>(value);
        break;
    case VT_I4:
        v.lVal = static_cast<LONG>(value);
        break;
    case VT_INT:
        v.intVal = static_cast<INT>(value);
        break;
    case VT_UI4:
        v.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        v.uintVal = static_cast<UINT>(value);
        break;
    case VT_I8:
        v.llVal = static_cast<LONGLONG>(value);
        break;
    case VT_UI8:
        v.ullVal = static_cast<ULONGLONG>(value);
        break;
    case VT_R4:
        v.fltVal = static_cast<float>(value);
        break;
    case VT_R8:
        v.dblVal = static_cast<double>(value);
        break;
    default:
        break;
    }
    return v;
}

// The length comes from the BSTR itself and not from a terminator, so embedded zeros would be
// kept. The type is not checked: v must hold a VT_BSTR.
std::wstring TextOf(const VARIANT& v)
{
    return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
}

// The value of an integer or VT_BOOL variant as a signed 64-bit number (VT_UI8 above 2^63 is not asked for).
std::int64_t NumberOf(const VARIANT& v)
{
    switch (v.vt)
    {
    case VT_I1:
        // Plain char may be unsigned on some targets. The cast makes the byte 0x80 read as -128
        // and not as 128.
        return static_cast<signed char>(v.cVal);
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_BOOL:
        // A true flag comes back as -1, the numeric value of VARIANT_TRUE, so rows can state
        // VARIANT_TRUE as their expected number.
        return v.boolVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
        return v.lVal;
    case VT_INT:
        return v.intVal;
    case VT_UI4:
        return v.ulVal;
    case VT_UINT:
        return v.uintVal;
    case VT_I8:
        return v.llVal;
    case VT_UI8:
        return static_cast<std::int64_t>(v.ullVal);
    default:
        // An unlisted type reads as 0, so callers must check vt as well, or a wrong type could
        // pass for the number 0.
        return 0;
    }
}

TEST(Bstr, KeepsItsLengthAndTreatsNullAsEmpty)
{
    BSTR text = SysAllocString(L"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(std::wstring(text), L"abc");
    SysFreeString(text);

    // The zero in the middle tells the two allocators apart: SysAllocString would stop at it and
    // give length 1, while SysAllocStringLen has to keep 3 characters.
    const wchar_t withZero[] = {L'a', 0, L'b'};
    text = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(text[1], 0);
    EXPECT_EQ(text[3], 0); // terminated after the length
    SysFreeString(text);

    // With a null source there is nothing to copy, yet the full length must still be reserved and
    // reported.
    text = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(SysStringLen(text), 2u);
    EXPECT_EQ(text[0], 0);
    SysFreeString(text);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A length whose byte count does not fit 32 bits is refused before any allocation.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
    // Adding one character for the terminator to this count wraps to 0 in 32 bits, so a size
    // computed in that width would look tiny.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    {
        NoMemory noMemory;
        EXPECT_EQ(SysAllocString(L"x"), nullptr);
    }
}

TEST(VariantChangeType, ConvertsAmongNumbersTextsAndFlags)
{
    // Each row is one conversion with its expected result. The row owns its source variant until
    // the loop clears it, so a source must not be shared between rows.
    struct Case
    {
        const char* name;
        VARIANT source;
        VARTYPE to;
        HRESULT hr;
        std::int64_t number; // integer and VT_BOOL results
        const wchar_t* text; // VT_BSTR results
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding goes to the nearest integer with ties to even (2.5 gives 2, 3.5 gives 4, 2.5000001
    // gives 3), and the range is judged after rounding: -0.5 becomes 0 and fits UI1. The I8
    // maximum has more digits than a double can hold and would round up to 2^63, so digits must
    // not pass through a double. "True" is understood for VT_BOOL but is a type mismatch for I4.
    // The R4 0.1 row expects the short text of the float, not the digits of its widened double.
    std::vector<Case> cases = {
        {"text 4096 to UI4", Text(L"4096"), VT_UI4, S_OK, 4096, nullptr},
        {"text -1 with a blank to UI4", Text(L" -1"), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {"text -1 with blanks to I4", Text(L" \t-1 "), VT_I4, S_OK, -1, nullptr},
        {"text +7 to I1", Text(L"+7"), VT_I1, S_OK, 7, nullptr},
        {"text 12x", Text(L"12x"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text", Text(L""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"null text", Text(nullptr), VT_UI4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"sign alone", Text(L"-"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"exponent without digits", Text(L"1e"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"text 2.5 to I4 rounds to even", Text(L"2.5"), VT_I4, S_OK, 2, nullptr},
        {"text 3.5 to I4 rounds to even", Text(L"3.5"), VT_I4, S_OK, 4, nullptr},
        {"text 2.5000001 rounds up", Text(L"2.5000001"), VT_I4, S_OK, 3, nullptr},
        {"text -0.5 to UI1 rounds to 0", Text(L"-0.5"), VT_UI1, S_OK, 0, nullptr},
        {"text 1e3", Text(L"1e3"), VT_I2, S_OK, 1000, nullptr},
        {"text 255 to UI1", Text(L"255"), VT_UI1, S_OK, 255, nullptr},
        {"text 256 to UI1", Text(L"256"), VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        {"text I8 maximum", Text(L"9223372036854775807"), VT_I8, S_OK, INT64_MAX, nullptr},
        {"text beyond I8", Text(L"9223372036854775808"), VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        {"text I8 minimum", Text(L"-9223372036854775808"), VT_I8, S_OK, INT64_MIN, nullptr},
        {"text beyond UI8", Text(L"18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, 0, nullptr},
        {"text huge exponent", Text(L"1e999999999999"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"text tiny exponent", Text(L"1e-999999999999"), VT_I4, S_OK, 0, nullptr},
        {"text True to BOOL", Text(L" true "), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"text False to BOOL", Text(L"FALSE"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"text 2 to BOOL", Text(L"2"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"text 0.0 to BOOL", Text(L"0.0"), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"text yes to BOOL", Text(L"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"text True to I4", Text(L"True"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"R8 2.5 to I4", Of(VT_R8, 2.5), VT_I4, S_OK, 2, nullptr},
        {"R8 3.5 to I4", Of(VT_R8, 3.5), VT_I4, S_OK, 4, nullptr},
        {"R8 -2.5 to I4", Of(VT_R8, -2.5), VT_I4, S_OK, -2, nullptr},
        {"R8 -2.6 to I4", Of(VT_R8, -2.6), VT_I4, S_OK, -3, nullptr},
        {"R4 0.4 to I2", Of(VT_R4, 0.4f), VT_I2, S_OK, 0, nullptr},
        {"R8 NaN to I4", Of(VT_R8, nan), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 infinity to I8", Of(VT_R8, inf), VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 2^31 to I4", Of(VT_R8, 2147483648.0), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 2^63 to I8", Of(VT_R8, 9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 -1 to UI2", Of(VT_R8, -1.0), VT_UI2, DISP_E_OVERFLOW, 0, nullptr},
        {"R8 0.1 to BOOL", Of(VT_R8, 0.1), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"I8 2^31 to I4", Of(VT_I8, 2147483648LL), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {"I8 2^31-1 to I4", Of(VT_I8, 2147483647LL), VT_I4, S_OK, INT32_MAX, nullptr},
        {"I8 -2^31 to INT", Of(VT_I8, -2147483648LL), VT_INT, S_OK, INT32_MIN, nullptr},
        {"I4 -1 to UI4", Of(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {"UI8 2^63 to I8", Of(VT_UI8, 9223372036854775808ULL), VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        {"UI4 maximum to UINT", Of(VT_UI4, 0xFFFFFFFFu), VT_UINT, S_OK, 0xFFFFFFFFLL, nullptr},
        {"I1 -128 to I2", Of(VT_I1, -128), VT_I2, S_OK, -128, nullptr},
        {"I2 128 to I1", Of(VT_I2, 128), VT_I1, DISP_E_OVERFLOW, 0, nullptr},
        {"I4 1 to BOOL", Of(VT_I4, 1), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"I4 0 to BOOL", Of(VT_I4, 0), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"BOOL true to I4", Of(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, -1, nullptr},
        {"BOOL true to UI4", Of(VT_BOOL, VARIANT_TRUE), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {"BOOL 1 to UI1", Of(VT_BOOL, 1), VT_UI1, S_OK, 1, nullptr},
        {"EMPTY to I4", Empty(), VT_I4, S_OK, 0, nullptr},
        {"EMPTY to BOOL", Empty(), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {"EMPTY to BSTR", Empty(), VT_BSTR, S_OK, 0, L""},
        {"I4 -42 to BSTR", Of(VT_I4, -42), VT_BSTR, S_OK, 0, L"-42"},
        {"UI8 maximum to BSTR", Of(VT_UI8, UINT64_MAX), VT_BSTR, S_OK, 0, L"18446744073709551615"},
        {"I8 minimum to BSTR", Of(VT_I8, INT64_MIN), VT_BSTR, S_OK, 0, L"-9223372036854775808"},
        {"BOOL true to BSTR", Of(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, 0, L"-1"},
        {"R8 2.5 to BSTR", Of(VT_R8, 2.5), VT_BSTR, S_OK, 0, L"2.5"},
        {"R4 0.1 to BSTR", Of(VT_R4, 0.1f), VT_BSTR, S_OK, 0, L"0.1"},
        {"BSTR to BSTR", Text(L"same"), VT_BSTR, S_OK, 0, L"same"},
        {"I4 to EMPTY", Of(VT_I4, 5), VT_EMPTY, S_OK, 0, nullptr},
    };
    // The rows are taken by non-const reference because clearing a source at the end of the pass
    // changes it.
    for (Case& c : cases)
    {
        // The destination starts with a recognisable number, so a failed conversion that wrote to
        // it, or cleared it, shows up in the checks below.
        VARIANT out = Of(VT_I4, 12345);
        const HRESULT hr = VariantChangeType(&out, &c.source, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        // The branch follows the result actually returned, not the expected one, so the
        // destination is checked for what really happened even when the code is wrong.
        if (FAILED(hr))
        {
            // A failure leaves the destination as it was.
            EXPECT_EQ(out.vt, VT_I4) << c.name;
            EXPECT_EQ(out.lVal, 12345) << c.name;
        }
        else
        {
            EXPECT_EQ(out.vt, c.to) << c.name;
            if (c.to == VT_BSTR)
            {
                // A row that succeeds with VT_BSTR must supply a text, since a null pointer cannot
                // be compared with a wstring.
                EXPECT_EQ(TextOf(out), c.text) << c.name;
            }
            else if (c.to != VT_EMPTY)
            {
                // VT_EMPTY carries no value, so for the "I4 to EMPTY" row the type check above is
                // the whole test.
                EXPECT_EQ(NumberOf(out), c.number) << c.name;
            }
        }
        EXPECT_EQ(VariantClear(&out), S_OK) << c.name;
        // The source is still intact after a conversion and keeps its own text, so it is cleared
        // separately from the result.
        EXPECT_EQ(VariantClear(&c.source), S_OK) << c.name;
    }
}

TEST(VariantChangeType, RealsKeepTheirValueOrOverflow)
{
    VARIANT out = Empty();
    // The comparison below is exact, so the parser has to give the same double as the compiler
    // does for this literal, not merely a close one.
    VARIANT text = Text(L"-1.5e-3");
    ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, -1.5e-3);
    VariantClear(&text);

    // The largest finite float is about 3.4e38: 1e39 lies above it and must be refused, while
    // 3.0e38 below fits and is merely rounded to float precision.
    VARIANT big = Of(VT_R8, 1e39);
    EXPECT_EQ(VariantChangeType(&out, &big, 0, VT_R4), DISP_E_OVERFLOW);
    VARIANT fits = Of(VT_R8, 3.0e38);
    ASSERT_EQ(VariantChangeType(&out, &fits, 0, VT_R4), S_OK);
    EXPECT_EQ(out.fltVal, 3.0e38f);
    // Float has a NaN of its own, so this one is carried over and not refused as it is for I4 in
    // the table. NaN differs from itself, hence isnan and not EXPECT_EQ.
    VARIANT nan = Of(VT_R8, std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(VariantChangeType(&out, &nan, 0, VT_R4), S_OK);
    EXPECT_TRUE(std::isnan(out.fltVal));

    // 1e400 is beyond the largest double, about 1.8e308, so the text must be reported as an
    // overflow and not turned into infinity.
    VARIANT huge = Text(L"1e400");
    EXPECT_EQ(VariantChangeType(&out, &huge, 0, VT_R8), DISP_E_OVERFLOW);
    VariantClear(&huge);
    // A float cannot hold 2^64 - 1. The nearest one is 2^64, which is 18446744073709551616, so
    // precision is lost without an error.
    VARIANT maxU8 = Of(VT_UI8, UINT64_MAX);
    ASSERT_EQ(VariantChangeType(&out, &maxU8, 0, VT_R4), S_OK);
    EXPECT_EQ(out.fltVal, 18446744073709551616.0f);
}

// Source and destination are the same variant here, so the old text may be freed only after the
// new value has been made from it.
TEST(VariantChangeType, WorksInPlace)
{
    VARIANT v = Text(L"4096");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UI4), S_OK);
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 4096u);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(v), L"4096");
    // Same type onto itself: a version that cleared the destination first would copy from a text
    // it had just freed.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(TextOf(v), L"4096");
    // 4096 is above the I1 maximum of 127. The failure must leave the text in place although it is
    // the destination too.
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_I1), DISP_E_OVERFLOW);
    EXPECT_EQ(TextOf(v), L"4096");
    VariantClear(&v);
}

TEST(VariantChangeType, NeverFollowsAPointerItIsNotSureOf)
{
    CountedUnknown object;
    // VARIANT_NOVALUEPROP asks not to fetch an object's default value. The expectations are the
    // same with and without it, so no default value is fetched in either case.
    for (USHORT flags : {USHORT{0}, VARIANT_NOVALUEPROP})
    {
        for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH})
        {
            VARIANT source = Empty();
            source.vt = vt;
            // The pointer is borrowed without AddRef, so source must not be passed to
            // VariantClear: that would give up the reference the test itself holds.
            source.punkVal = &object;
            for (VARTYPE to : {VT_BSTR, VT_I4, VT_BOOL, VT_EMPTY})
            {
                VARIANT out = Empty();
                EXPECT_EQ(VariantChangeType(&out, &source, flags, to), DISP_E_TYPEMISMATCH) << vt << " " << to;
                EXPECT_EQ(out.vt, VT_EMPTY);
            }
            // Onto its own type it is a copy with a reference of its own.
            VARIANT copy = Empty();
            // The copy raises the count from 1 to 2 and its clearing brings it back to 1, so each
            // pass of the loops starts from the same count.
            ASSERT_EQ(VariantChangeType(&copy, &source, flags, vt), S_OK);
            EXPECT_EQ(copy.punkVal, &object);
            EXPECT_EQ(object.refs, 2u);
            EXPECT_EQ(VariantClear(&copy), S_OK);
            EXPECT_EQ(object.refs, 1u);
        }
    }
    // VT_NULL is not treated like VT_EMPTY: an empty variant converts to the number 0, a null one
    // is a type mismatch.
    VARIANT null = Empty();
    null.vt = VT_NULL;
    VARIANT out = Empty();
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VARIANT number = Of(VT_I4, 1);
    EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_NULL), DISP_E_TYPEMISMATCH);

    // By-reference values, arrays, records and unknown types: refused, whatever they point to.
    for (VARTYPE vt : {VARTYPE(VT_BYREF | VT_I4), VARTYPE(VT_ARRAY | VT_I4), VT_RECORD, VT_CY, VT_DATE, VT_ERROR,
                       VARTYPE(0x0FFF), VARTYPE(0x8003)})
    {
        VARIANT odd = Empty();
        odd.vt = vt;
        // The address is made up and belongs to no object of the test, so code that followed it
        // would most likely crash and not go unnoticed.
        odd.byref = reinterpret_cast<void*>(std::uintptr_t{0xDEAD0000});
        EXPECT_EQ(VariantChangeType(&out, &odd, 0, VT_BSTR), DISP_E_BADVARTYPE) << vt;
        // Even a conversion to the variant's own type is refused, so the type has to be checked
        // before any shortcut for equal types. VT_UNKNOWN above is a known type and does get that
        // shortcut.
        EXPECT_EQ(VariantChangeType(&out, &odd, 0, vt), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(VariantChangeType(&out, &number, 0, vt), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(odd.byref, reinterpret_cast<void*>(std::uintptr_t{0xDEAD0000}));
    }
    // An unsupported flag bit is an error and is not silently ignored.
    EXPECT_EQ(VariantChangeType(&out, &number, 0x2, VT_BSTR), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(nullptr, &number, 0, VT_BSTR), E_INVALIDARG);
}

TEST(Variant, ClearAndCopyOwnOnlyWhatTheyShould)
{
    CountedUnknown object;
    VARIANT unknown = Empty();
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    VARIANT copy = Empty();
    ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    // The value was zeroed by Empty, so this is an object type with a null pointer, and clearing
    // it must cope with that.
    VARIANT nullUnknown = Empty();
    nullUnknown.vt = VT_DISPATCH;
    EXPECT_EQ(VariantClear(&nullUnknown), S_OK); // nothing to release

    // A reference is copied as a reference and freed by nobody.
    LONG target = 7;
    VARIANT byRef = Empty();
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &target;
    ASSERT_EQ(VariantCopy(&copy, &byRef), S_OK);
    EXPECT_EQ(copy.plVal, &target);
    EXPECT_EQ(VariantClear(&byRef), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);

    // A text is copied deeply, an array too.
    VARIANT text = Text(L"deep");
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    // Different pointers prove a copy of its own, which lets the original be cleared next while
    // copy goes on to fill the array.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(TextOf(copy), L"deep");
    VariantClear(&text);
    VARIANT array = Empty();
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG index = 1;
    // For texts SafeArrayPutElement takes the BSTR itself, not the address of a variable holding
    // it, while SafeArrayGetElement below takes such an address.
    ASSERT_EQ(SafeArrayPutElement(array.parray, &index, copy.bstrVal), S_OK);
    VARIANT arrayCopy = Empty();
    ASSERT_EQ(VariantCopy(&arrayCopy, &array), S_OK);
    // With this text gone, "deep" can be read back from arrayCopy only if the arrays hold copies
    // of their own.
    VariantClear(&copy);
    EXPECT_NE(arrayCopy.parray, array.parray);
    BSTR element = nullptr;
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.parray, &index, &element), S_OK);
    EXPECT_EQ(std::wstring(element), L"deep");
    SysFreeString(element);
    VariantClear(&arrayCopy);

    // An array in use is not destroyed.
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&array), DISP_E_ARRAYISLOCKED);
    // The type is unchanged after the refusal, so the variant still owns the array and can be
    // cleared again once the lock is gone.
    EXPECT_EQ(array.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(SafeArrayUnaccessData(array.parray), S_OK);
    EXPECT_EQ(VariantClear(&array), S_OK);

    // Types it does not know stay as they are.
    for (VARTYPE vt : {VT_RECORD, VARTYPE(0x0FFF), VARTYPE(0x1003), VARTYPE(VT_ARRAY | VT_RECORD)})
    {
        VARIANT odd = Empty();
        odd.vt = vt;
        odd.byref = &target;
        EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE) << vt;
        EXPECT_EQ(odd.vt, vt);
        EXPECT_EQ(VariantCopy(&copy, &odd), DISP_E_BADVARTYPE) << vt;
    }

    // This text is made before memory runs out; inside the block SysAllocString would give null
    // and the copy would have nothing to allocate.
    VARIANT small = Text(L"x");
    {
        NoMemory noMemory;
        EXPECT_EQ(VariantCopy(&copy, &small), E_OUTOFMEMORY);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        VARIANT number = Of(VT_I4, 1);
        EXPECT_EQ(VariantChangeType(&copy, &number, 0, VT_BSTR), E_OUTOFMEMORY);
    }
    VariantClear(&small);
}

TEST(SafeArray, BoundsIndexesAndElements)
{
    // The upper bound follows from lower bound and count: -2 + 3 - 1 = 0, so the valid indexes are
    // -2, -1 and 0.
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI2, -2, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI2);
    LONG lower = 0;
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, -2);
    EXPECT_EQ(upper, 0);
    // Dimensions are numbered from 1. In a one-dimensional array both 2 and 0 are therefore bad.
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &lower), DISP_E_BADINDEX);

    for (LONG i = -2; i <= 0; ++i)
    {
        // Index -2 stores 102, -1 stores 101 and 0 stores 100, so a wrong offset would show up as
        // a wrong value.
        const USHORT value = static_cast<USHORT>(100 - i);
        EXPECT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
    }
    // The first two indexes lie just outside the bounds. INT32_MAX minus the lower bound of -2
    // does not fit 32 bits, so the offset must not be computed in that width unchecked.
    for (LONG bad : {LONG{-3}, LONG{1}, LONG{INT32_MIN}, LONG{INT32_MAX}})
    {
        USHORT value = 7;
        EXPECT_EQ(SafeArrayGetElement(array, &bad, &value), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(SafeArrayPutElement(array, &bad, &value), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(value, 7);
    }
    LONG index = -1;
    USHORT value = 0;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &value), S_OK);
    EXPECT_EQ(value, 101);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // The raw data starts with the element at the lower bound, index -2, and not with index 0.
    EXPECT_EQ(static_cast<USHORT*>(data)[0], 102);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // One access was matched by one release. Another release is an error and must not push the
    // lock count below zero.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    // The original goes first, so the value read next can come only from the copy's own data.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(SafeArrayGetElement(copy, &index, &value), S_OK);
    EXPECT_EQ(value, 101);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, EmptyArraysAndRefusedShapes)
{
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I8, 0, 0);
    ASSERT_NE(empty, nullptr);
    // Both bounds start at a value that is wrong for this array, so a call that wrote nothing
    // would be noticed. The upper bound of an empty array is 0 + 0 - 1 = -1.
    LONG lower = 1;
    LONG upper = 1;
    EXPECT_EQ(SafeArrayGetLBound(empty, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);
    LONG index = 0;
    LONGLONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(empty, &index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

    struct Case
    {
        const char* name;
        VARTYPE vt;
        LONG lower;
        ULONG count;
    };
    // The last two rows fail on the upper bound: INT32_MAX + 2 - 1 is one more than a LONG holds,
    // and INT32_MIN + 0 - 1 is one less.
    const Case refused[] = {
        {"element type INT", VT_INT, 0, 1},
        {"element type R8", VT_R8, 0, 1},
        {"element type EMPTY", VT_EMPTY, 0, 1},
        {"upper bound past LONG", VT_UI1, INT32_MAX, 2},
        {"empty at the lowest bound", VT_UI1, INT32_MIN, 0},
    };
    for (const Case& c : refused)
        EXPECT_EQ(SafeArrayCreateVector(c.vt, c.lower, c.count), nullptr) << c.name;
    // Each dimension is a plain one-element range, so what is refused is the number of dimensions.
    const SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, bounds), nullptr);
    // The largest upper bound that still works: INT32_MAX + 1 - 1 is exactly INT32_MAX.
    SAFEARRAY* top = SafeArrayCreateVector(VT_UI1, INT32_MAX, 1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(top, 1, &upper), S_OK);
    EXPECT_EQ(upper, INT32_MAX);
    SafeArrayDestroy(top);
    {
        NoMemory noMemory(1);
        EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 4), nullptr); // the descriptor, then no data
    }
}

TEST(SafeArray, TextElementsAreOwnedCopies)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    BSTR text = SysAllocString(L"one");
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &index, text), S_OK);
    // The array has stored its own copy, so the caller still owns the text and frees it.
    SysFreeString(text);
    text = SysAllocString(L"two");
    ASSERT_EQ(SafeArrayPutElement(array, &index, text), S_OK); // frees "one"
    SysFreeString(text);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(std::wstring(out), L"two");
    SysFreeString(out);
    index = 1;
    // SafeArrayGetElement overwrites the variable without freeing what it held, so the old text is
    // kept in stale and freed by hand.
    out = SysAllocString(L"stale");
    BSTR stale = out;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(out, nullptr); // an element never set is a null text
    SysFreeString(stale);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}
} // namespace
