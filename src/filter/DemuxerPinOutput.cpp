#include "filter/DemuxerPinOutput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filter/CSequentialAllocator.h"
#include "filter/CSubAllocator.h"
#include "filter/DemuxerFilter.h"
#include "filter/IDemuxStreamInfo.h"
#include "platform/Disp.h"
#include "platform/MediaGuids.h"
#include "platform/SeekingInterfaces.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
// What the pin allocator reports; its samples are made as needed, whatever the count.
constexpr LONG PIN_ALLOCATOR_BUFFERS = 200;
constexpr LONG PIN_ALLOCATOR_BUFFER_SIZE = 0xA0000;
// Copied data is a stored header: a few small buffers suffice.
constexpr LONG COPY_ALLOCATOR_BUFFERS = 5;
constexpr LONG COPY_ALLOCATOR_BUFFER_SIZE = 32768;
constexpr LONG OUTPUT_QUEUE_LIST_SIZE = 512;

struct SubtypeCode
{
    const GUID* subtype;
    UINT32 code;
};

const SubtypeCode kStreamCodes[] = {
    {&MEDIASUBTYPE_MPEG2_VIDEO, 4},   {&MEDIASUBTYPE_MPEG1Payload, 14},     {&MEDIASUBTYPE_H264, 8},
    {&MEDIASUBTYPE_divx, 9},          {&MEDIASUBTYPE_h263, 11},             {&MEDIASUBTYPE_WVC1, 10},
    {&MEDIASUBTYPE_MPEG2_AUDIO, 6},   {&MEDIASUBTYPE_MPEG1AudioPayload, 6}, {&MEDIASUBTYPE_MP3, 6},
    {&MEDIASUBTYPE_DOLBY_AC3, 7},     {&MEDIASUBTYPE_RAW_AAC1, 13},         {&MEDIASUBTYPE_SPLICE_INFO, 25},
};
} // namespace

UINT32 StreamCodeOfSubtype(const GUID& subtype)
{
    for (const SubtypeCode& entry : kStreamCodes)
        if (*entry.subtype == subtype)
            return entry.code;
    return 0;
}

DemuxerPinOutput::DemuxerPinOutput(DemuxerFilter* pFilter, HRESULT* phr, LPCWSTR pszName, const SPL::StreamKey& key,
                                   UINT32 dwPayloadOffset)
    : CBaseOutputPin(nullptr, pFilter, pFilter->GetFilterLock(), phr, pszName),
      IDemuxStreamInfoImpl(key, dwPayloadOffset), m_pDemuxerFilter(pFilter)
{
}

DemuxerPinOutput::~DemuxerPinOutput()
{
    delete m_pOutputQueue;
    if (m_pCopyAllocator != nullptr)
        m_pCopyAllocator->Release();
}

HRESULT DemuxerPinOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Seeking belongs to the filter's seeking object, which this filter does not make: every pin refuses it.
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition)
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return ppv != nullptr ? E_NOINTERFACE : E_POINTER;
    }
    if (riid == IID_IDemuxStreamInfo)
        return GetInterface(static_cast<IDemuxStreamInfo*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

ULONG DemuxerPinOutput::NonDelegatingAddRef()
{
    return CUnknown::NonDelegatingAddRef();
}

ULONG DemuxerPinOutput::NonDelegatingRelease()
{
    return CUnknown::NonDelegatingRelease();
}

HRESULT DemuxerPinOutput::AddMediaType(AM_MEDIA_TYPE& mt)
{
    auto copy = std::unique_ptr<CMediaType>(new (std::nothrow) CMediaType());
    if (copy == nullptr || FAILED(copy->Set(mt)))
        return E_OUTOFMEMORY;
    if (mt.majortype == MEDIATYPE_Video)
        m_dwMediaKind = MEDIA_KIND_VIDEO;
    else if (mt.majortype == MEDIATYPE_Audio)
        m_dwMediaKind = MEDIA_KIND_AUDIO;
    if (const UINT32 code = StreamCodeOfSubtype(mt.subtype); code != 0)
        m_dwStreamCode = code;
    m_MediaTypes.push_back(std::move(copy));
    IncrementTypeVersion();
    return S_OK;
}

HRESULT DemuxerPinOutput::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    for (const auto& listed : m_MediaTypes)
        if (listed->majortype == pmt->majortype && listed->subtype == pmt->subtype &&
            listed->formattype == pmt->formattype)
            return S_OK;
    return S_FALSE;
}

HRESULT DemuxerPinOutput::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_MediaTypes.size())
        return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(*m_MediaTypes[static_cast<size_t>(iPosition)]);
}

HRESULT DemuxerPinOutput::Active()
{
    ResetSegment();
    if (!CBasePin::IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    AM_MEDIA_TYPE mt{};
    hr = ConnectionMediaType(&mt);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    m_bPESOutput = mt.majortype == MEDIATYPE_MPEG2_PES ? 1 : 0;
    FreeMediaType(mt);
    if (m_pCopyAllocator != nullptr)
    {
        SizeCopyAllocator();
        m_pCopyAllocator->Commit();
    }
    if (m_pOutputQueue == nullptr)
    {
        hr = S_OK;
        auto* pQueue = new (std::nothrow) COutputQueue(m_Connected, &hr, FALSE, TRUE, 1, FALSE,
                                                       OUTPUT_QUEUE_LIST_SIZE, THREAD_PRIORITY_NORMAL);
        if (pQueue == nullptr)
        {
            SPL_LOG_FAILED(E_OUTOFMEMORY);
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr))
        {
            delete pQueue;
            SPL_LOG_FAILED(hr);
            return hr;
        }
        m_pOutputQueue = pQueue;
    }
    CAutoLock lock(&m_csPin);
    m_bFlushing.store(0, std::memory_order_release);
    return S_OK;
}

HRESULT DemuxerPinOutput::Inactive()
{
    OnStreamingChange();
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    if (m_pCopyAllocator != nullptr)
        m_pCopyAllocator->Decommit();
    // The pull thread has stopped, and the streaming lock the caller holds came after its last delivery.
    EndSampleRun(true);
    // Its thread delivers what is still queued, then ends.
    delete m_pOutputQueue;
    m_pOutputQueue = nullptr;
    return S_OK;
}

HRESULT DemuxerPinOutput::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    if (pPin == nullptr)
        return E_POINTER;
    HRESULT hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr))
    {
        ALLOCATOR_PROPERTIES request{};
        hr = DecideBufferSize(*ppAlloc, &request);
    }
    // The samples point into the input buffers: downstream must not write them.
    if (SUCCEEDED(hr))
        hr = pPin->NotifyAllocator(*ppAlloc, TRUE);
    if (FAILED(hr) && *ppAlloc != nullptr)
    {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT DemuxerPinOutput::InitAllocator(IMemAllocator** ppAlloc)
{
    if (ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    HRESULT hr = S_OK;
    auto* pAllocator = new (std::nothrow) CSubAllocator(m_pDemuxerFilter, &hr);
    if (pAllocator == nullptr)
    {
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr))
    {
        delete pAllocator;
        return hr;
    }
    pAllocator->NonDelegatingAddRef();
    *ppAlloc = pAllocator;
    if (m_pCopyAllocator == nullptr)
    {
        hr = S_OK;
        m_pCopyAllocator = new (std::nothrow) CMemAllocator(L"DemuxerPinOutput copy allocator", nullptr, &hr);
        if (m_pCopyAllocator == nullptr)
            return E_OUTOFMEMORY;
        m_pCopyAllocator->NonDelegatingAddRef();
    }
    return S_OK;
}

HRESULT DemuxerPinOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (pAlloc == nullptr || pRequest == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES actual{};
    *pRequest = ALLOCATOR_PROPERTIES{PIN_ALLOCATOR_BUFFERS, PIN_ALLOCATOR_BUFFER_SIZE, 1, 0};
    return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT DemuxerPinOutput::DeliverBeginFlush()
{
    if (!CBasePin::IsConnected())
        return S_FALSE;
    {
        CAutoLock lock(&m_csPin);
        m_bFlushing.store(1, std::memory_order_release);
    }
    OnStreamingChange();
    if (m_pOutputQueue != nullptr)
        m_pOutputQueue->BeginFlush();
    return S_OK;
}

HRESULT DemuxerPinOutput::DeliverEndFlush()
{
    if (!CBasePin::IsConnected())
        return S_FALSE;
    {
        CAutoLock lock(&m_csPin);
        m_bFlushing.store(0, std::memory_order_release);
    }
    ResetSegment();
    OnStreamingChange();
    if (m_pOutputQueue != nullptr)
        m_pOutputQueue->EndFlush();
    return S_OK;
}

HRESULT DemuxerPinOutput::DeliverEndOfStream()
{
    if (!CBasePin::IsConnected())
        return VFW_E_NOT_CONNECTED;
    return EndOfStream();
}

bool DemuxerPinOutput::IsFlushing()
{
    // The flag alone is what the lock guards, so reading it as an atomic answers as reading it under the lock.
    return m_bFlushing.load(std::memory_order_acquire) != 0;
}

HRESULT DemuxerPinOutput::DeliverSample(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo)
{
    if (IsFlushing() || !CBasePin::IsConnected())
        return S_FALSE;
    if (dwLength == 0)
        return S_OK;
    if (pData == nullptr || pInfo == nullptr)
        return E_POINTER;
    IMediaSample* pSample = nullptr;
    const HRESULT hr = GetOutputSample(pData, dwLength, *pInfo, &pSample);
    if (FAILED(hr))
        return hr;

    // Raw-PTS mode gives no media time to data that starts no packet: such a sample carries none.
    if (pInfo->m_llMediaTime != TIME_NOT_SET)
    {
        LONGLONG llMediaTime = pInfo->m_llMediaTime;
        LONGLONG llMediaEnd = pInfo->m_llMediaTime;
        pSample->SetMediaTime(&llMediaTime, &llMediaEnd);
    }
    pSample->SetTime(nullptr, nullptr);
    if (pInfo->m_rtStreamTime != TIME_NOT_SET)
    {
        REFERENCE_TIME rtStart =
            static_cast<REFERENCE_TIME>(static_cast<double>(pInfo->m_rtStreamTime) / m_dRate);
        REFERENCE_TIME rtStop = rtStart + 1;
        pSample->SetTime(&rtStart, &rtStop);
        // Every timed sample is a point a decoder can start from; untimed ones continue the one before.
        pSample->SetSyncPoint(TRUE);
        if (rtStart >= 0)
            m_bPreroll = 0;
        if (Logging::Active(Logging::CAT_TRACE, 1) != nullptr)
        {
            char key[SPL::STREAM_KEY_TEXT_SIZE];
            m_Key.ToString(key);
            SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerPinOutput::DeliverSample %hs rtStart %s", key,
                    CDisp(rtStart).Text());
        }
    }
    if (m_bPreroll != 0)
        pSample->SetPreroll(TRUE);
    if (pInfo->m_bDiscontinuity != 0 && m_pDemuxerFilter->GetSettings()->m_bNoDiscontinuityOnDataDrop == 0)
    {
        pSample->SetDiscontinuity(TRUE);
        SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerPinOutput::DeliverSample m_bDiscontinuityDynamic");
    }
    return QueueSample(pSample);
}

HRESULT DemuxerPinOutput::GetOutputSample(const BYTE* pData, UINT32 dwLength, const SampleInfo& info,
                                          IMediaSample** ppSample)
{
    *ppSample = nullptr;
    bool bCopy = info.m_bCopy != 0;
    // A subtitle or data renderer may hold its latest sample until the next one comes, which can be many input
    // buffers later: a reference would keep the pull thread from reusing its buffer, and so from ever reading
    // that next sample. Such samples are copied; while the copy buffers are all downstream the pull thread waits
    // for one, as it waits for input buffers behind audio and video, but SizeCopyAllocator gives the pin more copy
    // buffers than a sink may keep (a quarter of the input buffers), so that wait always ends.
    if (!bCopy && CopiesEverySample() && dwLength <= static_cast<UINT32>(COPY_ALLOCATOR_BUFFER_SIZE))
    {
        if ((*ppSample = CopySample(pData, dwLength, true)) != nullptr)
            return S_OK;
    }
    if (!bCopy)
    {
        CSubAllocator* pAllocator = SubAllocator();
        if (pAllocator == nullptr)
            return VFW_E_NO_ALLOCATOR;
        CMediaSample* pSample = nullptr;
        const HRESULT hr = pAllocator->GetSample(pData, dwLength, &pSample);
        if (FAILED(hr))
        {
            SPL_LOG_FAILED(hr);
            return hr;
        }
        if (hr == S_OK)
        {
            *ppSample = pSample;
            return S_OK;
        }
        // A reference into no input buffer would keep nothing alive under it.
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerPinOutput::DeliverSample %u bytes outside the input buffers copied",
                dwLength);
        bCopy = true;
    }
    *ppSample = CopySample(pData, dwLength, false);
    if (*ppSample == nullptr)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"DemuxerPinOutput::DeliverSample no sample for %u bytes", dwLength);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void DemuxerPinOutput::SizeCopyAllocator()
{
    LONG lBuffers = COPY_ALLOCATOR_BUFFERS;
    // A sink may keep up to a quarter of the input buffers through the samples of an audio or video pin and still
    // leave the pull thread the rest; a pin that copies its samples gives the same sink one copy buffer more than
    // that, so that taking the next one never waits on samples the sink keeps for good.
    ALLOCATOR_PROPERTIES input{};
    CSequentialAllocator* pInput = m_pDemuxerFilter->GetInputAllocator();
    if (CopiesEverySample() && pInput != nullptr && SUCCEEDED(pInput->GetProperties(&input)) && input.cBuffers > 0)
        lBuffers = std::max(lBuffers, (input.cBuffers + 3) / 4 + 1);
    ALLOCATOR_PROPERTIES request{lBuffers, COPY_ALLOCATOR_BUFFER_SIZE, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    // Buffers still downstream from the last run keep the count it had.
    const HRESULT hr = m_pCopyAllocator->SetProperties(&request, &actual);
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
}

IMediaSample* DemuxerPinOutput::CopySample(const BYTE* pData, UINT32 dwLength, bool bWait)
{
    if (m_pCopyAllocator == nullptr)
        return nullptr;
    // Only this thread takes copy buffers, so none can go between the count and the GetBuffer.
    LONG lFree = 0;
    if (!bWait && (FAILED(m_pCopyAllocator->GetFreeCount(&lFree)) || lFree <= 0))
        return nullptr;
    IMediaSample* pSample = nullptr;
    if (FAILED(m_pCopyAllocator->GetBuffer(&pSample, nullptr, nullptr, 0)) || pSample == nullptr)
        return nullptr;
    BYTE* pBuffer = nullptr;
    if (static_cast<LONGLONG>(pSample->GetSize()) < static_cast<LONGLONG>(dwLength) ||
        FAILED(pSample->GetPointer(&pBuffer)) || pBuffer == nullptr)
    {
        pSample->Release();
        return nullptr;
    }
    std::memcpy(pBuffer, pData, dwLength);
    pSample->SetActualDataLength(static_cast<LONG>(dwLength));
    return pSample;
}

HRESULT DemuxerPinOutput::QueueSample(IMediaSample* pSample)
{
    // A connected pin whose queue could not be made at Active has nowhere to send the sample.
    if (m_pOutputQueue == nullptr)
    {
        pSample->Release();
        return S_FALSE;
    }
    if (m_bWaitSyncPoint != 0)
    {
        // Nothing before the first sync point: a decoder could not start from it.
        if (pSample->IsSyncPoint() != S_OK)
        {
            pSample->Release();
            return S_OK;
        }
        m_bWaitSyncPoint = 0;
        pSample->SetDiscontinuity(TRUE);
        m_pOutputQueue->NewSegment(m_tStart, m_tStop, m_dRate);
        SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerPinOutput::DeliverSample NewSegment Discontinuity");
    }
    // A sample the queue refuses it releases itself.
    m_pOutputQueue->Receive(pSample);
    return S_OK;
}

HRESULT DemuxerPinOutput::NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate)
{
    if (dRate != m_dRate)
    {
        m_dRate = dRate;
        if (m_pOutputQueue != nullptr)
            m_pOutputQueue->NewSegment(rtStart, rtStop, dRate);
    }
    m_bEndOfStream = 0;
    return CBasePin::NewSegment(rtStart, rtStop, dRate);
}

HRESULT DemuxerPinOutput::EndOfStream()
{
    if (m_bEndOfStream != 0 || !CBasePin::IsConnected())
        return S_FALSE;
    EndSampleRun(false);
    if (m_pOutputQueue != nullptr)
        m_pOutputQueue->EOS();
    m_bEndOfStream = 1;
    return S_OK;
}

IDemuxerPull* DemuxerPinOutput::GetDemuxer() const
{
    return m_pDemuxerFilter->GetDemuxer();
}

CSubAllocator* DemuxerPinOutput::SubAllocator() const
{
    return static_cast<CSubAllocator*>(m_pAllocator);
}

void DemuxerPinOutput::BeginSampleRun()
{
    if (CSubAllocator* pAllocator = SubAllocator())
        pAllocator->BeginRun();
}

void DemuxerPinOutput::EndSampleRun(bool bTakeOver)
{
    if (CSubAllocator* pAllocator = SubAllocator())
        pAllocator->EndRun(bTakeOver);
}

void DemuxerPinOutput::SendAnyway()
{
    // The run of deliveries is over: the pull thread may wait for an input buffer next, which the samples'
    // releases alone must then be able to give back.
    EndSampleRun(false);
    if (m_pOutputQueue != nullptr && CBasePin::IsConnected())
        m_pOutputQueue->SendAnyway();
}

void DemuxerPinOutput::StopCopying()
{
    if (m_pCopyAllocator != nullptr)
        m_pCopyAllocator->Decommit();
}

void DemuxerPinOutput::ResetSegment()
{
    m_bWaitSyncPoint = 1;
    m_bPreroll = 1;
    m_bEndOfStream = 0;
    m_tStart = 0;
    m_tStop = TIME_NOT_SET;
    m_dRate = 1.0;
}
} // namespace DMX
