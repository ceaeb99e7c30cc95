// The host's filter graph: it holds the filters, connects their pins, chooses the clock, changes the state of
// every filter and gathers what the filters tell it.
//
// Locks: the graph holds no lock of its own while it calls a filter (it works on a copy of its filter list), so a
// filter may call back into the graph from inside any call. Notify, which comes from any thread (a pull thread,
// a connection being made inside ConnectDirect), takes only the event lock. State changes come from one thread
// at a time.
//
// The clock is the first filter, in the order they were added, that offers IReferenceClock, else the graph's
// own SystemClock; each filter is given the very pointer that filter's QueryInterface answered, so a filter can
// tell that it is the graph's clock by comparing it with its own. The clock is chosen again whenever the graph
// leaves Stopped.
//
// Pause, Run and Stop go to the filters downstream first (a filter after every filter its outputs connect to),
// so that no filter delivers to one that is not yet ready. When a filter fails Pause or Run, the filters that
// already changed are stopped, and with them the rest, so that the graph is left Stopped as a whole; the failure
// is answered. Run (from Stopped it pauses first) starts the stream at the clock's time now.
//
// A renderer is a filter with a connected input pin and no output pin. WaitForCompletion answers S_OK once every
// renderer has sent EC_COMPLETE since the graph left Stopped, the code of an EC_ERRORABORT, or VFW_E_TIMEOUT.
//
// Teardown (also at destruction): Stop; every pin of every filter disconnected on both sides; every filter's
// clock taken away (a filter that is the clock holds a reference on itself through it); every filter leaves the
// graph; the filters are released.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/CUnknown.h"
#include "platform/MediaInterfaces.h"

namespace kolbrin::host
{
class FilterGraph final : public CUnknown, public IFilterGraph, public IMediaEventSink
{
public:
    struct Event
    {
        LONG lCode;
        LONG_PTR lParam1;
        LONG_PTR lParam2;
    };

    // A new graph with one reference for the caller.
    static HRESULT Create(FilterGraph** ppGraph);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ---- IFilterGraph ----
    // A null or empty name becomes "Filter"; a name the graph holds already gets " 0001", " 0002", ... appended.
    // VFW_E_NOT_STOPPED while the graph runs; E_INVALIDARG for a filter the graph holds.
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    // Stops the filter, disconnects its pins on both sides, takes its clock and lets it leave; VFW_E_NOT_FOUND
    // for a filter the graph does not hold.
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    // The filters in the order they were added, as they are now.
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    // The output pin's Connect.
    HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Reconnect(IPin* ppin) override;
    // This side of the connection only.
    HRESULT Disconnect(IPin* ppin) override;
    HRESULT SetDefaultSyncSource() override;

    // ---- IMediaEventSink ----
    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // ---- state ----
    HRESULT Pause();
    HRESULT Run();
    // Every filter is stopped even after one failed; the first failure is answered.
    HRESULT Stop();
    FILTER_STATE GetState() const;
    // INFINITE waits without end. On VFW_E_TIMEOUT *pWaiting (when given) names the renderers still waiting,
    // separated by ", ".
    HRESULT WaitForCompletion(DWORD dwMilliseconds, std::wstring* pWaiting = nullptr);
    void Teardown();

    // The clock given to the filters, not referenced; null until the graph first left Stopped.
    IReferenceClock* GetClock() const;
    // Every event notified, in order.
    std::vector<Event> Events() const;

private:
    struct Entry
    {
        IBaseFilter* pFilter; // referenced
        std::wstring strName;
    };

    // Filters with a reference each, for calls made without the graph's lock; released with the list.
    class FilterRefs
    {
    public:
        FilterRefs() = default;
        FilterRefs(const FilterRefs&) = delete;
        FilterRefs& operator=(const FilterRefs&) = delete;
        FilterRefs(FilterRefs&& other) noexcept : m_Filters(std::move(other.m_Filters)) {}
        ~FilterRefs();
        void Add(IBaseFilter* pFilter);
        const std::vector<IBaseFilter*>& Get() const { return m_Filters; }

    private:
        std::vector<IBaseFilter*> m_Filters;
    };

    FilterGraph();
    ~FilterGraph() override;

    FilterRefs Filters() const;
    // The filters, a filter after every filter that its outputs connect to.
    FilterRefs DownstreamFirst() const;
    // Renderers with their names.
    std::vector<std::pair<IBaseFilter*, std::wstring>> Renderers(const FilterRefs& filters) const;
    // Pause or Run of every filter, downstream first; on a failure every filter is stopped.
    HRESULT ChangeState(FILTER_STATE target, REFERENCE_TIME tStart);
    // The clock was this filter's: the others are given the next choice.
    void ForgetClockOf(IBaseFilter* pFilter);

    mutable std::mutex m_FiltersLock;
    std::vector<Entry> m_Filters;
    FILTER_STATE m_State = State_Stopped;      // under m_FiltersLock
    IReferenceClock* m_pClock = nullptr;       // referenced, under m_FiltersLock
    IReferenceClock* m_pSystemClock = nullptr; // the graph's own, made when first needed; under m_FiltersLock

    mutable std::mutex m_EventLock;
    std::condition_variable m_EventChanged;
    std::vector<Event> m_Events;
    std::set<LONG_PTR> m_Completed; // renderers that sent EC_COMPLETE, by their IBaseFilter address
    HRESULT m_hrAbort = S_OK;
};
} // namespace kolbrin::host
