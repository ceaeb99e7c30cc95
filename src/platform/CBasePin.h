// CBasePin: the connection logic of a filter's pin.
//
// A pin lives inside its filter: its AddRef and Release are the filter's (a pin that counts its own references
// overrides them), and it keeps the filter without a reference of its own.
//
// Connect (called on one pin with the peer and a type or null), under the filter lock:
// 1. VFW_E_ALREADY_CONNECTED when connected, VFW_E_NOT_STOPPED unless the filter is stopped;
// 2. CheckConnect (the peer);
// 3. the type: a full one (major type, subtype and format type all given) is the only candidate; otherwise this
//    pin's types (GetMediaType 0, 1, ... until an answer that is not S_OK), then the peer's enumerated types, each
//    matching what a partial type gives; a candidate needs this pin's CheckMediaType S_OK (S_FALSE refuses) and
//    the peer's ReceiveConnection S_OK. The peer answering VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED or
//    VFW_E_INVALID_DIRECTION ends the search with that answer, as no other type would change it; no candidate:
//    VFW_E_NO_ACCEPTABLE_TYPES (a full type: VFW_E_TYPE_NOT_ACCEPTED or the peer's refusal);
// 4. CompleteConnect; when it fails the peer is disconnected.
// Any failure after step 1 runs BreakConnect and leaves the pin unconnected.
//
// ReceiveConnection (the peer connecting to this pin with a full type): VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED;
// CheckConnect (a peer of the same direction: VFW_E_INVALID_DIRECTION); CheckMediaType (anything but S_OK:
// VFW_E_TYPE_NOT_ACCEPTED); SetMediaType; CompleteConnect. A failure from CheckConnect on runs BreakConnect and
// leaves the pin unconnected.
//
// Disconnect answers VFW_E_NOT_STOPPED unless the filter is stopped: a pin whose connection goes while data flows
// would be used by its streaming thread after it broke.
#pragma once

#include <string>

#include "platform/CBaseFilter.h"
#include "platform/CUnknown.h"
#include "platform/MediaInterfaces.h"
#include "platform/MediaType.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl
{
public:
    CBasePin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl, then CUnknown's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's count.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // ---- IPin ----
    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    // The name cut to 127 characters and its terminator.
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT QueryId(LPWSTR* Id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    // The types of GetMediaType; an enumerator made before the type version changed answers VFW_E_ENUM_OUT_OF_SYNC.
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    HRESULT EndOfStream() override;
    // Stores the segment.
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // ---- IQualityControl ----
    // E_NOTIMPL: the pins of this layer pass no quality messages on.
    HRESULT Notify(IBaseFilter* pSender, Quality q) override;
    HRESULT SetSink(IQualityControl* piqc) override;

    // ---- for the filter and derived pins ----

    bool IsConnected() const { return m_Connected != nullptr; }
    // The peer, not referenced; null when unconnected.
    IPin* GetConnected() const { return m_Connected; }
    bool IsStopped() const { return m_pFilter->IsStopped(); }
    const std::wstring& Name() const { return m_strName; }
    PIN_DIRECTION Direction() const { return m_dir; }

    // Changes whenever the types GetMediaType answers change.
    virtual LONG GetMediaTypeVersion();
    void IncrementTypeVersion();

    // The filter's Pause from Stopped, Stop and Run reach its connected pins here; the base does nothing.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME tStart);

    // S_OK accepts the type, anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Takes the connection's type.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // The peer of a new connection: the base refuses a pin of the same direction.
    virtual HRESULT CheckConnect(IPin* pPin);
    // Undoes what CheckConnect and CompleteConnect took; runs on every failed connection and at Disconnect.
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The type at the position: S_OK, VFW_S_NO_MORE_ITEMS past the last one. The base has none (E_UNEXPECTED).
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    const std::wstring m_strName;
    IPin* m_Connected = nullptr; // referenced
    const PIN_DIRECTION m_dir;
    CCritSec* const m_pLock;
    CBaseFilter* const m_pFilter;
    IQualityControl* m_pQSink = nullptr; // not referenced
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = TIME_NOT_SET;
    double m_dRate = 1.0;

private:
    // VFW_E_ALREADY_CONNECTED, VFW_E_NOT_STOPPED, or S_OK when a connection may be made.
    HRESULT CanConnect() const;
    // The connection's type, from a full type or the candidates (step 3 of Connect); m_Connected is set on success.
    HRESULT AgreeMediaType(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt);
    // One candidate; S_FALSE when it is refused and the next may be tried, else the end of the search.
    HRESULT TryCandidate(IPin* pReceivePin, const AM_MEDIA_TYPE& candidate, const AM_MEDIA_TYPE* pPartial);
    HRESULT AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt);
    void ReleaseConnected();
};
