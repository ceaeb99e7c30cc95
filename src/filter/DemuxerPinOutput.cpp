#include "filter/DemuxerPinOutput.h"

#include <new>

#include "filter/DemuxerFilter.h"
#include "filter/IDemuxStreamInfo.h"
#include "platform/MediaGuids.h"
#include "platform/SeekingInterfaces.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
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

DemuxerPinOutput::~DemuxerPinOutput() = default;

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
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    CAutoLock lock(&m_csPin);
    m_bFlushing = 0;
    return S_OK;
}

HRESULT DemuxerPinOutput::Inactive()
{
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    return S_OK;
}

HRESULT DemuxerPinOutput::DecideAllocator(IMemInputPin*, IMemAllocator** ppAlloc)
{
    if (ppAlloc != nullptr)
        *ppAlloc = nullptr;
    return E_NOTIMPL;
}

HRESULT DemuxerPinOutput::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT DemuxerPinOutput::DeliverBeginFlush()
{
    if (!CBasePin::IsConnected())
        return S_FALSE;
    CAutoLock lock(&m_csPin);
    m_bFlushing = 1;
    return S_OK;
}

HRESULT DemuxerPinOutput::DeliverEndFlush()
{
    if (!CBasePin::IsConnected())
        return S_FALSE;
    {
        CAutoLock lock(&m_csPin);
        m_bFlushing = 0;
    }
    ResetSegment();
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
    CAutoLock lock(&m_csPin);
    return m_bFlushing != 0;
}

HRESULT DemuxerPinOutput::DeliverSample(const BYTE*, UINT32, const SampleInfo*)
{
    if (IsFlushing() || !CBasePin::IsConnected())
        return S_FALSE;
    // A connected pin needs the allocator of its connection, which is not decided yet.
    return E_NOTIMPL;
}

HRESULT DemuxerPinOutput::NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate)
{
    if (dRate != m_dRate)
        m_dRate = dRate;
    m_bEndOfStream = 0;
    return CBasePin::NewSegment(rtStart, rtStop, dRate);
}

HRESULT DemuxerPinOutput::EndOfStream()
{
    if (m_bEndOfStream != 0 || !CBasePin::IsConnected())
        return S_FALSE;
    m_bEndOfStream = 1;
    return S_OK;
}

IDemuxerPull* DemuxerPinOutput::GetDemuxer() const
{
    return m_pDemuxerFilter->GetDemuxer();
}

void DemuxerPinOutput::SendAnyway()
{
    // The output queue comes with the connected half of the pin; an unconnected pin has nothing to send.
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
