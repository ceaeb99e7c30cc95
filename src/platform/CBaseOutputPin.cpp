/*
 * Drives the sending end of a connection. CheckConnect fetches the peer's IMemInputPin, and
 * CompleteConnect, which runs once the peer has accepted the type, uses it to agree on an
 * allocator. After that, samples travel through m_pInputPin, while end of stream, flushes and
 * segments go through the peer's IPin in m_Connected. BreakConnect undoes both steps and copes
 * with either one missing.
 */
#include "platform/CBaseOutputPin.h"

#include "platform/CMemAllocator.h"

CBaseOutputPin::CBaseOutputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    // The reference gained here stays in m_pInputPin beyond this call. When a later step of the
    // connection fails, CBasePin calls BreakConnect, which gives it back.
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr) || m_pInputPin == nullptr)
    {
        m_pInputPin = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator != nullptr)
    {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr)
    {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::Active()
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (m_pAllocator == nullptr)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::EndOfStream()
{
    // Such calls come from an upstream peer, and an output pin has none; its own stream events go
    // out through the Deliver methods.
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (pPin == nullptr || ppAlloc == nullptr)
        return E_POINTER;
    *ppAlloc = nullptr;
    // Zeroed first because the answer of GetAllocatorRequirements is not looked at. A peer such as
    // CBaseInputPin answers E_NOTIMPL and leaves the fields alone, so the alignment goes from 0 to
    // 1 and the rest stays 0.
    ALLOCATOR_PROPERTIES prop{};
    pPin->GetAllocatorRequirements(&prop);
    if (prop.cbAlign == 0)
        prop.cbAlign = 1;

    // Sized and announced, or given back.
    const auto agree = [&](HRESULT hr)
    {
        // A success code that brought no allocator is turned into a failure, so the steps below
        // never work on null.
        if (SUCCEEDED(hr) && *ppAlloc == nullptr)
            hr = E_POINTER;
        if (SUCCEEDED(hr))
            hr = DecideBufferSize(*ppAlloc, &prop);
        // Announced last, so that the peer only hears of an allocator whose size has been settled.
        // FALSE tells it that the samples are not read-only.
        if (SUCCEEDED(hr))
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
        if (FAILED(hr) && *ppAlloc != nullptr)
        {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        return hr;
    };
    // The peer's allocator is fetched before agree runs, as its argument. If fetching, sizing or
    // announcing fails, agree leaves *ppAlloc null, and the pin's own allocator goes through the
    // same steps below.
    if (SUCCEEDED(agree(pPin->GetAllocator(ppAlloc))))
        return S_OK;
    return agree(InitAllocator(ppAlloc));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags)
{
    if (ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    if (m_pAllocator == nullptr)
        return E_NOINTERFACE;
    // This can wait until a buffer is free; the Decommit in Inactive ends such a wait.
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    if (m_pInputPin == nullptr)
        return VFW_E_NOT_CONNECTED;
    // The peer's answer goes back unchanged: from a CBaseInputPin, S_FALSE means that it is
    // flushing and takes no samples.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CMemAllocator::Create(L"CBaseOutputPin allocator", ppAlloc);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    if (m_Connected == nullptr)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}
