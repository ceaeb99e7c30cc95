/*
 * Allocates and frees BSTR texts, and clears and copies VARIANTs by the ownership their type
 * implies. A text lives in one task-memory block with its byte count in front of the characters,
 * so freeing and measuring it both step back from the text pointer to that prefix. Clearing and
 * copying first ask IsHeldType whether the type is known; then arrays, texts and interfaces each
 * get their own treatment, while plain and by-reference values are handled as bits alone. The size
 * tables answer 0 for a type they do not take.
 */
#include "platform/Automation.h"

#include <climits>
#include <cstring>

#include "platform/AutomationTypes.h"

namespace
{
// In front of the characters: their length in bytes, as a BSTR counts it.
using BstrPrefix = UINT;
// One character is held back for the terminator, so the bytes of the text and its terminator
// together still fit in a UINT.
constexpr UINT kMaxBstrChars = (UINT_MAX - sizeof(wchar_t)) / sizeof(wchar_t);

BstrPrefix* PrefixOf(BSTR text)
{
    return reinterpret_cast<BstrPrefix*>(reinterpret_cast<BYTE*>(text) - sizeof(BstrPrefix));
}
} // namespace

namespace kolbrin
{
bool IsHeldType(VARTYPE vt)
{
    // Only the low 12 bits, VT_ARRAY and VT_BYREF may be set, a mask of 0x6FFF. 0x4003 passes and
    // splits into base 3 (VT_I4) and the by-reference flag; 0x1003 is refused here.
    if ((vt & ~(VT_ARRAY | VT_BYREF | 0xFFFu)) != 0)
        return false;
    const VARTYPE base = static_cast<VARTYPE>(vt & 0xFFFu);
    const bool array = (vt & VT_ARRAY) != 0;
    const bool byRef = (vt & VT_BYREF) != 0;
    switch (base)
    {
    case VT_EMPTY:
    case VT_NULL:
        return !array && !byRef;
    case VT_RECORD:
        return byRef; // a record is freed through its own interface, which this layer does not have
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_HRESULT:
        return true;
    default:
        return false;
    }
}

// Compares the whole VARTYPE, so an array or by-reference flag on a known type also gives 0.
ULONG ValueWidth(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT:
    case VT_R4:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

// Takes fewer types than ValueWidth: VT_R8 or VT_INT, for example, has a width there but gives 0
// here.
ULONG ArrayElementSize(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
        return ValueWidth(vt);
    case VT_BSTR:
        return sizeof(BSTR);
    default:
        return 0;
    }
}
} // namespace kolbrin

BSTR SysAllocString(const OLECHAR* psz)
{
    if (psz == nullptr)
        return nullptr;
    const std::size_t length = std::wcslen(psz);
    // Checked before the cast to UINT, which would silently cut a longer length short.
    if (length > kMaxBstrChars)
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    if (ui > kMaxBstrChars)
        return nullptr;
    const std::size_t bytes = std::size_t{ui} * sizeof(wchar_t);
    // Prefix, characters and terminator share one block. With a two-byte wchar_t, 3 characters
    // take 4 + 6 + 2 = 12 bytes, the prefix holds 6, and SysStringLen answers 6 / 2 = 3.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(sizeof(BstrPrefix) + bytes + sizeof(wchar_t)));
    if (block == nullptr)
        return nullptr;
    const auto prefix = static_cast<BstrPrefix>(bytes);
    std::memcpy(block, &prefix, sizeof(prefix));
    auto* text = reinterpret_cast<BSTR>(block + sizeof(BstrPrefix));
    if (strIn != nullptr && ui > 0)
        std::memcpy(text, strIn, bytes);
    else
        std::memset(text, 0, bytes);
    text[ui] = 0;
    return text;
}

void SysFreeString(BSTR bstrString)
{
    if (bstrString != nullptr)
        CoTaskMemFree(PrefixOf(bstrString));
}

UINT SysStringLen(BSTR pbstr)
{
    if (pbstr == nullptr)
        return 0;
    BstrPrefix bytes;
    std::memcpy(&bytes, PrefixOf(pbstr), sizeof(bytes));
    return bytes / static_cast<UINT>(sizeof(wchar_t));
}

void VariantInit(VARIANTARG* pvarg)
{
    if (pvarg != nullptr)
        pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg)
{
    if (pvarg == nullptr)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!kolbrin::IsHeldType(vt))
        return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) == 0)
    {
        if ((vt & VT_ARRAY) != 0)
        {
            // When the array cannot be destroyed, the value keeps its type and pointer, so it
            // still owns the array.
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;
        }
        else if (vt == VT_BSTR)
            SysFreeString(pvarg->bstrVal);
        else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvarg->punkVal != nullptr)
            pvarg->punkVal->Release();
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc)
{
    if (pvargDest == nullptr || pvargSrc == nullptr)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    const VARTYPE vt = pvargSrc->vt;
    if (!kolbrin::IsHeldType(vt))
        return DISP_E_BADVARTYPE;
    // The source type is already checked, so an unknown one leaves the destination as it was. Once
    // this clear succeeds, a later failure leaves the destination VT_EMPTY.
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared))
        return cleared;
    // The copy is built aside, so the destination never holds a pointer that still belongs to the
    // source.
    VARIANT copy = *pvargSrc;
    if ((vt & VT_BYREF) == 0)
    {
        if ((vt & VT_ARRAY) != 0)
        {
            const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        }
        else if (vt == VT_BSTR && pvargSrc->bstrVal != nullptr)
        {
            // The length is passed explicitly so that zeros inside the text survive;
            // SysAllocString would stop at the first one.
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            if (copy.bstrVal == nullptr)
                return E_OUTOFMEMORY;
        }
        else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvargSrc->punkVal != nullptr)
            pvargSrc->punkVal->AddRef();
    }
    *pvargDest = copy;
    return S_OK;
}
