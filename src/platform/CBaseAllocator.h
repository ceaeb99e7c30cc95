// CBaseAllocator: the pool logic of an IMemAllocator, for allocators whose buffers a subclass makes.
//
// Properties are set while decommitted and no sample is out. Commit runs the subclass's Alloc and then holds a
// reference on the allocator itself, so that it lives as long as samples may come back; Decommit frees the
// buffers at once when every sample is home, else the last ReleaseBuffer does, and that completion drops the
// reference (so the allocator may be gone after it). GetBuffer hands out a free sample or waits on m_hSem for
// one; ReleaseBuffer puts a sample back, wakes the waiters and tells the notify callback outside the lock.
//
// Subclasses: Alloc makes m_lCount samples and puts them on m_lFree, counting them in m_lAllocated; Free deletes
// them all once they are home. A destructor frees only its own class's memory and calls no virtual function.
#pragma once

#include "platform/CCritSec.h"
#include "platform/CMediaSample.h"
#include "platform/CUnknown.h"
#include "platform/MediaInterfaces.h"
#include "platform/Semaphore.h"

class CBaseAllocator : public CUnknown, public IMemAllocator
{
public:
    // bEvent: GetBuffer may wait for a sample to come back (FALSE: it answers VFW_E_TIMEOUT at once when none
    // is free). fEnableReleaseCallback: SetNotify is supported (else it answers E_NOTIMPL).
    CBaseAllocator(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr, BOOL bEvent = TRUE,
                   BOOL fEnableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // VFW_E_BADALIGN for an alignment that is 0 or not a power of two; VFW_E_ALREADY_COMMITTED;
    // VFW_E_BUFFERS_OUTSTANDING while samples are out. Takes the request as it is and sets m_bChanged.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    // Times and flags are not used.
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                      DWORD dwFlags) override;
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;
    HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) override;
    HRESULT GetFreeCount(LONG* plBuffersFree) override;

protected:
    // Makes the buffers; the base only checks the properties: VFW_E_SIZENOTSET when count, size or alignment is
    // below 1. Runs under the lock.
    virtual HRESULT Alloc();
    // Frees the buffers once every sample is home. Runs under the lock.
    virtual void Free() = 0;

    // Wakes every thread waiting in GetBuffer. Called under the lock.
    void NotifySample();

    // The end of a release, for every allocator whatever keeps its free buffers. Under the lock, once the sample is
    // among the free ones (lFree of them now): wakes the waiters, completes a pending decommit when this was the last
    // buffer out, and takes the notify callback; answers whether the commit's reference is to be dropped.
    bool BufferFreed(LONG lFree, IMemAllocatorNotifyCallbackTemp** ppNotify);
    // Outside the lock, with what BufferFreed answered: tells the callback, then drops the commit's reference (the
    // allocator may be gone after it).
    void AfterBufferFreed(IMemAllocatorNotifyCallbackTemp* pNotify, bool bRelease);

    // For subclasses that hand out samples of their own: the count GetBuffer gives a sample. Relaxed: the sample
    // reaches another thread only through something that orders it.
    static void SetRefCount(CMediaSample* pSample, LONG lCount)
    {
        pSample->m_cRef.store(lCount, std::memory_order_relaxed);
    }

    CCritSec m_Lock;
    kolbrin::SampleList m_lFree;
    kolbrin::Semaphore m_hSem;
    const BOOL m_bEvent;
    const BOOL m_fEnableReleaseCallback;
    LONG m_lWaiting = 0;
    LONG m_lCount = 0;
    LONG m_lAllocated = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;
    IMemAllocatorNotifyCallbackTemp* m_pNotify = nullptr;
};
