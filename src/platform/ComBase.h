// The COM object model as far as the media interfaces need it: IUnknown with reference counting and interface
// queries by IID, and the task allocator that owns memory handed across interfaces (format blocks, texts).
#pragma once

#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/Types.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An object is destroyed by its own Release, never through this interface, hence the protected destructor.
struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// QueryInterface of an object that offers one interface besides IUnknown (I derives from IUnknown alone, so both
// are the same pointer): that interface with a reference, or E_NOINTERFACE.
template <class I> HRESULT QueryOneInterface(I* object, REFIID iid, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == iid)
    {
        *ppv = object;
        object->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Zero bytes answer a valid pointer, as the task allocator does; null only when the memory is not there.
LPVOID CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

namespace kolbrin
{
// For tests of the paths that run out of memory: CoTaskMemAlloc lets count more calls succeed and then answers
// null to every call until the count is set to -1 (the default: never failing). Applies to every thread.
void SetCoTaskMemFailAfter(int count);
} // namespace kolbrin
