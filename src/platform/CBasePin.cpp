/*
 * Negotiates and holds the connection between two pins. Connect checks the peer, then
 * AgreeMediaType tries types one at a time through AttemptConnection, which calls the peer's
 * ReceiveConnection; CompleteConnect follows on each side once that side has its type. Derived
 * pins supply types and checks through the virtual methods and undo their own part in
 * BreakConnect. m_Connected holds a reference to the peer and belongs together with m_mt, the
 * agreed type; ReleaseConnected clears both. CEnumMediaTypes lists the types to others and goes
 * out of sync when the type version changes.
 */
#include "platform/CBasePin.h"

#include <new>

namespace
{
// A type counts as full only with all three identifiers set. One with a major type and subtype but
// GUID_NULL as format is partial and merely narrows the search in AgreeMediaType.
bool IsFullType(const AM_MEDIA_TYPE& mt)
{
    return mt.majortype != GUID_NULL && mt.subtype != GUID_NULL && mt.formattype != GUID_NULL;
}

// What a partial type gives (the identifiers that are not GUID_NULL) the candidate has too.
bool MatchesPartial(const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE& partial)
{
    // GUID_NULL in the partial type fits anything, so a partial type with all three left open lets
    // every candidate through.
    return (partial.majortype == GUID_NULL || partial.majortype == candidate.majortype) &&
           (partial.subtype == GUID_NULL || partial.subtype == candidate.subtype) &&
           (partial.formattype == GUID_NULL || partial.formattype == candidate.formattype);
}

// Answers of a peer that no other type would change.
bool EndsTheSearch(HRESULT hr)
{
    // These codes concern the state or direction of the pins, not the type offered, so
    // TryCandidate passes them on instead of trying the next type.
    return hr == VFW_E_ALREADY_CONNECTED || hr == VFW_E_NOT_STOPPED || hr == VFW_E_INVALID_DIRECTION;
}

// The types of a pin, asked of the pin as they are handed out. It holds the pin, and with it the filter.
class CEnumMediaTypes final : public CUnknown, public IEnumMediaTypes
{
public:
    CEnumMediaTypes(CBasePin* pPin, LONG lVersion, int nPosition)
        : CUnknown(L"CEnumMediaTypes", nullptr), m_pPin(pPin), m_lVersion(lVersion), m_nPosition(nPosition)
    {
        m_pPin->AddRef();
    }
    ~CEnumMediaTypes() override { m_pPin->Release(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IEnumMediaTypes)
            return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override
    {
        if (pcFetched != nullptr)
            *pcFetched = 0;
        if (ppMediaTypes == nullptr || (pcFetched == nullptr && cMediaTypes != 1))
            return E_POINTER;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG fetched = 0;
        HRESULT hr = S_OK;
        while (fetched < cMediaTypes)
        {
            CMediaType mt;
            // The pin gives no count of its types; the first answer other than S_OK marks the end
            // of the list.
            if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK)
                break;
            AM_MEDIA_TYPE* pType = CreateMediaType(&mt);
            if (pType == nullptr)
            {
                hr = E_OUTOFMEMORY;
                break;
            }
            ppMediaTypes[fetched++] = pType;
            // Moved on only after the copy was handed out, so a type that could not be copied for
            // lack of memory is offered again by the next call.
            ++m_nPosition;
        }
        if (pcFetched != nullptr)
            *pcFetched = fetched;
        // The memory error is reported only if nothing was handed out. When 4 types are asked for
        // and the third copy fails, the caller gets 2 types, which it must free, and S_FALSE.
        if (FAILED(hr) && fetched == 0)
            return hr;
        return fetched == cMediaTypes ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG cMediaTypes) override
    {
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        for (ULONG i = 0; i < cMediaTypes; ++i)
        {
            CMediaType mt;
            // Each type has to be asked for to learn whether it exists. With 3 types, Skip(5) from
            // the start stops at position 3 and answers S_FALSE.
            if (m_pPin->GetMediaType(m_nPosition, &mt) != S_OK)
                return S_FALSE;
            ++m_nPosition;
        }
        return S_OK;
    }

    HRESULT Reset() override
    {
        m_lVersion = m_pPin->GetMediaTypeVersion();
        m_nPosition = 0;
        return S_OK;
    }

    HRESULT Clone(IEnumMediaTypes** ppEnum) override
    {
        if (ppEnum == nullptr)
            return E_POINTER;
        *ppEnum = nullptr;
        if (OutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        auto* pClone = new (std::nothrow) CEnumMediaTypes(m_pPin, m_lVersion, m_nPosition);
        if (pClone == nullptr)
            return E_OUTOFMEMORY;
        return GetInterface(static_cast<IEnumMediaTypes*>(pClone), reinterpret_cast<void**>(ppEnum));
    }

private:
    bool OutOfSync() const { return m_lVersion != m_pPin->GetMediaTypeVersion(); }

    CBasePin* const m_pPin;
    LONG m_lVersion;
    int m_nPosition;
};
} // namespace

CBasePin::CBasePin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr, phr), m_strName(pName != nullptr ? pName : L""), m_dir(dir), m_pLock(pLock),
      m_pFilter(pFilter)
{
}

CBasePin::~CBasePin()
{
    // A filter destroyed while still connected: the peer's reference at least is given back.
    if (m_Connected != nullptr)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin keeps no count of its own: references to it count on the filter. Holding a pin therefore
// keeps the whole filter alive, and releasing a pin never deletes the pin alone. m_pFilter must
// not be null.
ULONG CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

void CBasePin::ReleaseConnected()
{
    // Connect can come here after AttemptConnection has already cleared the peer, so a second call
    // has to do nothing.
    if (m_Connected == nullptr)
        return;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt = CMediaType();
}

HRESULT CBasePin::CanConnect() const
{
    if (m_Connected != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    return IsStopped() ? S_OK : VFW_E_NOT_STOPPED;
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (pReceivePin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnect();
    if (FAILED(hr))
        return hr;
    hr = CheckConnect(pReceivePin);
    if (SUCCEEDED(hr))
        hr = AgreeMediaType(pReceivePin, pmt);
    if (SUCCEEDED(hr))
    {
        // By now the peer has accepted and regards itself as connected. If this side cannot
        // finish, the peer is told to disconnect, or it would go on holding a connection that this
        // side has dropped.
        hr = CompleteConnect(pReceivePin);
        if (FAILED(hr))
            pReceivePin->Disconnect();
    }
    if (FAILED(hr))
    {
        ReleaseConnected();
        // This runs even when CheckConnect was the step that failed, so an override of
        // BreakConnect must cope with a connection that is only partly set up.
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    // A full type gets a single attempt and its own error code goes to the caller; no other type
    // is tried in its place.
    if (pmt != nullptr && IsFullType(*pmt))
        return AttemptConnection(pReceivePin, *pmt);

    // This pin's own types come first, in their order, then the peer's. With the base GetMediaType
    // the loop ends at index 0 and the search goes straight to the peer.
    for (int i = 0;; ++i)
    {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK)
            break;
        const HRESULT hr = TryCandidate(pReceivePin, mt, pmt);
        // S_FALSE from TryCandidate means try the next one; S_OK and the codes that end the search
        // leave at once.
        if (hr != S_FALSE)
            return hr;
    }

    IEnumMediaTypes* pEnum = nullptr;
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(&pEnum)) && pEnum != nullptr)
    {
        HRESULT hr = S_FALSE;
        AM_MEDIA_TYPE* pType = nullptr;
        while (hr == S_FALSE && pEnum->Next(1, &pType, nullptr) == S_OK)
        {
            hr = TryCandidate(pReceivePin, *pType, pmt);
            // The type can be freed after each attempt because AttemptConnection works on a copy
            // of its own.
            DeleteMediaType(pType);
        }
        pEnum->Release();
        if (hr != S_FALSE)
            return hr;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryCandidate(IPin* pReceivePin, const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE* pPartial)
{
    // A candidate that contradicts the partial type is dropped before the peer is asked.
    if (pPartial != nullptr && !MatchesPartial(candidate, *pPartial))
        return S_FALSE;
    const HRESULT hr = AttemptConnection(pReceivePin, candidate);
    if (hr == S_OK || EndsTheSearch(hr))
        return hr;
    return S_FALSE;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt)
{
    CMediaType type;
    HRESULT hr = type.Set(mt);
    if (FAILED(hr))
        return hr;
    if (CheckMediaType(&type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The peer is stored before SetMediaType and ReceiveConnection, so code that either of them
    // calls on this pin already finds it connected. On failure it is taken back below, and the
    // next candidate starts from an unconnected pin.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr))
    {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), &type);
        if (hr == S_OK)
            return S_OK;
        // A success code other than S_OK is no acceptance. It becomes an error here, as Connect
        // would otherwise go on to CompleteConnect without a peer.
        if (SUCCEEDED(hr))
            hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    ReleaseConnected();
    return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (pConnector == nullptr || pmt == nullptr)
        return E_POINTER;
    // When AttemptConnection makes this call, the connecting pin's lock is already held, so both
    // locks are held for the rest of the negotiation.
    CAutoLock lock(m_pLock);
    HRESULT hr = CanConnect();
    if (FAILED(hr))
        return hr;
    hr = CheckConnect(pConnector);
    CMediaType mt;
    if (SUCCEEDED(hr))
        hr = mt.Set(*pmt);
    // The type is checked before the peer is stored, so a refused type never reaches SetMediaType.
    if (SUCCEEDED(hr) && CheckMediaType(&mt) != S_OK)
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (SUCCEEDED(hr))
    {
        m_Connected = pConnector;
        m_Connected->AddRef();
        hr = SetMediaType(&mt);
    }
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (FAILED(hr))
    {
        ReleaseConnected();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

HRESULT CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // S_FALSE tells the caller that there was nothing to undo, which is not an error.
    if (m_Connected == nullptr)
        return S_FALSE;
    // BreakConnect runs while m_Connected is still set, so an override can still reach the peer.
    // If it fails, the connection stays. Only this side is undone; the peer needs a Disconnect of
    // its own.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    ReleaseConnected();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin)
{
    if (pPin == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr)
    {
        *pmt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // The caller gets a copy with its own format block and has to free it.
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (pInfo == nullptr)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller has to release the filter it gets in pInfo.
    m_pFilter->AddRef();
    pInfo->dir = m_dir;
    kolbrin::CopyName(pInfo->achName, MAX_PIN_NAME, m_strName);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (pPinDir == nullptr)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id)
{
    if (Id == nullptr)
        return E_POINTER;
    *Id = kolbrin::CoTaskMemText(m_strName);
    return *Id == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CMediaType mt;
    const HRESULT hr = mt.Set(*pmt);
    if (FAILED(hr))
        return hr;
    // Whatever CheckMediaType answers besides S_OK, error codes included, becomes S_FALSE: the
    // question was answered, and the answer is no.
    return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (ppEnum == nullptr)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* pEnum = new (std::nothrow) CEnumMediaTypes(this, GetMediaTypeVersion(), 0);
    if (pEnum == nullptr)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(pEnum), reinterpret_cast<void**>(ppEnum));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    // By DirectShow convention this answer means that each input pin is connected to every output
    // pin of the filter.
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream()
{
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    // Kept without a reference, so whoever sets the sink has to keep it alive or set null before
    // it goes.
    m_pQSink = piqc;
    return S_OK;
}

LONG CBasePin::GetMediaTypeVersion()
{
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion()
{
    // Enumerators made before this answer VFW_E_ENUM_OUT_OF_SYNC until they are reset, so it
    // belongs after a change of the type list.
    ++m_TypeVersion;
}

HRESULT CBasePin::Active()
{
    return S_OK;
}

HRESULT CBasePin::Inactive()
{
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME)
{
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir = PINDIR_INPUT;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // Two pins connect only when one is an input and the other an output; equal directions are
    // refused before any type is tried.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    // A pin that lists no types can still connect, with a full type from the caller or with one
    // that the peer offers.
    return E_UNEXPECTED;
}
