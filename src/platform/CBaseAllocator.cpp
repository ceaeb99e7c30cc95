/*
 * Moves samples between a free list and their users, with m_Lock guarding the list, the counts and
 * the commit state. Every sample is home when the free count equals m_lAllocated; this decides
 * whether properties may change and whether a decommit can finish at once or must wait for the
 * last release. Calls that may run foreign code or end the allocator, such as the notify callback
 * and the final Release, are made after the lock is let go, since the lock is itself a member.
 */
#include "platform/CBaseAllocator.h"

CBaseAllocator::CBaseAllocator(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr, BOOL bEvent,
                               BOOL fEnableReleaseCallback)
    : CUnknown(pName, pUnk, phr), m_bEvent(bEvent), m_fEnableReleaseCallback(fEnableReleaseCallback)
{
}

CBaseAllocator::~CBaseAllocator()
{
    if (m_pNotify != nullptr)
        m_pNotify->Release();
}

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr)
        return E_POINTER;
    const ALLOCATOR_PROPERTIES request = *pRequest; // the two may be one record
    CAutoLock lock(&m_Lock);
    *pActual = ALLOCATOR_PROPERTIES{};
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and fails. From here on, a refusal leaves pActual zeroed.
    if (request.cbAlign <= 0 || (request.cbAlign & (request.cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    // Count and size are taken unchecked; values below 1 are refused only by Alloc, at the next
    // Commit.
    m_lCount = request.cBuffers;
    m_lSize = request.cbBuffer;
    m_lAlignment = request.cbAlign;
    m_lPrefix = request.cbPrefix;
    m_bChanged = TRUE;
    *pActual = request;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    if (pProps == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    pProps->cBuffers = m_lCount;
    pProps->cbBuffer = m_lSize;
    pProps->cbAlign = m_lAlignment;
    pProps->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0)
        return VFW_E_SIZENOTSET;
    return S_OK;
}

HRESULT CBaseAllocator::Commit()
{
    CAutoLock lock(&m_Lock);
    if (m_bCommitted)
        return S_OK;
    // Samples are still out from before: the pending decommit is called off, and the reference it would have
    // dropped is kept for this commit.
    if (m_bDecommitInProgress)
    {
        m_bDecommitInProgress = FALSE;
        m_bCommitted = TRUE;
        return S_OK;
    }
    const HRESULT hr = Alloc();
    if (FAILED(hr))
        return hr;
    // Taken only after Alloc succeeded, so a failed commit leaves no reference to drop.
    AddRef();
    m_bCommitted = TRUE;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit()
{
    bool bRelease = false;
    {
        CAutoLock lock(&m_Lock);
        if (!m_bCommitted)
            return S_OK;
        m_bCommitted = FALSE;
        if (m_lFree.GetCount() == m_lAllocated)
        {
            Free();
            bRelease = true;
        }
        else
        {
            m_bDecommitInProgress = TRUE;
        }
        // Waiters wake to find m_bCommitted cleared and leave GetBuffer with VFW_E_NOT_COMMITTED
        // instead of sleeping on.
        NotifySample();
    }
    // The allocator may be gone once its own reference is dropped.
    if (bRelease)
        Release();
    return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* pSample = nullptr;
    for (;;)
    {
        {
            CAutoLock lock(&m_Lock);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            pSample = m_lFree.RemoveHead();
            if (pSample == nullptr)
            {
                if (!m_bEvent)
                    return VFW_E_TIMEOUT;
                // Counted under the lock, before the wait outside it. A sample released in between
                // still raises the semaphore, so the wake-up is not lost.
                ++m_lWaiting;
            }
        }
        if (pSample != nullptr)
            break;
        // Waking promises no sample, so the loop looks again. If three threads wait and one sample
        // comes back, all three wake, one takes it and the other two count themselves in anew.
        m_hSem.Wait();
    }
    // The sample is off the free list by now, so this one reference is the caller's.
    SetRefCount(pSample, 1);
    *ppBuffer = pSample;
    return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr)
        return E_POINTER;
    bool bRelease = false;
    IMemAllocatorNotifyCallbackTemp* pNotify = nullptr;
    {
        CAutoLock lock(&m_Lock);
        // Only this allocator's own samples come back here: their last Release calls the allocator they came from.
        m_lFree.Add(static_cast<CMediaSample*>(pBuffer));
        bRelease = BufferFreed(m_lFree.GetCount(), &pNotify);
    }
    AfterBufferFreed(pNotify, bRelease);
    return S_OK;
}

bool CBaseAllocator::BufferFreed(LONG lFree, IMemAllocatorNotifyCallbackTemp** ppNotify)
{
    bool bRelease = false;
    NotifySample();
    // The count comes in as a parameter, not from m_lFree, so a subclass that keeps its free
    // buffers elsewhere can use this too.
    if (m_bDecommitInProgress && lFree == m_lAllocated)
    {
        Free();
        m_bDecommitInProgress = FALSE;
        bRelease = true;
    }
    *ppNotify = m_pNotify;
    // Referenced under the lock, so a SetNotify on another thread cannot drop the last reference
    // before the callback is told.
    if (m_pNotify != nullptr)
        m_pNotify->AddRef();
    return bRelease;
}

void CBaseAllocator::AfterBufferFreed(IMemAllocatorNotifyCallbackTemp* pNotify, bool bRelease)
{
    if (pNotify != nullptr)
    {
        pNotify->NotifyRelease();
        pNotify->Release();
    }
    // Last: the allocator may be gone once the reference of its commit is dropped.
    if (bRelease)
        Release();
}

HRESULT CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify)
{
    if (!m_fEnableReleaseCallback)
        return E_NOTIMPL;
    // The new callback gains its reference before the old one loses its own, so setting the same
    // callback again does not destroy it. Null removes the callback.
    if (pNotify != nullptr)
        pNotify->AddRef();
    IMemAllocatorNotifyCallbackTemp* pOld = nullptr;
    {
        CAutoLock lock(&m_Lock);
        pOld = m_pNotify;
        m_pNotify = pNotify;
    }
    if (pOld != nullptr)
        pOld->Release();
    return S_OK;
}

HRESULT CBaseAllocator::GetFreeCount(LONG* plBuffersFree)
{
    if (plBuffersFree == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    *plBuffersFree = m_lCount - m_lAllocated + m_lFree.GetCount();
    return S_OK;
}

void CBaseAllocator::NotifySample()
{
    if (m_lWaiting == 0)
        return;
    m_hSem.Release(m_lWaiting);
    // Each waiter has been given its wake-up; one that finds no sample adds itself again in
    // GetBuffer.
    m_lWaiting = 0;
}
