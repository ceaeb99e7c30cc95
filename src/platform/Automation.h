// OLE Automation values as the parameters hand them across interfaces: BSTR texts, VARIANTs with
// VariantChangeType among the types the parameters use, and one-dimensional SAFEARRAYs.
//
// A value that carries a pointer is never followed on a guess: a conversion from VT_NULL, VT_UNKNOWN or
// VT_DISPATCH to another type is a type mismatch (an object's value property is never read), and by-reference
// values, arrays and types outside the lists below are refused with DISP_E_BADVARTYPE without touching what they
// point to. VariantClear releases only interfaces that are there, frees nothing held by reference and refuses a
// type it does not know, leaving the value as it was.
#pragma once

#include "platform/ComInterfaces.h"

using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
using DATE = double;
using FLOAT = float;
using DOUBLE = double;

// A length-prefixed wide text: the pointer is to the characters, which are followed by a terminating zero; the
// length is kept in front of them, so a text may hold zeros. A null BSTR is the empty text.
using BSTR = OLECHAR*;

constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000Du);

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_HRESULT = 25;
constexpr VARTYPE VT_RECORD = 36;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;

// VariantChangeType: do not read the value property of an object (conversions here never do).
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;

struct SAFEARRAY;

struct VARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union
    {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // VT_BYREF | type: the value lives elsewhere and belongs to someone else.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// ---- BSTR ----

// A copy of the zero-terminated text; null for a null text or when memory is short.
BSTR SysAllocString(const OLECHAR* psz);
// A text of ui characters copied from strIn, or zeros when strIn is null; null when memory is short or the length
// is beyond what a BSTR can count (its byte length must fit in 32 bits).
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
// The characters of the text, its terminator excluded; 0 for null.
UINT SysStringLen(BSTR pbstr);

// ---- VARIANT ----

void VariantInit(VARIANTARG* pvarg);
// Frees what the value owns (its text, its array, its reference on an interface) and leaves VT_EMPTY.
// DISP_E_BADVARTYPE for a type it does not know (VT_RECORD among them), DISP_E_ARRAYISLOCKED for an array in use.
HRESULT VariantClear(VARIANTARG* pvarg);
// Clears the destination, then copies deeply: a new text, a copy of the array, another reference on the interface;
// a by-reference value copies the reference alone. Copying a value onto itself does nothing.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Converts among VT_EMPTY, VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8,
// VT_BOOL and VT_BSTR (wFlags 0 or VARIANT_NOVALUEPROP; other flags E_INVALIDARG):
// - an integer keeps its value or the conversion fails with DISP_E_OVERFLOW (a negative value to an unsigned type
//   too); a real is rounded to the nearest integer, halves to the even one (out of range, NaN, infinite:
//   DISP_E_OVERFLOW); VT_BOOL reads as the signed 16-bit value it holds and is written VARIANT_TRUE for non-zero;
// - a text to a number is a decimal number with sign, fraction and exponent, with blanks (kolbrin::IsBlank)
//   around it (to VT_BOOL also "True" or "False" in any case), else DISP_E_TYPEMISMATCH; a number to text is its
//   decimal form;
// - VT_EMPTY reads as 0, "" and false;
// - a value of the target type is copied; VT_NULL, VT_UNKNOWN and VT_DISPATCH to or from another type are
//   DISP_E_TYPEMISMATCH; by-reference values, arrays and other types DISP_E_BADVARTYPE.
// The source and the destination may be the same VARIANT. A failure leaves the destination as it was.
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);

// ---- SAFEARRAY ----

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

// One dimension of elements of one type: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_BOOL (a
// VARIANT_BOOL each) or VT_BSTR (the array owns its texts). Made and freed only by the functions below.
struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt; // the element type
};

// Null for another element type, another number of dimensions than 1, bounds whose upper end (lower bound +
// count - 1) does not fit in a LONG, or short memory. The elements start as zeros (null texts).
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// DISP_E_ARRAYISLOCKED while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1. An empty array has the upper bound lower bound - 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// Copies the element at the index into pv: cbElements bytes, so the caller checks the element type first; a text
// comes out as a new BSTR. DISP_E_BADINDEX for an index outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
// Stores the value pv points to; for VT_BSTR elements pv is the BSTR itself, which is copied.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv);
// The element memory, locked against SafeArrayDestroy until SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// A deep copy (texts copied); a null array copies as null.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
