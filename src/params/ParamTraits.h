// How a parameter's value of each kind is held in its settings field and carried in a VARIANT. Unsigned numbers
// travel as VT_UI4, 64-bit times as VT_I8, switches as VT_BOOL (1 for true, never -1; any non-zero value reads as
// true) held in a byte, enumerations as VT_I4 over their 32-bit field.
#pragma once

#include <type_traits>

#include "platform/Automation.h"

namespace ModuleConfig
{
template <class T, class Enable = void> struct ParamTraits;

template <> struct ParamTraits<ULONG>
{
    using Field = ULONG;
    static constexpr VARTYPE vt = VT_UI4;
    static void Put(VARIANT& v, Field value)
    {
        v.vt = vt;
        v.ullVal = 0;
        v.ulVal = value;
    }
    // From a VARIANT of type vt.
    static Field Take(const VARIANT& v) { return v.ulVal; }
    static bool Equal(Field a, Field b) { return a == b; }
};

template <> struct ParamTraits<LONGLONG>
{
    using Field = LONGLONG;
    static constexpr VARTYPE vt = VT_I8;
    static void Put(VARIANT& v, Field value)
    {
        v.vt = vt;
        v.ullVal = 0;
        v.llVal = value;
    }
    static Field Take(const VARIANT& v) { return v.llVal; }
    static bool Equal(Field a, Field b) { return a == b; }
};

template <> struct ParamTraits<bool>
{
    using Field = BYTE;
    static constexpr VARTYPE vt = VT_BOOL;
    static void Put(VARIANT& v, Field value)
    {
        v.vt = vt;
        v.ullVal = 0;
        v.boolVal = value != 0 ? 1 : 0;
    }
    static Field Take(const VARIANT& v) { return v.boolVal != 0 ? 1 : 0; }
    // Truth, not bits: VARIANT_TRUE (-1) and 1 are the same value.
    static bool Equal(Field a, Field b) { return (a != 0) == (b != 0); }
};

template <class E> struct ParamTraits<E, std::enable_if_t<std::is_enum_v<E>>>
{
    using Field = std::underlying_type_t<E>;
    static_assert(sizeof(Field) == 4, "an enumeration parameter binds a 32-bit field");
    static constexpr VARTYPE vt = VT_I4;
    static void Put(VARIANT& v, Field value)
    {
        v.vt = vt;
        v.ullVal = 0;
        v.lVal = static_cast<LONG>(value);
    }
    static Field Take(const VARIANT& v) { return static_cast<Field>(v.lVal); }
    static bool Equal(Field a, Field b) { return a == b; }
};
} // namespace ModuleConfig
