// The graph's reference clock when no filter offers one: the machine's monotonic clock in 100-ns units.
//
// It can be aggregated, so that a filter that is to be the clock itself (a sink) hands out this clock's
// IReferenceClock with the filter's own identity and count.
#pragma once

#include "platform/CUnknown.h"
#include "platform/MediaInterfaces.h"

namespace kolbrin::host
{
class SystemClock final : public CUnknown, public IReferenceClock
{
public:
    // pUnkOuter: the aggregating object, or null.
    SystemClock(IUnknown* pUnkOuter, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetTime(REFERENCE_TIME* pTime) override;
    // Nothing in the host waits on the clock: the advise operations answer E_NOTIMPL.
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                       DWORD_PTR* pdwAdviseCookie) override;
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                           DWORD_PTR* pdwAdviseCookie) override;
    HRESULT Unadvise(DWORD_PTR dwAdviseCookie) override;
};
} // namespace kolbrin::host
