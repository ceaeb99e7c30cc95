/*
 * Connects the upstream file reader to the filter: a worker pulls buffers from the source and
 * hands them, with end of data, flushes and seeks, to this pin, which passes them on to the
 * filter. Connecting goes in two steps: CheckConnect makes the allocator and ties the worker to
 * the reader, then CompleteConnect binds the reader adapter and lets the filter connect its input.
 * BreakConnect undoes this in reverse. Buffers and end of stream run under the streaming lock, so
 * a flush can wait for the delivery in progress.
 */
#include "filter/DemuxerPinInput.h"

#include <new>

#include "filter/CSequentialAllocator.h"
#include "filter/DemuxerFilter.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
constexpr LONG kRequestBuffers = 512;
// Together 512 x 2048 = 1048576 bytes.
constexpr LONG kRequestBufferSize = 2048;

// Passes the result through unchanged, so it can wrap a return; success codes such as S_FALSE are
// not logged.
HRESULT Logged(HRESULT hr)
{
    if (FAILED(hr))
        SPL_LOG_FAILED(hr);
    return hr;
}
} // namespace

// The filter lock is given to the base as the pin's lock, so m_pLock below is the filter lock. The
// worker only stores the pin pointer here, as the pin is still under construction.
DemuxerPinInput::DemuxerPinInput(DemuxerFilter* pFilter, HRESULT* phr)
    : CBaseInputPin(L"DemuxerPinInput", pFilter, pFilter->GetFilterLock(), phr, L"Input"), m_pDemuxerFilter(pFilter),
      m_PullPin(this)
{
}

// Members go in reverse order of declaration, so the worker disconnects while the reader adapter
// still exists.
DemuxerPinInput::~DemuxerPinInput() = default;

HRESULT DemuxerPinInput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // The base class would hand out this interface, so the refusal must come before the call to
    // it.
    if (riid == IID_IMemInputPin)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DemuxerPinInput::CheckMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT DemuxerPinInput::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    // GUID_NULL stands for any type. This is the one entry listed: position 0 gives it, position 1
    // ends the enumeration.
    pMediaType->SetType(&GUID_NULL);
    pMediaType->SetSubtype(&GUID_NULL);
    return S_OK;
}

HRESULT DemuxerPinInput::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBaseInputPin::CheckConnect(pPin);
    if (FAILED(hr))
        return Logged(hr);
    hr = S_OK;
    auto* pAllocator = new (std::nothrow) CSequentialAllocator(nullptr, &hr);
    if (pAllocator == nullptr)
        return Logged(E_OUTOFMEMORY);
    if (FAILED(hr))
    {
        // No reference has been taken yet, so a plain delete is right here; after the AddRef only
        // Release may end the object.
        delete pAllocator;
        return Logged(hr);
    }
    pAllocator->AddRef();
    // An earlier connection attempt may have left its allocator here.
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    // This second pointer holds no reference: it is valid only as long as m_pAllocator keeps the
    // object.
    m_pSequential = pAllocator;
    return Logged(m_PullPin.Connect(pPin, m_pAllocator));
}

HRESULT DemuxerPinInput::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return Logged(hr);
    // Must come before the filter's connection, during which the core may read the source through
    // this adapter.
    m_Reader.SetReader(m_PullPin.GetReader());
    try
    {
        hr = m_pDemuxerFilter->CompleteConnect();
    }
    catch (...)
    {
        // An exception must not leave through the COM call, so it becomes a plain failure of the
        // connection.
        return Logged(E_FAIL);
    }
    if (FAILED(hr))
        return Logged(hr);
    return S_OK;
}

HRESULT DemuxerPinInput::BreakConnect()
{
    // The filter lets go first, while the reader is still bound; the window is emptied and the
    // uncounted pointer cleared before the base releases the allocator.
    m_pDemuxerFilter->ReleaseInput();
    m_PullPin.Disconnect();
    m_Reader.SetReader(nullptr);
    if (m_pSequential != nullptr)
        m_pSequential->Reset();
    m_pSequential = nullptr;
    // The base gives the allocator back.
    return CBaseInputPin::BreakConnect();
}

HRESULT DemuxerPinInput::Active()
{
    return Logged(m_PullPin.StartThread());
}

HRESULT DemuxerPinInput::Inactive()
{
    HRESULT hr = CBaseInputPin::Inactive();
    if (FAILED(hr))
        return Logged(hr);
    hr = m_PullPin.StopThread();
    // The window's references would keep the decommit pending, and the region allocated, until the next Pause.
    if (m_pSequential != nullptr)
        m_pSequential->Reset();
    return Logged(hr);
}

HRESULT DemuxerPinInput::BeginFlush()
{
    {
        CAutoLock lock(m_pLock);
        // Marks the pin as flushing without the streaming lock, which a delivery in progress may
        // hold for long.
        CBaseInputPin::BeginFlush();
        m_pDemuxerFilter->BeginFlush();
    }
    // Getting this lock means that the delivery in progress has returned; later ones see the
    // flushing mark and are turned away.
    CAutoLock streaming(m_pDemuxerFilter->GetStreamingLock());
    SPL_LOG(Logging::CAT_TRACE, 1, L"BeginFlush");
    return S_OK;
}

HRESULT DemuxerPinInput::EndFlush()
{
    CAutoLock lock(m_pLock);
    CAutoLock streaming(m_pDemuxerFilter->GetStreamingLock());
    // Both steps run under the streaming lock, so no buffer gets in between the filter's end of
    // flush and the clearing of the mark.
    m_pDemuxerFilter->EndFlush();
    CBaseInputPin::EndFlush();
    SPL_LOG(Logging::CAT_TRACE, 1, L"EndFlush");
    return S_OK;
}

HRESULT DemuxerPinInput::EndOfStream()
{
    CAutoLock streaming(m_pDemuxerFilter->GetStreamingLock());
    const HRESULT hrCheck = CheckStreaming();
    if (FAILED(hrCheck))
        return Logged(hrCheck);
    const HRESULT hr = m_pDemuxerFilter->EndOfStream();
    SPL_LOG(Logging::CAT_TRACE, 1, L"EndOfStream");
    return hr;
}

HRESULT DemuxerPinInput::Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequestedStart)
{
    CAutoLock streaming(m_pDemuxerFilter->GetStreamingLock());
    // Tested under the lock, since a flush may have begun while this call waited for it.
    if (IsFlushing())
        return S_FALSE;
    if (m_bRunTimeError.load() != FALSE)
        return VFW_E_RUNTIME_ERROR;
    const HRESULT hr = m_pDemuxerFilter->Receive(pSample, rtStart, rtRequestedStart);
    // Unlike Logged, this also reports success codes other than S_OK.
    if (hr != S_OK)
        SPL_LOG_NOT_SOK(hr);
    return hr;
}

HRESULT DemuxerPinInput::Seek(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock)
{
    return m_PullPin.Seek(rtStart, rtStop, bLock ? TRUE : FALSE);
}

bool DemuxerPinInput::QueryLength(LONGLONG& total, LONGLONG& available)
{
    total = 0;
    available = 0;
    IAsyncReader* pReader = m_PullPin.GetReader();
    // Every success code counts, so a length the reader only estimates is taken too.
    return pReader != nullptr && SUCCEEDED(pReader->Length(&total, &available));
}

LONGLONG DemuxerPinInput::GetTotalLength()
{
    LONGLONG total = 0;
    LONGLONG available = 0;
    // 0 stands both for an empty source and for a length that cannot be told.
    return QueryLength(total, available) ? total : 0;
}

LONGLONG DemuxerPinInput::GetAvailableLength()
{
    LONGLONG total = 0;
    LONGLONG available = 0;
    return QueryLength(total, available) ? available : 0;
}

void DemuxerPinInput::OnSeek()
{
    m_pDemuxerFilter->OnSeek();
}

BOOL DemuxerPinInput::CheckEOS()
{
    return m_pDemuxerFilter->CheckEOS() ? TRUE : FALSE;
}

// ---- the worker ----

DemuxerPinInput::CImplPullPin::~CImplPullPin()
{
    // The thread calls the hooks of this class: it must have ended before this part of the object goes.
    Disconnect();
}

HRESULT DemuxerPinInput::CImplPullPin::DecideAllocator(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    // Used only when the caller passes no properties; it lives just for this call.
    ALLOCATOR_PROPERTIES request{kRequestBuffers, kRequestBufferSize, 0, 0};
    return CAdaptivePullPin::DecideAllocator(pAlloc, pProps != nullptr ? pProps : &request);
}

HRESULT DemuxerPinInput::CImplPullPin::Receive(IMediaSample* pSample, REFERENCE_TIME rtStart,
                                              REFERENCE_TIME rtRequestedStart)
{
    return m_pPin->Receive(pSample, rtStart, rtRequestedStart);
}

HRESULT DemuxerPinInput::CImplPullPin::EndOfStream()
{
    return m_pPin->EndOfStream();
}

void DemuxerPinInput::CImplPullPin::OnError(HRESULT hr)
{
    // Only traced; the graph hears of an error through NotifyErrorAbort.
    SPL_LOG(Logging::CAT_TRACE, 1, L"OnError 0x%X", static_cast<unsigned>(hr));
}

HRESULT DemuxerPinInput::CImplPullPin::BeginFlush()
{
    return m_pPin->BeginFlush();
}

HRESULT DemuxerPinInput::CImplPullPin::EndFlush()
{
    return m_pPin->EndFlush();
}

HRESULT DemuxerPinInput::CImplPullPin::OnSeek()
{
    m_pPin->OnSeek();
    return S_OK;
}

BOOL DemuxerPinInput::CImplPullPin::CheckEOS()
{
    return m_pPin->CheckEOS();
}

void DemuxerPinInput::CImplPullPin::NotifyErrorAbort(HRESULT hr)
{
    // The graph gets the failure code as the event's first parameter.
    m_pPin->m_pDemuxerFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
}
} // namespace DMX
