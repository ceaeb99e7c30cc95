// Input: a u16 VARTYPE (little-endian), then the payload: for VT_BSTR the text (two bytes a character), for an
// array its element type (u16) and count (u8), for an interface whether one is there (the first byte), for every
// other type the value's bytes, which for by-reference and unknown types are a pointer that must never be
// followed. The value is converted to every type, with both flags and in place, then cleared.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/Automation.h"

namespace
{
struct CountedObject : IDispatch
{
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    ULONG refs = 1;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr VARTYPE kTargets[] = {
    VT_EMPTY,         VT_NULL,     VT_I2,    VT_I4,   VT_R4,      VT_R8,      VT_CY,     VT_DATE,
    VT_BSTR,          VT_DISPATCH, VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_I1,      VT_UI1,    VT_UI2,
    VT_UI4,           VT_I8,       VT_UI8,   VT_INT,  VT_UINT,    VT_HRESULT, VT_RECORD, VT_ARRAY | VT_I4,
    VT_BYREF | VT_I4, 0x0FFF,      0xFFFF};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto vt = static_cast<VARTYPE>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
    CountedObject object;
    VARIANT source;
    VariantInit(&source);
    source.ullVal = 0;
    std::memcpy(&source.ullVal, data, size < 8 ? size : 8);
    if (vt == VT_BSTR)
    {
        std::wstring text;
        for (size_t i = 0; i + 1 < size; i += 2)
            text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
        source.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    else if (vt == VT_UNKNOWN || vt == VT_DISPATCH)
    {
        // The value holds a reference of its own, which clearing it gives back.
        source.pdispVal = size > 0 && (data[0] & 1) != 0 ? &object : nullptr;
        if (source.pdispVal != nullptr)
            object.AddRef();
    }
    else if ((vt & VT_ARRAY) != 0 && (vt & VT_BYREF) == 0)
    {
        // VariantClear destroys an array: it must be one.
        const auto element = static_cast<VARTYPE>(size >= 2 ? data[0] | (data[1] << 8) : VT_I4);
        source.parray = SafeArrayCreateVector(element, -1, size >= 3 ? data[2] : 0);
    }
    source.vt = vt;

    for (const VARTYPE to : kTargets)
    {
        for (const USHORT flags : {USHORT{0}, VARIANT_NOVALUEPROP})
        {
            VARIANT out;
            VariantInit(&out);
            const HRESULT hr = VariantChangeType(&out, &source, flags, to);
            Check(SUCCEEDED(hr) ? out.vt == to : out.vt == VT_EMPTY);
            Check(VariantClear(&out) == S_OK);
        }
        VARIANT copy;
        VariantInit(&copy);
        if (VariantCopy(&copy, &source) == S_OK)
        {
            const HRESULT hr = VariantChangeType(&copy, &copy, 0, to);
            Check(SUCCEEDED(hr) ? copy.vt == to : copy.vt == vt);
            Check(VariantClear(&copy) == S_OK);
        }
    }
    const HRESULT cleared = VariantClear(&source);
    Check(cleared == S_OK || cleared == DISP_E_BADVARTYPE);
    // An array under a type VariantClear refuses (of records, of nothing) is this input's to free.
    if (cleared != S_OK && (vt & VT_ARRAY) != 0 && (vt & VT_BYREF) == 0)
        SafeArrayDestroy(source.parray);
    Check(object.refs == 1);
    return 0;
}
