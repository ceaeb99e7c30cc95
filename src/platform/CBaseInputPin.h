// CBaseInputPin: an input pin that takes samples pushed to it through IMemInputPin.
//
// Receive checks the streaming state (CheckStreaming) and does nothing more: a derived pin handles the sample after
// the check. From BeginFlush to EndFlush samples are refused with S_FALSE; EndFlush also clears a runtime error.
// The allocator is the one the upstream pin announced (NotifyAllocator, a read-only one too) or, when upstream
// asks first, a CMemAllocator of the pin's own. Inactive (the filter's Stop) clears the flags and decommits that
// allocator, which wakes an upstream thread waiting for a buffer; BreakConnect gives it back.
#pragma once

#include <atomic>

#include "platform/CBasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin
{
public:
    CBaseInputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin, then the base pin's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ---- IMemInputPin ----
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Receive(IMediaSample* pSample) override;
    // Receive for each sample in turn, up to the first answer that is not S_OK.
    HRESULT ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
    HRESULT ReceiveCanBlock() override;

    // ---- IPin ----
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT BreakConnect() override;
    // Clears the flushing and runtime-error flags and decommits the allocator (VFW_E_NO_ALLOCATOR without one).
    HRESULT Inactive() override;

    // Stopped: VFW_E_WRONG_STATE; flushing: S_FALSE; after a runtime error: VFW_E_RUNTIME_ERROR; else S_OK.
    virtual HRESULT CheckStreaming();

    bool IsReadOnly() const { return m_bReadOnly != FALSE; }
    bool IsFlushing() const { return m_bFlushing.load() != FALSE; }

protected:
    IMemAllocator* m_pAllocator = nullptr; // referenced
    BOOL m_bReadOnly = FALSE;
    // Set on the graph's threads, read on the streaming thread.
    std::atomic<BOOL> m_bFlushing{FALSE};
    std::atomic<BOOL> m_bRunTimeError{FALSE};
};
