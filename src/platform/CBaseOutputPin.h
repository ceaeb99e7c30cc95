// CBaseOutputPin: an output pin that pushes samples to the IMemInputPin of its peer.
//
// The peer must offer IMemInputPin (CheckConnect, else E_NOINTERFACE). Completing the connection decides the
// allocator (DecideAllocator): the peer's own allocator when it has one and the pin can size it, else one of the
// pin's own (InitAllocator, a CMemAllocator), sized by DecideBufferSize and announced to the peer. Active commits
// it and Inactive decommits it (VFW_E_NO_ALLOCATOR without one); BreakConnect gives back allocator and peer. The
// Deliver calls answer VFW_E_NOT_CONNECTED on an unconnected pin.
#pragma once

#include "platform/CBasePin.h"

class CBaseOutputPin : public CBasePin
{
public:
    CBaseOutputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // ---- IPin: calls that only an input pin takes ----
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The allocator of the connection, with a reference in *ppAlloc, announced to the peer; null on failure.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    // Sets the allocator's properties from the peer's requirements (alignment at least 1).
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // A buffer of the connection's allocator; E_NOINTERFACE without one.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample* pSample);
    // A new CMemAllocator with one reference.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    IMemAllocator* m_pAllocator = nullptr; // referenced
    IMemInputPin* m_pInputPin = nullptr;   // the peer's, referenced
};
