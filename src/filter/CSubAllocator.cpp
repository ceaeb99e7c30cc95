#include "filter/CSubAllocator.h"

#include <limits>
#include <new>

#include "filter/DemuxerFilter.h"
#include "streamlib/Logging.h"

namespace DMX
{
// An output sample with the input sample whose buffer holds its data. Both threads write it in turn, the
// streaming thread when it hands it out and the one that releases it; on whole cache lines it spans two, not three.
class alignas(64) CSubAllocator::SubSample final : public CMediaSample
{
public:
    SubSample(CSubAllocator* pAllocator, HRESULT* phr, BYTE* pData, LONG lLength)
        : CMediaSample(nullptr, pAllocator, phr, pData, lLength)
    {
    }

    IMediaSample* m_pInput = nullptr; // referenced while the sample is out
    SubSample* m_pNextFree = nullptr;  // the link of the free list the sample is on
    // On the released stack: the samples from this one down, itself included. Atomic only because a release may
    // read it off a top that GetSample has just taken away (the count is then only a little off).
    std::atomic<LONG> m_lDepth{0};
};

namespace
{
// GetSample takes the released samples over only once this many have come back, and makes new ones until then:
// taking them one at a time would move the stack's cache line between the two threads per sample. The pool grows
// by at most this many samples over the most that are out at once.
constexpr LONG kTakeOver = 32;
} // namespace

CSubAllocator::CSubAllocator(DemuxerFilter* pFilter, HRESULT* phr)
    : CBaseAllocator(L"CSubAllocator", nullptr, phr), m_pFilter(pFilter)
{
}

CSubAllocator::~CSubAllocator()
{
    // Every sample is home: each one out holds a reference on the allocator.
    for (SubSample* pList : {m_pGetFree, m_pReleased.load(std::memory_order_acquire)})
    {
        while (pList != nullptr)
        {
            SubSample* const pNext = pList->m_pNextFree;
            delete pList;
            pList = pNext;
        }
    }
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
    SubSample* pSample = nullptr;
    if (!m_bGetting.exchange(true, std::memory_order_acquire))
    {
        if (m_pGetFree == nullptr)
        {
            // Acquire: the depth and the samples as their releases left them.
            const SubSample* const pTop = m_pReleased.load(std::memory_order_acquire);
            if (pTop != nullptr && pTop->m_lDepth.load(std::memory_order_relaxed) >= kTakeOver)
                m_pGetFree = m_pReleased.exchange(nullptr, std::memory_order_acquire);
        }
        pSample = m_pGetFree;
        if (pSample != nullptr)
            m_pGetFree = pSample->m_pNextFree;
        m_bGetting.store(false, std::memory_order_release);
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
    pInput->AddRef();
    pSample->m_pInput = pInput;
    SetRefCount(pSample, 1);
    AddRef();
    *ppSample = pSample;
    return S_OK;
}

HRESULT CSubAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    if (pBuffer == nullptr)
        return E_POINTER;
    auto* pSample = static_cast<SubSample*>(static_cast<CMediaSample*>(pBuffer));
    IMediaSample* const pInput = pSample->m_pInput;
    if (pInput == nullptr)
        return E_POINTER;
    pSample->m_pInput = nullptr;
    // May give the buffer back to the input allocator, which wakes the pull thread waiting for it.
    pInput->Release();
    // Release order: GetSample's exchange sees the sample as this thread left it.
    SubSample* pHead = m_pReleased.load(std::memory_order_relaxed);
    do
    {
        pSample->m_pNextFree = pHead;
        pSample->m_lDepth.store(pHead == nullptr ? 1 : pHead->m_lDepth.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
    } while (
        !m_pReleased.compare_exchange_weak(pHead, pSample, std::memory_order_release, std::memory_order_relaxed));
    // Last: the sample's reference may have been the one that kept the allocator alive.
    Release();
    return S_OK;
}
} // namespace DMX
