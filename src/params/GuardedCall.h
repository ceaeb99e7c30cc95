// The body of a COM entry point run so that no exception leaves it: short memory answers E_OUTOFMEMORY, any
// other exception E_UNEXPECTED.
#pragma once

#include <new>

#include "platform/HResult.h"

namespace ModuleConfig
{
template <class Body> HRESULT GuardedCall(Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_UNEXPECTED;
    }
}
} // namespace ModuleConfig
