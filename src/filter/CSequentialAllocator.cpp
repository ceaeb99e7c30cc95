/*
 * Hands out media samples whose buffers lie back to back in one memory region, strictly in address
 * order, so that received data can be read as one contiguous window. A buffer goes from GetBuffer
 * to the receiver, which fills it and passes it to AddBuffer; GetValid shows the window, and
 * Advance consumes it from the front and releases the buffers left behind. When the window reaches
 * the region's end, MoveTail copies the unread rest to just before the next buffer. The lock
 * guards the free table and the commit state, but AddBuffer and Advance change the window without
 * it, so they belong on the receiving thread.
 */
#include "filter/CSequentialAllocator.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/VirtualMemory.h"
#include "streamlib/Logging.h"

namespace
{
// The low 32 bits of an address, as the trace lines show buffers.
unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }
} // namespace

namespace DMX
{
CSequentialAllocator::CSequentialAllocator(IUnknown* pUnk, HRESULT* phr)
    : CMemAllocator(L"CSequential Allocator", pUnk, phr)
{
}

CSequentialAllocator::~CSequentialAllocator() { ReleaseRegion(); }

HRESULT CSequentialAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr)
        return E_POINTER;
    const ALLOCATOR_PROPERTIES request = *pRequest; // the two may be one record
    CAutoLock lock(&m_Lock);
    *pActual = ALLOCATOR_PROPERTIES{};
    const LONG align = request.cbAlign;
    // A value that is no power of two is only logged here. The test below rejects it, as the
    // granularity is itself a power of two: 65536 % 3 is 1.
    if (align <= 0 || (align & (align - 1)) != 0)
        SPL_LOG(Logging::CAT_ERROR, 1, L"Alignment requested 0x%x not a power of 2!", static_cast<unsigned>(align));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The region starts on a granularity boundary, so every alignment that divides the granularity is met.
    if (align <= 0 || info.dwAllocationGranularity % static_cast<DWORD>(align) != 0)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"Invalid alignment 0x%x requested - granularity = 0x%x",
                static_cast<unsigned>(align), static_cast<unsigned>(info.dwAllocationGranularity));
        return VFW_E_BADALIGN;
    }
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_lFreeCount != m_lAllocated)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request.cBuffers < 0 || request.cbBuffer < 0)
        return E_INVALIDARG;
    // Rounds the buffer size up to the alignment, in 64 bits so that the sum cannot overflow: 1000
    // bytes aligned to 512 give 1511 / 512 * 512 = 1024. Buffers laid end to end then all start
    // aligned.
    const LONGLONG size = (LONGLONG{request.cbBuffer} + align - 1) / align * align;
    if (size > std::numeric_limits<LONG>::max())
        return E_INVALIDARG;
    m_lCount = request.cBuffers;
    m_lSize = static_cast<LONG>(size);
    // RawIndexOf takes -1 as the sign to divide. A size of 1024 gives a shift of 10, a size of
    // 1536 stays at -1.
    m_iSizeShift = -1;
    if (m_lSize > 0 && (m_lSize & (m_lSize - 1)) == 0)
        m_iSizeShift = std::countr_zero(static_cast<unsigned long>(m_lSize));
    m_lAlignment = align;
    m_lPrefix = 0;
    m_bChanged = TRUE;
    pActual->cBuffers = m_lCount;
    pActual->cbBuffer = m_lSize;
    pActual->cbAlign = m_lAlignment;
    pActual->cbPrefix = 0;
    return S_OK;
}

HRESULT CSequentialAllocator::Alloc()
{
    CAutoLock lock(&m_Lock);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (m_pRegion != nullptr && !m_bChanged)
        return S_FALSE;
    ReleaseRegion();

    // One buffer size more than the samples cover: 4 buffers of 1024 take 5120 bytes, and no
    // sample is made for the last 1024.
    const LONGLONG total = (LONGLONG{m_lCount} + 1) * m_lSize;
    if (static_cast<ULONGLONG>(total) > std::numeric_limits<SIZE_T>::max())
        return E_OUTOFMEMORY;
    // The trailing parentheses set the entries to null, so ReleaseRegion can delete a table that
    // was filled only in part.
    m_ppSamples.reset(new (std::nothrow) CMediaSample*[static_cast<size_t>(m_lCount)]());
    m_ppFree.reset(new (std::nothrow) CMediaSample*[static_cast<size_t>(m_lCount)]());
    m_pRegion = static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT, PAGE_READWRITE));
    if (m_ppSamples == nullptr || m_ppFree == nullptr || m_pRegion == nullptr)
    {
        ReleaseRegion();
        return E_OUTOFMEMORY;
    }
    for (LONG i = 0; i < m_lCount; ++i)
    {
        BYTE* pBuffer = m_pRegion + static_cast<size_t>(i) * static_cast<size_t>(m_lSize);
        auto* pSample = new (std::nothrow) CMediaSample(nullptr, this, &hr, pBuffer, m_lSize);
        if (pSample == nullptr || FAILED(hr))
        {
            delete pSample;
            ReleaseRegion();
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        const LONGLONG lIndex = RawIndexOf(pBuffer);
        if (lIndex < 0 || lIndex >= m_lCount)
        {
            SPL_LOG(Logging::CAT_ERROR, 1, L"lIndex %d, m_lCount %d", static_cast<int>(lIndex), m_lCount);
            delete pSample;
            ReleaseRegion();
            return E_FAIL;
        }
        // m_ppSamples keeps the sample of each position for as long as the region lives, while an
        // entry of m_ppFree is null whenever its buffer is handed out.
        m_ppSamples[static_cast<size_t>(lIndex)] = pSample;
        m_ppFree[static_cast<size_t>(lIndex)] = pSample;
        ++m_lFreeCount;
        ++m_lAllocated;
    }
    m_bChanged = FALSE;
    m_pNextBuffer = m_pRegion;
    m_pValid = m_pRegion;
    m_cbValid = 0;
    return S_OK;
}

void CSequentialAllocator::Free() { ReleaseRegion(); }

// Deletes the samples through m_ppFree, so one that is still handed out would not be deleted
// although its memory goes. Callers must have all buffers back first. The null m_ppSamples it
// leaves behind is what ReleaseWindowBuffers tests for.
void CSequentialAllocator::ReleaseRegion()
{
    if (m_ppFree != nullptr)
        for (LONG i = 0; i < m_lCount; ++i)
            delete m_ppFree[static_cast<size_t>(i)];
    m_ppFree.reset();
    m_ppSamples.reset();
    m_lFreeCount = 0;
    m_lAllocated = 0;
    if (m_pRegion != nullptr)
    {
        VirtualFree(m_pRegion, 0, MEM_RELEASE);
        m_pRegion = nullptr;
    }
}

HRESULT CSequentialAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    // A window left at the region's end (too short to be processed, so not advanced) must move to the start
    // before the first buffer is handed out again: that buffer would not follow it.
    bool bMoveTail = false;
    {
        CAutoLock lock(&m_Lock);
        if (!m_bCommitted)
            return VFW_E_NOT_COMMITTED;
        bMoveTail = m_cbValid != 0 && m_pNextBuffer == m_pRegion && m_pValid + m_cbValid == RegionEnd();
    }
    // Called with the lock released, because MoveTail may wait for a buffer and ReleaseBuffer
    // needs the lock to give one back.
    if (bMoveTail)
    {
        const HRESULT hr = MoveTail();
        if (FAILED(hr))
            return hr;
    }
    return TakeNextBuffer(ppBuffer);
}

// Waits for the one buffer at m_pNextBuffer even when others are free, since any other would break
// the contiguous order. The caller receives it with one reference.
HRESULT CSequentialAllocator::TakeNextBuffer(IMediaSample** ppBuffer)
{
    for (;;)
    {
        LONG lFree = 0;
        {
            CAutoLock lock(&m_Lock);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            const LONG lIndex = IndexOf(m_pNextBuffer);
            CMediaSample* pSample = lIndex < m_lCount ? m_ppFree[static_cast<size_t>(lIndex)] : nullptr;
            if (pSample != nullptr)
            {
                m_ppFree[static_cast<size_t>(lIndex)] = nullptr;
                --m_lFreeCount;
                // An empty window follows the buffer handed out; one with data must stay where it
                // is, as the new buffer is to extend it.
                if (m_cbValid == 0)
                    m_pValid = m_pNextBuffer;
                SPL_LOG(Logging::CAT_TRACE, 7, L"GetBuffer 0x%X", Low32(m_pNextBuffer));
                m_pNextBuffer += m_lSize;
                if (m_pNextBuffer == RegionEnd())
                    m_pNextBuffer = m_pRegion;
                SetRefCount(pSample, 1);
                *ppBuffer = pSample;
                return S_OK;
            }
            if (m_lFreeCount > 0)
                NotifySample();
            // Counted under the lock, so that a buffer freed between here and the wait still finds
            // a waiter to signal. After waking, the loop checks the commit state and the wanted
            // buffer again.
            ++m_lWaiting;
            lFree = m_lFreeCount;
        }
        SPL_LOG(Logging::CAT_TRACE, 7, L"Waiting - %d buffers available", lFree);
        m_hSem.Wait();
    }
}

HRESULT CSequentialAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr)
        return E_POINTER;
    auto* pSample = static_cast<CMediaSample*>(pBuffer); // only our own samples come back here
    bool bRelease = false;
    IMemAllocatorNotifyCallbackTemp* pNotify = nullptr;
    {
        CAutoLock lock(&m_Lock);
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        const LONGLONG lIndex = RawIndexOf(pData);
        // The range test comes first because it guards both table reads; without a region the
        // index is -1. A non-null free entry means that the buffer is already back, so a second
        // release is refused and the count stays right.
        if (lIndex < 0 || lIndex >= m_lCount || m_ppSamples[static_cast<size_t>(lIndex)] != pSample ||
            m_ppFree[static_cast<size_t>(lIndex)] != nullptr)
        {
            SPL_LOG(Logging::CAT_ERROR, 1, L"ReleaseBuffer 0x%X is no buffer handed out", Low32(pData));
            return E_INVALIDARG;
        }
        m_ppFree[static_cast<size_t>(lIndex)] = pSample;
        ++m_lFreeCount;
        bRelease = BufferFreed(m_lFreeCount, &pNotify);
    }
    AfterBufferFreed(pNotify, bRelease);
    return S_OK;
}

HRESULT CSequentialAllocator::Decommit()
{
    bool bRelease = false;
    {
        CAutoLock lock(&m_Lock);
        if (!m_bCommitted && !m_bDecommitInProgress)
            return S_OK;
        m_bCommitted = FALSE;
        // With every buffer back the region can go at once. Otherwise the decommit stays pending
        // until the last buffer is released.
        if (m_lFreeCount == m_lAllocated)
        {
            Free();
            m_bDecommitInProgress = FALSE;
            bRelease = true;
        }
        else
        {
            m_bDecommitInProgress = TRUE;
        }
        // Wakes the threads waiting in TakeNextBuffer, which then see that m_bCommitted is off and
        // return VFW_E_NOT_COMMITTED.
        NotifySample();
    }
    // This may drop the last reference and destroy the object with its lock, so it has to come
    // after the locked block.
    if (bRelease)
        Release();
    return S_OK;
}

HRESULT CSequentialAllocator::GetFreeCount(LONG* plBuffersFree)
{
    if (plBuffersFree == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    *plBuffersFree = m_lCount - m_lAllocated + m_lFreeCount;
    return S_OK;
}

// Gives -1 without a region, and m_lCount or more for an address past the last buffer, so callers
// must check the range before they index a table. With a size of 1024, offset 2500 gives 2500 >>
// 10 = 2.
LONGLONG CSequentialAllocator::RawIndexOf(const BYTE* pAddress) const
{
    if (m_pRegion == nullptr || m_lSize <= 0)
        return -1;
    const auto offset = static_cast<LONGLONG>(reinterpret_cast<std::uintptr_t>(pAddress) -
                                              reinterpret_cast<std::uintptr_t>(m_pRegion));
    if (offset < 0)
        return -1;
    // Every output sample asks for its buffer: a shift where the size allows one, in place of a division.
    return m_iSizeShift >= 0 ? offset >> m_iSizeShift : offset / m_lSize;
}

// Clamps to 0 through m_lCount. The upper value is legitimate: it stands for the region's end,
// where a fully consumed window can stop, but it is no index into the tables.
LONG CSequentialAllocator::IndexOf(const BYTE* pAddress) const
{
    if (m_pRegion == nullptr || m_lSize <= 0)
        return 0;
    const LONGLONG lIndex = RawIndexOf(pAddress);
    if (lIndex >= 0 && lIndex <= m_lCount)
        return static_cast<LONG>(lIndex);
    SPL_LOG(Logging::CAT_ERROR, 1, L"iPos %d > m_lCount %d", static_cast<int>(lIndex), m_lCount);
    return lIndex < 0 ? 0 : m_lCount;
}

CMediaSample* CSequentialAllocator::FindSample(const BYTE* pAddress) const
{
    const LONGLONG lIndex = RawIndexOf(pAddress);
    if (lIndex < 0 || lIndex >= m_lCount || m_ppSamples == nullptr)
        return nullptr;
    return m_ppSamples[static_cast<size_t>(lIndex)];
}

void CSequentialAllocator::AddBuffer(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return;
    const LONG lLength = pSample->GetActualDataLength();
    if (lLength <= 0)
        return;
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    if (static_cast<IMediaSample*>(FindSample(pData)) != pSample)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"AddBuffer 0x%X is no buffer of this allocator", Low32(pData));
        return;
    }
    // Only a full buffer can be followed by another. With buffers of 1024, one holding 1000 bytes
    // ends the window at offset 1000, the next starts at 1024, and the 1000 bytes are dropped.
    if (m_cbValid != 0 && pData != m_pValid + m_cbValid)
        DropWindow(L"the buffer added does not follow it", pData);
    if (m_cbValid == 0)
        m_pValid = pData;
    // The window holds one reference on each of its buffers, given back through
    // ReleaseWindowBuffers.
    pSample->AddRef();
    m_cbValid += static_cast<DWORD>(lLength);
    SPL_LOG(Logging::CAT_TRACE, 7, L"AddBuffer(0x%X %d) - valid %d", Low32(pData), lLength,
            static_cast<int>(m_cbValid));
}

BYTE* CSequentialAllocator::GetValid(DWORD* pcbValid) const
{
    if (pcbValid != nullptr)
        *pcbValid = m_cbValid;
    return m_pValid;
}

void CSequentialAllocator::ReleaseWindowBuffers(LONG first, LONG last)
{
    // A release may complete a pending decommit, which frees the tables: nothing of them is read after that.
    for (LONG i = first; i <= last && i < m_lCount; ++i)
    {
        if (m_ppSamples == nullptr)
            return;
        m_ppSamples[static_cast<size_t>(i)]->Release();
    }
}

void CSequentialAllocator::DropWindow(const wchar_t* pReason, BYTE* pRestart)
{
    SPL_LOG(Logging::CAT_ERROR, 1, L"Receive window dropped (%ls): %d bytes lost", pReason,
            static_cast<int>(m_cbValid));
    const LONG first = IndexOf(m_pValid);
    // Minus 1 gives the buffer of the last byte: 1024 bytes from the region's start end in buffer
    // 0, not 1. The window must not be empty here, which both callers check.
    const LONG last = IndexOf(m_pValid + m_cbValid - 1);
    m_cbValid = 0;
    m_pValid = pRestart;
    ReleaseWindowBuffers(first, last);
}

HRESULT CSequentialAllocator::Advance(LONG n)
{
    SPL_LOG(Logging::CAT_TRACE, 7, L"Advance(%d) - valid %d", n, static_cast<int>(m_cbValid));
    if (n < 0 || static_cast<DWORD>(n) > m_cbValid)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"Advance(%d) outside the window - valid %d", n, static_cast<int>(m_cbValid));
        n = n < 0 ? 0 : static_cast<LONG>(m_cbValid);
    }
    if (m_pRegion == nullptr)
        return S_OK;
    const LONG first = IndexOf(m_pValid);
    // The first buffer that is not wholly consumed, which therefore stays. With buffers of 1024
    // and 3072 bytes from offset 0, Advance(2500) gives last = 2, releases buffers 0 and 1 and
    // leaves 572 bytes in buffer 2.
    LONG last = IndexOf(m_pValid + n);
    m_pValid += n;
    m_cbValid -= static_cast<DWORD>(n);
    // The window ran empty inside a partly filled buffer, which will get no more data. It is
    // released too and the window moves to the next boundary: 2500 bytes consumed of 2500 make
    // last 3 and m_pValid offset 3072.
    if (m_cbValid == 0 && RawIndexOf(m_pValid) * m_lSize != m_pValid - m_pRegion)
    {
        ++last;
        m_pValid = m_pRegion + static_cast<size_t>(last) * static_cast<size_t>(m_lSize);
    }
    // Worked out before the release below, which may complete a pending decommit and free the
    // region. That is also why m_pRegion is looked at again under the lock.
    const bool bAtRegionEnd = m_pValid + m_cbValid == RegionEnd();
    ReleaseWindowBuffers(first, last - 1);
    LONG lFree = 0;
    bool bAllocated = false;
    {
        CAutoLock lock(&m_Lock);
        lFree = m_lCount - m_lAllocated + m_lFreeCount;
        bAllocated = m_pRegion != nullptr;
    }
    SPL_LOG(Logging::CAT_TRACE, 7, L"Free buffers %d", lFree);
    return bAtRegionEnd && bAllocated ? MoveTail() : S_OK;
}

HRESULT CSequentialAllocator::MoveTail()
{
    {
        // An empty window may have let a pending decommit free the region on a downstream thread.
        CAutoLock lock(&m_Lock);
        if (m_pRegion == nullptr)
            return S_OK;
        if (m_cbValid == 0)
        {
            m_pValid = m_pRegion;
            m_pNextBuffer = m_pRegion;
            return S_OK;
        }
    }
    const DWORD n = m_cbValid;
    if (m_pValid + n != RegionEnd())
        return S_OK;
    const auto size = static_cast<DWORD>(m_lSize);
    // The tail's size in buffers, rounded up: 1500 bytes in buffers of 1024 need (1500 + 1023) /
    // 1024 = 2. In a region of 4 the tail starts in buffer 2 and fits before itself; in a region
    // of 3 it starts in buffer 1 and is dropped.
    const auto b = static_cast<LONG>((n + size - 1) / size);
    const LONG first = IndexOf(m_pValid);
    const LONG last = m_lCount - 1; // the window ends on the region's end, a buffer boundary
    if (b > first)
    {
        // The buffers the tail would move into include its own first one, which only this thread could free.
        DropWindow(L"its tail does not fit before it", m_pRegion);
        m_pNextBuffer = m_pRegion;
        return S_OK;
    }
    // Takes buffers 0 to b - 1, waiting for those still in use downstream. The reference that each
    // one comes with becomes the window's, so no AddRef is needed.
    for (LONG i = 0; i < b; ++i)
    {
        IMediaSample* pTaken = nullptr;
        const HRESULT hr = TakeNextBuffer(&pTaken);
        if (FAILED(hr))
        {
            // Those taken so far would otherwise never come back, and a pending decommit never complete.
            ReleaseWindowBuffers(0, i - 1);
            m_pNextBuffer = m_pRegion;
            return hr;
        }
    }
    // The copy is placed to end exactly where buffer b starts, so the next buffer handed out
    // continues it. For 1500 bytes and b = 2 it starts at 2048 - 1500 = 548.
    BYTE* pTail = m_pRegion + static_cast<size_t>(b) * size - n;
    std::memmove(pTail, m_pValid, n);
    m_pValid = pTail;
    // Released only after the copy, as a free buffer may be handed out and overwritten. m_cbValid
    // is unchanged, since the window has only moved.
    ReleaseWindowBuffers(first, last);
    return S_OK;
}

void CSequentialAllocator::Reset()
{
    bool bActive = false;
    {
        CAutoLock lock(&m_Lock);
        bActive = m_bCommitted || m_bDecommitInProgress;
    }
    // Consuming the whole window gives back the references it holds, without which a pending
    // decommit could not finish.
    if (bActive)
        Advance(static_cast<LONG>(m_cbValid));
}
} // namespace DMX
