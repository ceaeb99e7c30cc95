#include "platform/CMediaSample.h"

#include "platform/CBaseAllocator.h"

namespace kolbrin
{
void SampleList::Add(CMediaSample* pSample)
{
    pSample->m_pNext = nullptr;
    if (m_pTail == nullptr)
        m_pHead = pSample;
    else
        m_pTail->m_pNext = pSample;
    m_pTail = pSample;
    ++m_lCount;
}

CMediaSample* SampleList::RemoveHead()
{
    CMediaSample* pSample = m_pHead;
    if (pSample == nullptr)
        return nullptr;
    m_pHead = pSample->m_pNext;
    if (m_pHead == nullptr)
        m_pTail = nullptr;
    pSample->m_pNext = nullptr;
    --m_lCount;
    return pSample;
}
} // namespace kolbrin

CMediaSample::CMediaSample(const wchar_t* pName, CBaseAllocator* pAllocator, HRESULT* phr, BYTE* pBuffer,
                           LONG length)
    : m_pName(pName), m_pAllocator(pAllocator)
{
    if (length < 0)
    {
        if (phr != nullptr)
            *phr = VFW_E_BUFFER_OVERFLOW;
        return;
    }
    m_pBuffer = pBuffer;
    m_cbBuffer = length;
    m_lActual = length;
}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<IMediaSample>(this, IID_IMediaSample, riid, ppv);
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG CMediaSample::Release()
{
    const LONG count = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count != 0)
        return count > 0 ? static_cast<ULONG>(count) : 0;
    // Samples are recycled: whoever gets this one next must find none of this use's properties.
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    m_dwFlags = 0;
    if (m_pAllocator != nullptr)
        m_pAllocator->ReleaseBuffer(this);
    return 0;
}

HRESULT CMediaSample::SetPointer(BYTE* pBuffer, LONG cBytes)
{
    if (cBytes < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = pBuffer;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (ppBuffer == nullptr)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize() { return m_cbBuffer; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr)
        return E_POINTER;
    if ((m_dwFlags & Sample_TimeValid) == 0)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Start;
    if ((m_dwFlags & Sample_StopValid) == 0)
    {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    if (pTimeStart == nullptr)
    {
        m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= Sample_TimeValid;
    if (pTimeEnd == nullptr)
    {
        m_dwFlags &= ~Sample_StopValid;
        return S_OK;
    }
    m_End = *pTimeEnd;
    m_dwFlags |= Sample_StopValid;
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return TestFlag(Sample_SyncPoint); }
HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    SetFlag(Sample_SyncPoint, bIsSyncPoint);
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() { return TestFlag(Sample_Preroll); }
HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    SetFlag(Sample_Preroll, bIsPreroll);
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() { return TestFlag(Sample_Discontinuity); }
HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    SetFlag(Sample_Discontinuity, bDiscontinuity);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_lActual; }

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (ppMediaType == nullptr)
        return E_POINTER;
    *ppMediaType = nullptr;
    if ((m_dwFlags & Sample_TypeChanged) == 0 || m_pMediaType == nullptr)
        return S_FALSE;
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    if (pMediaType == nullptr)
    {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
        m_dwFlags &= ~Sample_TypeChanged;
        return S_OK;
    }
    AM_MEDIA_TYPE* copy = CreateMediaType(pMediaType);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = copy;
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr || pTimeEnd == nullptr)
        return E_POINTER;
    if ((m_dwFlags & Sample_MediaTimeValid) == 0)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (pTimeStart == nullptr)
    {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    if (pTimeEnd == nullptr)
        return E_POINTER;
    m_MediaStart = *pTimeStart;
    m_MediaEnd = *pTimeEnd;
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}
