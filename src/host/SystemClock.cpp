/*
 * Serves the reference clock interface from the performance counter and leaves other interface
 * requests to CUnknown. The time can only be polled, since the advise calls refuse.
 */
#include "host/SystemClock.h"

#include "platform/Clock.h"

namespace kolbrin::host
{
SystemClock::SystemClock(IUnknown* pUnkOuter, HRESULT* phr) : CUnknown(L"SystemClock", pUnkOuter, phr) {}

HRESULT SystemClock::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IReferenceClock)
        return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SystemClock::GetTime(REFERENCE_TIME* pTime)
{
    if (pTime == nullptr)
        return E_POINTER;
    LARGE_INTEGER count;
    // The division drops the remainder: a count of 1,999 gives 19, so two close reads can return
    // the same time.
    QueryPerformanceCounter(&count);
    // The counter runs in nanoseconds.
    *pTime = count.QuadPart / 100;
    return S_OK;
}

HRESULT SystemClock::AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR* pdwAdviseCookie)
{
    // Cleared although the call fails, so a caller that ignores the result does not keep an
    // uninitialised cookie.
    if (pdwAdviseCookie != nullptr)
        *pdwAdviseCookie = 0;
    return E_NOTIMPL;
}

HRESULT SystemClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR* pdwAdviseCookie)
{
    if (pdwAdviseCookie != nullptr)
        *pdwAdviseCookie = 0;
    return E_NOTIMPL;
}

HRESULT SystemClock::Unadvise(DWORD_PTR)
{
    return E_NOTIMPL;
}
} // namespace kolbrin::host
