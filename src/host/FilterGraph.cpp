/*
 * Holds a set of filters and drives them as one graph. Work that reaches many filters starts from
 * a referenced snapshot of m_Filters, so the filters are called with no lock held. Pause, Run and
 * Stop walk the order that DownstreamFirst works out from the pin connections; on leaving Stopped,
 * Pause also picks the clock and clears old completion results before anything streams. Filters
 * report back through Notify, which fills the state that WaitForCompletion sleeps on.
 * m_FiltersLock guards the list, the state and the clocks, m_EventLock the events; neither is
 * recursive, so a method that takes one must not be called with it held.
 */
#include "host/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>

#include "host/SystemClock.h"
#include "platform/Sync.h"

namespace kolbrin::host
{
namespace
{
// The filters of the graph as they were when the enumerator was made.
class CEnumFilters final : public CUnknown, public IEnumFilters
{
public:
    // Takes a reference on each filter, so the enumerator stays usable after filters leave the
    // graph. The object starts without a reference of its own; GetInterface in EnumFilters or
    // Clone gives it the first.
    CEnumFilters(const std::vector<IBaseFilter*>& filters, size_t position)
        : CUnknown(L"CEnumFilters", nullptr), m_Filters(filters), m_Position(position)
    {
        for (IBaseFilter* pFilter : m_Filters)
            pFilter->AddRef();
    }
    ~CEnumFilters() override
    {
        for (IBaseFilter* pFilter : m_Filters)
            pFilter->Release();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IEnumFilters)
            return GetInterface(static_cast<IEnumFilters*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override
    {
        if (pcFetched != nullptr)
            *pcFetched = 0;
        // Without pcFetched a caller could not learn how many of several slots were filled, so
        // null is accepted only when exactly one filter is asked for.
        if (ppFilter == nullptr || (pcFetched == nullptr && cFilters != 1))
            return E_POINTER;
        ULONG fetched = 0;
        while (fetched < cFilters && m_Position < m_Filters.size())
        {
            IBaseFilter* pFilter = m_Filters[m_Position++];
            pFilter->AddRef();
            ppFilter[fetched++] = pFilter;
        }
        if (pcFetched != nullptr)
            *pcFetched = fetched;
        // With three filters and m_Position at 2, Next(2) hands out one filter, sets *pcFetched to
        // 1 and answers S_FALSE. What was handed out carries a reference that the caller releases.
        return fetched == cFilters ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG cFilters) override
    {
        // The step is clamped to what is left, so m_Position never passes the end: with two
        // filters left, Skip(5) moves by two and answers S_FALSE.
        const size_t left = m_Filters.size() - m_Position;
        m_Position += std::min<size_t>(left, cFilters);
        return left >= cFilters ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_Position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFilters** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = nullptr;
        // The clone starts at the same position with references of its own, and from then on the
        // two move independently.
        auto* pClone = new (std::nothrow) CEnumFilters(m_Filters, m_Position);
        if (pClone == nullptr)
            return E_OUTOFMEMORY;
        return GetInterface(static_cast<IEnumFilters*>(pClone), reinterpret_cast<void**>(ppEnum));
    }

private:
    const std::vector<IBaseFilter*> m_Filters;
    size_t m_Position;
};

// The pins of a filter, each with a reference. A filter that adds a pin while it is enumerated (from its pull
// thread) makes the enumerator fall out of step: the enumeration then starts again.
std::vector<IPin*> PinsOf(IBaseFilter* pFilter)
{
    std::vector<IPin*> pins;
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum)) || pEnum == nullptr)
        return pins;
    // The tries are bounded so that a filter whose pins keep changing cannot hold the caller here.
    // If the eighth is out of step too, the result is empty.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        IPin* pPin = nullptr;
        HRESULT hr = S_OK;
        while ((hr = pEnum->Next(1, &pPin, nullptr)) == S_OK)
            pins.push_back(pPin);
        if (hr != VFW_E_ENUM_OUT_OF_SYNC)
            break;
        // After Reset these pins would be listed a second time, so their references are dropped
        // and the list is emptied first.
        for (IPin* pGot : pins)
            pGot->Release();
        pins.clear();
        pEnum->Reset();
    }
    pEnum->Release();
    return pins;
}

void ReleasePins(std::vector<IPin*>& pins)
{
    for (IPin* pPin : pins)
        pPin->Release();
    pins.clear();
}

PIN_DIRECTION DirectionOf(IPin* pPin)
{
    // PINDIR_INPUT is the answer when QueryDirection fails and leaves dir untouched.
    PIN_DIRECTION dir = PINDIR_INPUT;
    pPin->QueryDirection(&dir);
    return dir;
}

// The pins of the filter and their peers disconnected, both sides of each connection.
void DisconnectAll(IBaseFilter* pFilter)
{
    std::vector<IPin*> pins = PinsOf(pFilter);
    for (IPin* pPin : pins)
    {
        // The peer is fetched while the connection still stands, since the pin no longer knows it
        // after Disconnect. ConnectedTo hands it over with a reference.
        IPin* pPeer = nullptr;
        if (pPin->ConnectedTo(&pPeer) == S_OK && pPeer != nullptr)
        {
            pPeer->Disconnect();
            pPeer->Release();
        }
        pPin->Disconnect();
    }
    ReleasePins(pins);
}

// Every filter stopped, in the list's order; the first failure.
HRESULT StopEach(const std::vector<IBaseFilter*>& filters)
{
    HRESULT hrFirst = S_OK;
    for (IBaseFilter* pFilter : filters)
    {
        const HRESULT hr = pFilter->Stop();
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}
} // namespace

// A list that was moved from has an empty vector, so each reference is released once, by the list
// that took it over.
FilterGraph::FilterRefs::~FilterRefs()
{
    for (IBaseFilter* pFilter : m_Filters)
        pFilter->Release();
}

void FilterGraph::FilterRefs::Add(IBaseFilter* pFilter)
{
    pFilter->AddRef();
    m_Filters.push_back(pFilter);
}

// The caller's reference is added here because construction leaves the count at zero. The last
// Release destroys the graph, and the destructor runs Teardown.
HRESULT FilterGraph::Create(FilterGraph** ppGraph)
{
    if (ppGraph == nullptr)
        return E_POINTER;
    *ppGraph = new (std::nothrow) FilterGraph();
    if (*ppGraph == nullptr)
        return E_OUTOFMEMORY;
    (*ppGraph)->AddRef();
    return S_OK;
}

FilterGraph::FilterGraph() : CUnknown(L"FilterGraph", nullptr) {}

FilterGraph::~FilterGraph()
{
    Teardown();
}

HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFilterGraph)
        return GetInterface(static_cast<IFilterGraph*>(this), ppv);
    if (riid == IID_IMediaEventSink)
        return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The lock covers just the copying and the AddRef calls. A filter that another thread removes
// afterwards stays alive until the returned list goes.
FilterGraph::FilterRefs FilterGraph::Filters() const
{
    FilterRefs filters;
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    for (const Entry& entry : m_Filters)
        filters.Add(entry.pFilter);
    return filters;
}

// Walks the output connections depth first and adds a filter once everything below it is in the
// list. For a source, a transform and a sink added in that order, visiting the source goes down to
// the sink, so the result is sink, transform, source. Where nothing is connected, the list's own
// order remains.
FilterGraph::FilterRefs FilterGraph::DownstreamFirst() const
{
    const FilterRefs filters = Filters();
    const std::vector<IBaseFilter*>& all = filters.Get();
    FilterRefs ordered;
    std::vector<IBaseFilter*> visited;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* pFilter)
    {
        if (std::find(visited.begin(), visited.end(), pFilter) != visited.end())
            return;
        // Marked on the way down, not after it, so a loop of connections ends instead of recursing
        // for ever, and a filter reached through two branches is added once.
        visited.push_back(pFilter);
        std::vector<IPin*> pins = PinsOf(pFilter);
        for (IPin* pPin : pins)
        {
            IPin* pPeer = nullptr;
            if (DirectionOf(pPin) != PINDIR_OUTPUT || pPin->ConnectedTo(&pPeer) != S_OK || pPeer == nullptr)
                continue;
            PIN_INFO info{};
            // QueryPinInfo hands out the owning filter with a reference, which has to be given
            // back whether or not that filter belongs to this graph.
            if (SUCCEEDED(pPeer->QueryPinInfo(&info)) && info.pFilter != nullptr)
            {
                // Only filters of this graph take part.
                const auto downstream = std::find(all.begin(), all.end(), info.pFilter);
                if (downstream != all.end())
                    visit(*downstream);
                info.pFilter->Release();
            }
            pPeer->Release();
        }
        ReleasePins(pins);
        ordered.Add(pFilter);
    };
    for (IBaseFilter* pFilter : all)
        visit(pFilter);
    return ordered;
}

// Judges the pins as they are at the time of the call. The returned pointers carry no reference of
// their own and are good for as long as the caller keeps the filters list.
std::vector<std::pair<IBaseFilter*, std::wstring>> FilterGraph::Renderers(const FilterRefs& filters) const
{
    std::vector<std::pair<IBaseFilter*, std::wstring>> renderers;
    for (IBaseFilter* pFilter : filters.Get())
    {
        bool bConnectedInput = false;
        bool bOutput = false;
        std::vector<IPin*> pins = PinsOf(pFilter);
        for (IPin* pPin : pins)
        {
            if (DirectionOf(pPin) == PINDIR_OUTPUT)
            {
                bOutput = true;
                continue;
            }
            IPin* pPeer = nullptr;
            if (pPin->ConnectedTo(&pPeer) == S_OK && pPeer != nullptr)
            {
                bConnectedInput = true;
                pPeer->Release();
            }
        }
        ReleasePins(pins);
        if (!bConnectedInput || bOutput)
            continue;
        // Taken for the name lookup alone, after the calls to the pins are over, and given up
        // before the next filter is asked. A filter removed since the snapshot has no entry and
        // drops out.
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        for (const Entry& entry : m_Filters)
            if (entry.pFilter == pFilter)
                renderers.emplace_back(pFilter, entry.strName);
    }
    return renderers;
}

// The entry is in the list before the filter is told, and the lock is free by then, so a filter
// can call back from JoinFilterGraph and find itself in the graph. A failed join takes the entry
// out again.
HRESULT FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName)
{
    if (pFilter == nullptr)
        return E_POINTER;
    std::wstring name;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        const auto taken = [this](const std::wstring& candidate)
        {
            return std::any_of(m_Filters.begin(), m_Filters.end(),
                               [&](const Entry& entry) { return entry.strName == candidate; });
        };
        for (const Entry& entry : m_Filters)
            if (entry.pFilter == pFilter)
                return E_INVALIDARG;
        const std::wstring base = pName != nullptr && *pName != L'\0' ? pName : L"Filter";
        name = base;
        // The number is appended to base, not to the last attempt: with "Filter" and "Filter 0001"
        // present, the next unnamed filter becomes "Filter 0002".
        for (int n = 1; taken(name); ++n)
        {
            wchar_t suffix[16];
            // Four digits are the least width, not the most; 16 characters have room for the
            // space, the largest int and the terminator.
            std::swprintf(suffix, 16, L" %04d", n);
            name = base + suffix;
        }
        pFilter->AddRef();
        m_Filters.push_back({pFilter, name});
    }
    const HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
    if (FAILED(hr))
    {
        {
            std::lock_guard<std::mutex> lock(m_FiltersLock);
            // Searched for by pointer, because the list may have changed while the lock was free
            // and a remembered position could name another entry.
            m_Filters.erase(std::remove_if(m_Filters.begin(), m_Filters.end(),
                                           [&](const Entry& entry) { return entry.pFilter == pFilter; }),
                            m_Filters.end());
        }
        pFilter->Release();
        return hr;
    }
    return S_OK;
}

// Taking the entry out first keeps the filter out of later snapshots, including the one
// ForgetClockOf uses to choose a new clock. The entry's reference passes to this method and keeps
// the filter alive until the final Release.
HRESULT FilterGraph::RemoveFilter(IBaseFilter* pFilter)
{
    if (pFilter == nullptr)
        return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        const auto found = std::find_if(m_Filters.begin(), m_Filters.end(),
                                        [&](const Entry& entry) { return entry.pFilter == pFilter; });
        if (found == m_Filters.end())
            return VFW_E_NOT_FOUND;
        m_Filters.erase(found);
    }
    pFilter->Stop();
    DisconnectAll(pFilter);
    pFilter->SetSyncSource(nullptr);
    ForgetClockOf(pFilter);
    pFilter->JoinFilterGraph(nullptr, nullptr);
    pFilter->Release();
    return S_OK;
}

void FilterGraph::ForgetClockOf(IBaseFilter* pFilter)
{
    IReferenceClock* pOwn = nullptr;
    if (FAILED(pFilter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pOwn))) || pOwn == nullptr)
        return;
    bool bWasClock = false;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        bWasClock = pOwn == m_pClock;
    }
    pOwn->Release();
    // Outside the lock's scope, since SetDefaultSyncSource takes m_FiltersLock itself.
    if (bWasClock)
        SetDefaultSyncSource();
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    // The enumerator takes its own references, so this snapshot may go when the method returns.
    const FilterRefs filters = Filters();
    auto* pEnum = new (std::nothrow) CEnumFilters(filters.Get(), 0);
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumFilters*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter)
{
    if (pName == nullptr || ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    for (const Entry& entry : m_Filters)
    {
        if (entry.strName == pName)
        {
            *ppFilter = entry.pFilter;
            // Referenced while the lock still keeps the entry in the list; otherwise a
            // RemoveFilter on another thread could release the filter first.
            entry.pFilter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt)
{
    if (ppinOut == nullptr || ppinIn == nullptr)
        return E_POINTER;
    // No lock is held, because pins may call back into the graph while they connect. A null pmt is
    // passed on as it is.
    return ppinOut->Connect(ppinIn, pmt);
}

HRESULT FilterGraph::Reconnect(IPin*)
{
    return E_NOTIMPL;
}

HRESULT FilterGraph::Disconnect(IPin* ppin)
{
    if (ppin == nullptr)
        return E_POINTER;
    return ppin->Disconnect();
}

// The reference obtained with pClock becomes the one m_pClock holds. Choosing the same clock again
// stays balanced: the new reference is kept and the old one released at the end.
HRESULT FilterGraph::SetDefaultSyncSource()
{
    const FilterRefs filters = Filters();
    IReferenceClock* pClock = nullptr;
    for (IBaseFilter* pFilter : filters.Get())
    {
        if (SUCCEEDED(pFilter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pClock))) &&
            pClock != nullptr)
            break;
        pClock = nullptr;
    }
    IReferenceClock* pOld = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        if (pClock == nullptr)
        {
            // Made once and kept with a reference of its own, so m_pClock can move to a filter's
            // clock and back without losing it.
            if (m_pSystemClock == nullptr)
            {
                HRESULT hr = S_OK;
                auto* pSystem = new (std::nothrow) SystemClock(nullptr, &hr);
                if (pSystem == nullptr)
                    return E_OUTOFMEMORY;
                m_pSystemClock = pSystem;
                m_pSystemClock->AddRef();
            }
            pClock = m_pSystemClock;
            pClock->AddRef();
        }
        pOld = m_pClock;
        m_pClock = pClock;
    }
    // The lock is free again for these calls. pOld is released after them, as filters may still be
    // using the old clock until they are given the new one.
    for (IBaseFilter* pFilter : filters.Get())
        pFilter->SetSyncSource(pClock);
    if (pOld != nullptr)
        pOld->Release();
    return S_OK;
}

HRESULT FilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    {
        std::lock_guard<std::mutex> lock(m_EventLock);
        m_Events.push_back({EventCode, EventParam1, EventParam2});
        // EventParam2 is the sender's address, which WaitForCompletion looks up; in a set, a
        // repeated EC_COMPLETE counts once. Of several aborts the first is kept, and a code that
        // is no failure, such as 0, becomes E_FAIL so that the wait cannot mistake it for success.
        if (EventCode == EC_COMPLETE)
            m_Completed.insert(EventParam2);
        else if (EventCode == EC_ERRORABORT && m_hrAbort == S_OK)
            m_hrAbort = FAILED(static_cast<HRESULT>(EventParam1)) ? static_cast<HRESULT>(EventParam1) : E_FAIL;
    }
    m_EventChanged.notify_all();
    return S_OK;
}

HRESULT FilterGraph::ChangeState(FILTER_STATE target, REFERENCE_TIME tStart)
{
    // m_State changes only after the last filter has answered, so a filter that asks for the state
    // meanwhile sees the old one. Success codes such as S_FALSE count as changed; nothing here
    // waits for a filter to finish its change.
    const FilterRefs ordered = DownstreamFirst();
    for (IBaseFilter* pFilter : ordered.Get())
    {
        const HRESULT hr = target == State_Running ? pFilter->Run(tStart) : pFilter->Pause();
        if (FAILED(hr))
        {
            // The filters that changed, this one with them, go back to Stopped; so do the rest.
            StopEach(ordered.Get());
            std::lock_guard<std::mutex> lock(m_FiltersLock);
            m_State = State_Stopped;
            return hr;
        }
    }
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    m_State = target;
    return S_OK;
}

HRESULT FilterGraph::Pause()
{
    if (GetState() == State_Stopped)
    {
        const HRESULT hr = SetDefaultSyncSource();
        if (FAILED(hr))
            return hr;
        // Cleared before any filter is paused, since a short stream may complete while others are
        // still changing. The lock ends with this block, so Notify can be called from inside
        // ChangeState. m_Events is kept and still shows earlier runs. Pausing a running graph
        // skips the block and keeps clock and results.
        std::lock_guard<std::mutex> lock(m_EventLock);
        m_Completed.clear();
        m_hrAbort = S_OK;
    }
    return ChangeState(State_Paused, 0);
}

HRESULT FilterGraph::Run()
{
    if (GetState() == State_Stopped)
    {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // The clock is read after pausing, so the time the filters took to get ready does not count as
    // stream time. The extra reference keeps it alive once the lock is free.
    IReferenceClock* pClock = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        pClock = m_pClock;
        if (pClock != nullptr)
            pClock->AddRef();
    }
    REFERENCE_TIME tStart = 0;
    if (pClock != nullptr)
    {
        pClock->GetTime(&tStart);
        pClock->Release();
    }
    return ChangeState(State_Running, tStart);
}

HRESULT FilterGraph::Stop()
{
    const FilterRefs ordered = DownstreamFirst();
    const HRESULT hr = StopEach(ordered.Get());
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    // Set even when a filter failed to stop, so AddFilter is open again and the next Pause starts
    // afresh.
    m_State = State_Stopped;
    return hr;
}

FILTER_STATE FilterGraph::GetState() const
{
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    return m_State;
}

HRESULT FilterGraph::WaitForCompletion(DWORD dwMilliseconds, std::wstring* pWaiting)
{
    if (pWaiting != nullptr)
        pWaiting->clear();
    // Worked out before m_EventLock is taken, because asking the pins calls filters, which may
    // call Notify. The snapshot lives through the wait, so the addresses compared with m_Completed
    // still belong to these filters.
    const FilterRefs filters = Filters();
    const std::vector<std::pair<IBaseFilter*, std::wstring>> renderers = Renderers(filters);
    std::unique_lock<std::mutex> lock(m_EventLock);
    // With no renderer all_of holds for the empty list, and the wait ends at once with S_OK. An
    // abort ends it however many renderers are still missing.
    const auto done = [&]
    {
        if (m_hrAbort != S_OK)
            return true;
        return std::all_of(renderers.begin(), renderers.end(),
                           [&](const auto& renderer)
                           { return m_Completed.count(reinterpret_cast<LONG_PTR>(renderer.first)) != 0; });
    };
    if (dwMilliseconds == INFINITE)
        m_EventChanged.wait(lock, done);
    else
        m_EventChanged.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), done);
    // The answer comes from the shared state and not from how the wait ended, so a completion that
    // arrives right at the deadline still counts. An abort outranks completion.
    if (m_hrAbort != S_OK)
        return m_hrAbort;
    bool bAll = true;
    for (const auto& renderer : renderers)
    {
        if (m_Completed.count(reinterpret_cast<LONG_PTR>(renderer.first)) != 0)
            continue;
        bAll = false;
        if (pWaiting != nullptr)
        {
            if (!pWaiting->empty())
                *pWaiting += L", ";
            *pWaiting += renderer.second;
        }
    }
    return bAll ? S_OK : VFW_E_TIMEOUT;
}

void FilterGraph::Teardown()
{
    // Before the swap, since Stop finds the filters through m_Filters. Once the members are
    // swapped out, a second Teardown finds nothing, so the destructor may follow an explicit call.
    Stop();
    std::vector<Entry> entries;
    IReferenceClock* pClock = nullptr;
    IReferenceClock* pSystemClock = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_FiltersLock);
        entries.swap(m_Filters);
        pClock = m_pClock;
        m_pClock = nullptr;
        pSystemClock = m_pSystemClock;
        m_pSystemClock = nullptr;
    }
    for (const Entry& entry : entries)
        DisconnectAll(entry.pFilter);
    // Before any filter goes: a filter that is the clock holds itself through the clock it was given.
    for (const Entry& entry : entries)
        entry.pFilter->SetSyncSource(nullptr);
    for (const Entry& entry : entries)
        entry.pFilter->JoinFilterGraph(nullptr, nullptr);
    // When the graph runs on its own clock, both pointers name the same object with one reference
    // for each, so both are released.
    if (pClock != nullptr)
        pClock->Release();
    if (pSystemClock != nullptr)
        pSystemClock->Release();
    for (const Entry& entry : entries)
        entry.pFilter->Release();
}

// The pointer is good until the next choice of a clock or Teardown gives up the graph's reference.
IReferenceClock* FilterGraph::GetClock() const
{
    std::lock_guard<std::mutex> lock(m_FiltersLock);
    return m_pClock;
}

std::vector<FilterGraph::Event> FilterGraph::Events() const
{
    std::lock_guard<std::mutex> lock(m_EventLock);
    return m_Events;
}
} // namespace kolbrin::host
