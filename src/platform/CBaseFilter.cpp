/*
 * Runs a filter's state machine and keeps its clock, start time, name and graph. Stop, Pause and
 * Run walk the pins given by GetPinCount and GetPin, pass over null and unconnected ones, and set
 * the state once the walk is through. They do so under the filter lock, and since Run calls Pause
 * while holding it, the lock must let the same thread in twice. Pins are handed out through
 * CEnumPins, which compares its saved pin version with the filter's, so a change of pins has to be
 * followed by IncrementPinVersion.
 */
#include "platform/CBaseFilter.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/CBasePin.h"

namespace
{
// The pins of a filter, read from the filter as they are handed out. It holds the filter, and with it the pins.
class CEnumPins final : public CUnknown, public IEnumPins
{
public:
    CEnumPins(CBaseFilter* pFilter, LONG lVersion, int nPosition)
        : CUnknown(L"CEnumPins", nullptr), m_pFilter(pFilter), m_lVersion(lVersion), m_nPosition(nPosition)
    {
        m_pFilter->AddRef();
    }
    ~CEnumPins() override { m_pFilter->Release(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IEnumPins)
            return GetInterface(static_cast<IEnumPins*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override
    {
        if (pcFetched != nullptr)
            *pcFetched = 0;
        // Without pcFetched the caller could not tell how many entries were filled, so null passes
        // only for a request of one pin, where the answer itself tells.
        if (ppPins == nullptr || (pcFetched == nullptr && cPins != 1))
            return E_POINTER;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG fetched = 0;
        while (fetched < cPins && m_nPosition < m_pFilter->GetPinCount())
        {
            // The position moves on even for a null pin, which is skipped without being counted.
            // With 3 pins, none null, position 1 and cPins 5, two pins go out, pcFetched gets 2
            // and the answer is S_FALSE.
            CBasePin* pPin = m_pFilter->GetPin(m_nPosition++);
            if (pPin == nullptr)
                continue;
            ppPins[fetched] = pPin;
            pPin->AddRef();
            ++fetched;
        }
        if (pcFetched != nullptr)
            *pcFetched = fetched;
        return fetched == cPins ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG cPins) override
    {
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        const int left = m_pFilter->GetPinCount() - m_nPosition;
        // The sign is tested before the cast, which would turn -1 into a huge count. With 3 pins
        // and position 1, Skip(2) ends at 3 with S_OK, while Skip(3) also ends at 3 but answers
        // S_FALSE.
        if (left < 0 || static_cast<ULONG>(left) < cPins)
        {
            m_nPosition = m_pFilter->GetPinCount();
            return S_FALSE;
        }
        m_nPosition += static_cast<int>(cPins);
        return S_OK;
    }

    HRESULT Reset() override
    {
        m_lVersion = m_pFilter->GetPinVersion();
        m_nPosition = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumPins** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = nullptr;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        auto* pClone = new (std::nothrow) CEnumPins(m_pFilter, m_lVersion, m_nPosition);
        if (pClone == nullptr)
            return E_OUTOFMEMORY;
        return GetInterface(static_cast<IEnumPins*>(pClone), reinterpret_cast<void**>(ppEnum));
    }

private:
    bool OutOfSync() const { return m_lVersion != m_pFilter->GetPinVersion(); }

    CBaseFilter* const m_pFilter;
    LONG m_lVersion;
    int m_nPosition;
};
} // namespace

namespace kolbrin
{
void CopyName(WCHAR* pTarget, int cchMax, const std::wstring& source)
{
    // cchMax must be at least 1, or the subtraction gives -1 and the cast a huge size. With cchMax
    // 128 a text of 200 characters is cut to 127 and the terminator goes to index 127.
    const size_t n = source.size() < static_cast<size_t>(cchMax - 1) ? source.size() : static_cast<size_t>(cchMax - 1);
    std::wmemcpy(pTarget, source.data(), n);
    pTarget[n] = L'\0';
}

LPWSTR CoTaskMemText(const std::wstring& source)
{
    auto* text = static_cast<LPWSTR>(CoTaskMemAlloc((source.size() + 1) * sizeof(WCHAR)));
    if (text != nullptr)
        std::wmemcpy(text, source.c_str(), source.size() + 1);
    return text;
}
} // namespace kolbrin

CBaseFilter::CBaseFilter(const wchar_t* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(pName, pUnk, phr), m_clsid(clsid), m_pLock(pLock)
{
}

CBaseFilter::~CBaseFilter()
{
    // The filter lock is not taken here: when it is a member of the derived class, it is already
    // destroyed by the time this destructor runs.
    if (m_pClock != nullptr)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IBaseFilter)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter)
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::Register()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    return pSetup != nullptr ? kolbrin::RegisterFilterSetup(pSetup, TRUE) : S_FALSE;
}

HRESULT CBaseFilter::Unregister()
{
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    return pSetup != nullptr ? kolbrin::RegisterFilterSetup(pSetup, FALSE) : S_FALSE;
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped)
    {
        for (int i = 0; i < GetPinCount(); ++i)
        {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected())
                continue;
            const HRESULT hrPin = pPin->Inactive();
            // A failing pin does not end the walk: the pins after it still have to go inactive,
            // and the state becomes Stopped either way.
            if (FAILED(hrPin) && SUCCEEDED(hr))
                hr = hrPin;
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Coming from Running, only the state changes; the pins had their Active call on the way out
    // of Stopped.
    if (m_State == State_Stopped)
    {
        for (int i = 0; i < GetPinCount(); ++i)
        {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected())
                continue;
            const HRESULT hr = pPin->Active();
            if (FAILED(hr))
                return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    // A Run while already running calls no pin and only replaces the start time, which shifts what
    // StreamTime answers.
    m_tStart = tStart;
    if (m_State == State_Stopped)
    {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // CBaseFilter's Pause leaves the state at Paused, so a start from Stopped passes through here
    // too. If a pin fails in this loop, the state stays Paused.
    if (m_State != State_Running)
    {
        for (int i = 0; i < GetPinCount(); ++i)
        {
            CBasePin* pPin = GetPin(i);
            if (pPin == nullptr || !pPin->IsConnected())
                continue;
            const HRESULT hr = pPin->Run(tStart);
            if (FAILED(hr))
                return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (State == nullptr)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    // Referenced before the old clock is released, so that setting the same clock again cannot
    // drop its last reference in between.
    if (pClock != nullptr)
        pClock->AddRef();
    IReferenceClock* pOld = nullptr;
    {
        CAutoLock lock(m_pLock);
        pOld = m_pClock;
        m_pClock = pClock;
    }
    // Outside the lock: the clock may be this filter's own, whose last reference can take the filter with it.
    if (pOld != nullptr)
        pOld->Release();
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (pClock == nullptr)
        return E_POINTER;
    // Pointer and reference are taken under one lock; otherwise SetSyncSource on another thread
    // could release the clock between the two.
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    if (m_pClock != nullptr)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* pEnum = new (std::nothrow) CEnumPins(this, GetPinVersion(), 0);
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (Id == nullptr || ppPin == nullptr)
        return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i)
    {
        CBasePin* pPin = GetPin(i);
        if (pPin != nullptr && pPin->Name() == Id)
        {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (pInfo == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    kolbrin::CopyName(pInfo->achName, MAX_FILTER_NAME, m_strName);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph != nullptr)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    IMediaEventSink* pSink = nullptr;
    if (pGraph != nullptr && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&pSink))))
        pSink->Release(); // kept without a reference, as the graph itself is
    // Null when the filter leaves the graph or the graph offers no sink; NotifyEvent then answers
    // E_NOTIMPL.
    m_pSink = pSink;
    if (pName != nullptr)
        m_strName = pName;
    else
        m_strName.clear();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo != nullptr)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream)
{
    CAutoLock lock(m_pLock);
    if (m_pClock == nullptr)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // At clock time 15,000,000 with start time 10,000,000 the stream time is 5,000,000, half a
    // second in units of 100 ns. Before the start time it is negative.
    rtStream = now - m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion()
{
    return m_PinVersion.load(std::memory_order_acquire);
}

void CBaseFilter::IncrementPinVersion()
{
    // To be called after the pins have changed: the release half of this step makes those changes
    // visible to a thread that reads the new version in GetPinVersion.
    m_PinVersion.fetch_add(1, std::memory_order_acq_rel);
}

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData()
{
    return nullptr;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    // Read once, so that the test and the call use the same pointer even if JoinFilterGraph
    // replaces it meanwhile. The filter lock is not taken, so a streaming thread can report while
    // a state change holds it.
    IMediaEventSink* pSink = m_pSink;
    if (pSink == nullptr)
        return E_NOTIMPL;
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}
