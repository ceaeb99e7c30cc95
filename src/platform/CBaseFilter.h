// CBaseFilter: the state, clock and graph membership of a filter whose pins are CBasePin objects.
//
// A filter derives, gives its pins through GetPinCount and GetPin, and passes its filter lock (usually a member
// of its own: the base only keeps the pointer). State changes run under that lock:
// - Stop: every connected pin's Inactive; the state becomes Stopped; the first failure is answered.
// - Pause: from Stopped every connected pin's Active (a failure is answered and the state stays Stopped); then
//   Paused.
// - Run (tStart): the start time is kept; from Stopped the virtual Pause runs first; then every connected pin's
//   Run (tStart); then Running.
//
// The filter keeps its graph and the graph's event sink without a reference: the graph holds the filter, and a
// reference back would keep both alive. The pin version changes whenever pins come or go, so that enumerators
// made before the change answer VFW_E_ENUM_OUT_OF_SYNC until they are reset.
#pragma once

#include <atomic>
#include <string>

#include "platform/CCritSec.h"
#include "platform/CUnknown.h"
#include "platform/ClassFactory.h"
#include "platform/MediaInterfaces.h"
#include "platform/SetupInterfaces.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup
{
public:
    // pName is the object's constant name; the filter's own name comes with JoinFilterGraph.
    CBaseFilter(const wchar_t* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, then CUnknown's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ---- IPersist ----
    HRESULT GetClassID(CLSID* pClsID) override;

    // ---- IMediaFilter ----
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    // The clock is held with a reference; null leaves the filter without one.
    HRESULT SetSyncSource(IReferenceClock* pClock) override;
    HRESULT GetSyncSource(IReferenceClock** pClock) override;

    // ---- IBaseFilter ----
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    // The pin whose name is the text (a pin's id is its name).
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
    // The name cut to 127 characters and its terminator.
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    // E_NOTIMPL: a filter of this layer has no vendor text unless it gives one.
    HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // ---- IAMovieSetup ----
    // The record of GetSetupData written (Register) or removed (Unregister) with kolbrin::RegisterFilterSetup;
    // S_FALSE, doing nothing, for a filter without one.
    HRESULT Register() override;
    HRESULT Unregister() override;

    // ---- for the filter and its pins ----

    // The stream time now: the clock's time minus the start time; VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
    virtual LONG GetPinVersion();
    // Pins came or went: enumerators made before answer VFW_E_ENUM_OUT_OF_SYNC.
    void IncrementPinVersion();
    virtual int GetPinCount() = 0;
    // The pin at the position, not referenced; null outside 0 ... GetPinCount() - 1.
    virtual CBasePin* GetPin(int n) = 0;
    // The registration record of the filter's class; null when it has none.
    virtual const AMOVIESETUP_FILTER* GetSetupData();

    // Tells the graph's event sink, from any thread. EC_COMPLETE carries this filter as its second parameter, so
    // that the graph knows which renderer finished. E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    bool IsActive() const { return m_State != State_Stopped; }
    bool IsStopped() const { return m_State == State_Stopped; }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    FILTER_STATE GetFilterState() const { return m_State; }

protected:
    // Written under the filter lock; read by the streaming threads of the pins as well.
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr;
    REFERENCE_TIME m_tStart = 0;
    const CLSID m_clsid;
    CCritSec* const m_pLock;
    std::wstring m_strName;
    IFilterGraph* m_pGraph = nullptr;               // not referenced
    std::atomic<IMediaEventSink*> m_pSink{nullptr}; // the graph's, not referenced; read from any thread
    std::atomic<LONG> m_PinVersion{1};
};

namespace kolbrin
{
// Copies the text into a name array of a PIN_INFO or FILTER_INFO: at most cchMax - 1 characters and a terminator.
void CopyName(WCHAR* pTarget, int cchMax, const std::wstring& source);
// The text with its terminator in a block from CoTaskMemAlloc, which the caller frees; null when memory is short.
LPWSTR CoTaskMemText(const std::wstring& source);
} // namespace kolbrin
