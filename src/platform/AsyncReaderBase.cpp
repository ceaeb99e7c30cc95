/*
 * Implements the synchronous part of IAsyncReader on top of ReadAt, which fetches the bytes.
 * SyncReadAligned and SyncRead validate their arguments in their own ways and meet in ReadChecked,
 * which settles short reads and the result code. Queued requests are not offered, and flushing
 * only sets a shared atomic flag.
 */
#include "platform/AsyncReaderBase.h"

#include <cstdint>
#include <cstring>

namespace kolbrin
{
namespace
{
// A power of two has one bit set, so 8 & 7 is 0 while 12 & 11 is 8.
bool IsPowerOfTwo(LONG value) { return value > 0 && (value & (value - 1)) == 0; }

// The mask works only for a power of two, which SetAlignment ensures: with 512, 1024 leaves 0 and
// 1000 leaves 488.
bool IsMultiple(LONGLONG value, LONG alignment) { return (value & (alignment - 1)) == 0; }
} // namespace

bool AsyncReaderBase::SetAlignment(LONG lAlignment)
{
    if (!IsPowerOfTwo(lAlignment))
        return false;
    m_lAlignment = lAlignment;
    return true;
}

HRESULT AsyncReaderBase::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                          IMemAllocator** ppActual)
{
    if (ppActual == nullptr)
        return E_POINTER;
    *ppActual = nullptr;
    if (pPreferred == nullptr || pProps == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request = *pProps;
    // The alignment is only ever raised, on a copy, so the caller's request stays unchanged.
    if (request.cbAlign < m_lAlignment)
        request.cbAlign = m_lAlignment;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pPreferred->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    pPreferred->AddRef();
    *ppActual = pPreferred;
    return hr;
}

HRESULT AsyncReaderBase::Request(IMediaSample*, DWORD_PTR)
{
    return E_NOTIMPL;
}

HRESULT AsyncReaderBase::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser)
{
    if (ppSample == nullptr)
        return E_POINTER;
    *ppSample = nullptr;
    if (pdwUser != nullptr)
        *pdwUser = 0;
    // Answers at once whatever the time-out, since Request never queues anything.
    return VFW_E_TIMEOUT;
}

HRESULT AsyncReaderBase::SyncReadAligned(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    HRESULT hr = pSample->GetTime(&tStart, &tStop);
    if (FAILED(hr))
        return hr;
    BYTE* pBuffer = nullptr;
    hr = pSample->GetPointer(&pBuffer);
    if (FAILED(hr))
        return hr;
    if (pBuffer == nullptr)
        return E_POINTER;
    // With UNITS at 10,000,000, times 5,120,000,000 and 10,240,000,000 mean bytes 512 up to 1024.
    const LONGLONG llPosition = tStart / UNITS;
    const LONGLONG llEnd = tStop / UNITS;
    // The length comes from times anyone may have set: checked against the buffer before a byte is written.
    if (tStart < 0 || llEnd < llPosition || llEnd - llPosition > pSample->GetSize())
        return E_INVALIDARG;
    // The cast cannot overflow: the difference is already bounded by the sample's size, a LONG.
    const auto lLength = static_cast<LONG>(llEnd - llPosition);
    if (!IsMultiple(llPosition, m_lAlignment) || !IsMultiple(lLength, m_lAlignment) ||
        !IsMultiple(static_cast<LONGLONG>(reinterpret_cast<std::uintptr_t>(pBuffer)), m_lAlignment))
        return VFW_E_BADALIGN;
    LONG cbRead = 0;
    hr = ReadChecked(llPosition, lLength, pBuffer, &cbRead);
    if (FAILED(hr))
        return hr;
    pSample->SetActualDataLength(cbRead);
    return hr;
}

HRESULT AsyncReaderBase::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer)
{
    if (llPosition < 0 || lLength < 0)
        return E_INVALIDARG;
    // Tested before the pointer, so an empty read succeeds even with a null buffer.
    if (lLength == 0)
        return S_OK;
    if (pBuffer == nullptr)
        return E_POINTER;
    LONG cbRead = 0;
    return ReadChecked(llPosition, lLength, pBuffer, &cbRead);
}

HRESULT AsyncReaderBase::ReadChecked(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead)
{
    *pcbRead = 0;
    if (lLength == 0)
        return S_OK;
    LONG cbRead = 0;
    const HRESULT hr = ReadAt(llPosition, lLength, pBuffer, &cbRead);
    if (FAILED(hr))
        return hr;
    if (cbRead < 0 || cbRead > lLength)
        return E_UNEXPECTED; // a source that claims more than it was asked for is broken; trust none of it
    // SyncRead's caller never learns the count, so the tail is zeroed instead of left stale: 700
    // bytes of 1024 leave 324 zeros and S_FALSE.
    if (cbRead < lLength)
        std::memset(pBuffer + cbRead, 0, static_cast<size_t>(lLength - cbRead));
    *pcbRead = cbRead;
    // Another success code from ReadAt passes through, even for a full read.
    if (hr != S_OK)
        return hr;
    return cbRead < lLength ? S_FALSE : S_OK;
}

HRESULT AsyncReaderBase::BeginFlush()
{
    // A flag, not a count: one EndFlush ends any number of BeginFlush calls.
    m_bFlushing.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT AsyncReaderBase::EndFlush()
{
    m_bFlushing.store(false, std::memory_order_release);
    return S_OK;
}
} // namespace kolbrin
