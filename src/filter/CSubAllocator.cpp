#include "filter/CSubAllocator.h"

#include <limits>
#include <new>

#include "filter/DemuxerFilter.h"
#include "platform/ThreadToken.h"
#include "streamlib/Logging.h"

namespace DMX
{
// An output sample with the hold on the input sample whose buffer holds its data. Both threads write it in turn,
// the streaming thread when it hands it out and the one that releases it: it fills two cache lines, no more, and
// links the free lists through the sample's own link.
class alignas(64) CSubAllocator::SubSample final : public CMediaSample
{
public:
    SubSample(CSubAllocator* pAllocator, HRESULT* phr, BYTE* pData, LONG lLength)
        : CMediaSample(nullptr, pAllocator, phr, pData, lLength)
    {
    }

    SubSample* NextFree() const { return static_cast<SubSample*>(m_pNext); }
    void SetNextFree(SubSample* pNext) { m_pNext = pNext; }

    InputHold* m_pHold = nullptr; // set while the sample is out
};

// One reference on an input sample and one on the allocator, for the samples of a run over that input sample.
// llPending is the samples still out, plus kOpen while the hold is open (GetSample counts on its own until then).
struct alignas(64) CSubAllocator::InputHold
{
    InputHold* NextFree() const { return pNextFree; }
    void SetNextFree(InputHold* pNext) { pNextFree = pNext; }

    std::atomic<LONGLONG> llPending{0};
    CMediaSample* pInput = nullptr;
    InputHold* pNextFree = nullptr;
};

namespace
{
// Far above any count of samples a hold can give out.
constexpr LONGLONG kOpen = LONGLONG{1} << 62;

// A free list linked through its items (samples or holds).
template <class T> void DeleteList(T* pList)
{
    while (pList != nullptr)
    {
        T* const pNext = pList->NextFree();
        delete pList;
        pList = pNext;
    }
}

// Onto a stack that other threads push onto too and that is only ever taken whole (no ABA).
template <class T> void PushFree(std::atomic<T*>& top, T* pItem)
{
    // Release order: the exchange that takes the stack over sees the item as this thread left it.
    T* pHead = top.load(std::memory_order_relaxed);
    do
        pItem->SetNextFree(pHead);
    while (!top.compare_exchange_weak(pHead, pItem, std::memory_order_release, std::memory_order_relaxed));
}
} // namespace

CSubAllocator::CSubAllocator(DemuxerFilter* pFilter, HRESULT* phr)
    : CBaseAllocator(L"CSubAllocator", nullptr, phr), m_pFilter(pFilter)
{
    static_assert(sizeof(SubSample) == 128, "a sample fills two cache lines");
}

CSubAllocator::~CSubAllocator()
{
    // Every sample and hold is home: each hold not home holds a reference on the allocator, and each sample out
    // a hold.
    for (ULONG i = 0; i < m_ulReady; ++i)
        delete m_Ready[(m_ulReadyFirst + i) % kReady];
    for (auto& slot : m_Returned)
        delete slot.load(std::memory_order_acquire);
    DeleteList(m_pGetFree);
    DeleteList(m_pReleased.load(std::memory_order_acquire));
    DeleteList(m_pFreeHolds);
    DeleteList(m_pReleasedHolds.load(std::memory_order_acquire));
}

HRESULT CSubAllocator::Alloc()
{
    return S_OK;
}

HRESULT CSubAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = nullptr;
    return E_NOTIMPL;
}

CSubAllocator::OpenHold* CSubAllocator::HoldFor(CMediaSample* pInput)
{
    for (OpenHold& open : m_Open)
        if (open.pInput == pInput)
            return &open;
    InputHold* pHold = m_pFreeHolds;
    if (pHold == nullptr)
        pHold = m_pReleasedHolds.exchange(nullptr, std::memory_order_acquire);
    if (pHold == nullptr)
    {
        pHold = new (std::nothrow) InputHold;
        if (pHold == nullptr)
            return nullptr;
    }
    m_pFreeHolds = pHold->NextFree();
    OpenHold& open = m_Open[m_iNextOpen];
    m_iNextOpen = (m_iNextOpen + 1) % kOpenHolds;
    if (open.pHold != nullptr)
        CloseHold(open);
    Attach(pHold, pInput, kOpen);
    open.pHold = pHold;
    open.pInput = pInput;
    open.llIssued = 0;
    return &open;
}

void CSubAllocator::CloseHold(OpenHold& open)
{
    InputHold* const pHold = open.pHold;
    const LONGLONG llAdd = open.llIssued - kOpen;
    open = OpenHold{};
    if (pHold->llPending.fetch_add(llAdd, std::memory_order_acq_rel) + llAdd == 0)
        FreeHold(pHold);
}

void CSubAllocator::FreeHold(InputHold* pHold)
{
    CMediaSample* const pInput = pHold->pInput;
    pHold->pInput = nullptr;
    PushFree(m_pReleasedHolds, pHold);
    // May give the buffer back to the input allocator, which wakes the pull thread waiting for it.
    pInput->Release();
    // Last: the hold's reference may have been the one that kept the allocator alive.
    Release();
}

void CSubAllocator::Attach(InputHold* pHold, CMediaSample* pInput, LONGLONG llPending)
{
    pInput->AddRef();
    AddRef();
    pHold->pInput = pInput;
    pHold->llPending.store(llPending, std::memory_order_relaxed);
}

CSubAllocator::InputHold* CSubAllocator::SingleHold(CMediaSample* pInput)
{
    auto* pHold = new (std::nothrow) InputHold;
    if (pHold != nullptr)
        Attach(pHold, pInput, 1);
    return pHold;
}

bool CSubAllocator::PutReturned(SubSample* pSample)
{
    ULONG ulTail = m_ulReturnTail.load(std::memory_order_relaxed);
    do
    {
        if (ulTail - m_ulReturnHeadSeen.load(std::memory_order_acquire) >= kReturnSlots)
        {
            // Acquire, and passed on with release through m_ulReturnHeadSeen: the slots before the head were
            // emptied before it moved, so that no store here can come before GetSample's store of null.
            const ULONG ulHead = m_ulReturnHead.load(std::memory_order_acquire);
            m_ulReturnHeadSeen.store(ulHead, std::memory_order_release);
            if (ulTail - ulHead >= kReturnSlots)
                return false;
        }
    } while (!m_ulReturnTail.compare_exchange_weak(ulTail, ulTail + 1, std::memory_order_relaxed,
                                                   std::memory_order_relaxed));
    // Release: GetSample sees the sample as this thread left it.
    m_Returned[ulTail % kReturnSlots].store(pSample, std::memory_order_release);
    return true;
}

bool CSubAllocator::TakeReturnedLine()
{
    const ULONG ulHead = m_ulReturnHead.load(std::memory_order_relaxed);
    std::atomic<SubSample*>* const pLine = &m_Returned[ulHead % kReturnSlots];
    // Asked for to write: the slots are emptied below, and a line fetched for reading would be asked for again.
    kolbrin::PrefetchForWrite(pLine);
    SubSample* line[kSlotsPerLine];
    for (ULONG i = 0; i < kSlotsPerLine; ++i)
    {
        // A slot claimed by a release that has not stored into it yet leaves the line for a later look.
        if ((line[i] = pLine[i].load(std::memory_order_acquire)) == nullptr)
            return false;
    }
    for (ULONG i = 0; i < kSlotsPerLine; ++i)
    {
        pLine[i].store(nullptr, std::memory_order_relaxed);
        kolbrin::PrefetchTwoLinesForWrite(line[i]);
        m_Ready[(m_ulReadyFirst + m_ulReady++) % kReady] = line[i];
    }
    m_ulReturnHead.store(ulHead + kSlotsPerLine, std::memory_order_release);
    return true;
}

CSubAllocator::SubSample* CSubAllocator::TakeSample()
{
    // The samples of the line taken last are handed out while the lines of the next one come over. A line not yet
    // filled is looked at again only a line of samples later: each look takes it from the releasing thread.
    if (m_ulReady <= kSlotsPerLine)
    {
        if (m_ulLooksSkipped < kSlotsPerLine)
            ++m_ulLooksSkipped;
        else if (!TakeReturnedLine())
            m_ulLooksSkipped = 0;
    }
    if (m_ulReady != 0)
    {
        SubSample* const pSample = m_Ready[m_ulReadyFirst];
        m_ulReadyFirst = (m_ulReadyFirst + 1) % kReady;
        --m_ulReady;
        return pSample;
    }
    // The stack holds only what found the return ring full: taken over whole, seldom.
    if (m_pGetFree == nullptr && m_pReleased.load(std::memory_order_relaxed) != nullptr)
        m_pGetFree = m_pReleased.exchange(nullptr, std::memory_order_acquire);
    SubSample* const pSample = m_pGetFree;
    if (pSample != nullptr)
        m_pGetFree = pSample->NextFree();
    return pSample;
}

HRESULT CSubAllocator::GetSample(const BYTE* pData, UINT32 dwLength, CMediaSample** ppSample)
{
    if (ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    if (dwLength > static_cast<UINT32>(std::numeric_limits<LONG>::max()))
        return E_INVALIDARG;
    CSequentialAllocator* pInputAllocator = m_pFilter->GetInputAllocator();
    if (pInputAllocator == nullptr)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"CSubAllocator::GetSample no input allocator");
        return VFW_E_NO_ALLOCATOR;
    }
    CMediaSample* pInput = pInputAllocator->FindSample(pData);
    if (pInput == nullptr)
        return S_FALSE;
    // The sample points at the data and never writes it: downstream is told the allocator is read-only.
    BYTE* const pBytes = const_cast<BYTE*>(pData);
    const auto lLength = static_cast<LONG>(dwLength);
    const bool bHolder = m_pHolder.load(std::memory_order_relaxed) == kolbrin::CurrentThreadToken();
    SubSample* pSample = nullptr;
    InputHold* pHold = nullptr;
    OpenHold* pOpen = nullptr;
    if (bHolder)
    {
        pOpen = HoldFor(pInput);
        if (pOpen == nullptr)
            return E_OUTOFMEMORY;
        pHold = pOpen->pHold;
        pSample = TakeSample();
    }
    if (pSample != nullptr)
    {
        pSample->SetPointer(pBytes, lLength);
    }
    else
    {
        HRESULT hr = S_OK;
        pSample = new (std::nothrow) SubSample(this, &hr, pBytes, lLength);
        if (pSample == nullptr)
            return E_OUTOFMEMORY;
    }
    if (pOpen != nullptr)
    {
        ++pOpen->llIssued;
    }
    else if ((pHold = SingleHold(pInput)) == nullptr)
    {
        delete pSample;
        return E_OUTOFMEMORY;
    }
    pSample->m_pHold = pHold;
    SetRefCount(pSample, 1);
    *ppSample = pSample;
    return S_OK;
}

void CSubAllocator::BeginRun()
{
    // Acquire: the lists and holds as the last holder left them.
    const void* pNone = nullptr;
    m_pHolder.compare_exchange_strong(pNone, kolbrin::CurrentThreadToken(), std::memory_order_acquire,
                                      std::memory_order_relaxed);
}

void CSubAllocator::EndRun(bool bTakeOver)
{
    const void* const pSelf = kolbrin::CurrentThreadToken();
    if (bTakeOver)
        m_pHolder.store(pSelf, std::memory_order_relaxed);
    if (m_pHolder.load(std::memory_order_relaxed) != pSelf)
        return;
    for (OpenHold& open : m_Open)
        if (open.pHold != nullptr)
            CloseHold(open);
    // Release: the next holder finds the lists as this thread left them.
    m_pHolder.store(nullptr, std::memory_order_release);
}

HRESULT CSubAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr)
        return E_POINTER;
    auto* pSample = static_cast<SubSample*>(static_cast<CMediaSample*>(pBuffer));
    InputHold* const pHold = pSample->m_pHold;
    if (pHold == nullptr)
        return E_POINTER;
    pSample->m_pHold = nullptr;
    if (!PutReturned(pSample))
        PushFree(m_pReleased, pSample);
    // Last: the hold keeps the allocator alive until then.
    if (pHold->llPending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        FreeHold(pHold);
    return S_OK;
}
} // namespace DMX
