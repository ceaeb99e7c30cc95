#include "platform/CMemAllocator.h"

#include <limits>
#include <new>

#include "platform/VirtualMemory.h"

namespace
{
LONGLONG RoundUp(LONGLONG value, LONGLONG alignment) { return (value + alignment - 1) / alignment * alignment; }
} // namespace

CMemAllocator::CMemAllocator(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr)
    : CBaseAllocator(pName, pUnk, phr, TRUE, TRUE)
{
}

CMemAllocator::~CMemAllocator() { ReallyFree(); }

HRESULT CMemAllocator::Create(const wchar_t* pName, IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    HRESULT hr = S_OK;
    auto* pAllocator = new (std::nothrow) CMemAllocator(pName, nullptr, &hr);
    if (pAllocator == nullptr)
        return E_OUTOFMEMORY;
    pAllocator->AddRef();
    if (FAILED(hr))
    {
        pAllocator->Release();
        return hr;
    }
    *ppAllocator = pAllocator;
    return S_OK;
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    if (pRequest == nullptr || pActual == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request = *pRequest;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The block starts on a granularity boundary, so every alignment that divides the granularity can be met.
    if (request.cbAlign <= 0 || info.dwAllocationGranularity % static_cast<DWORD>(request.cbAlign) != 0)
    {
        *pActual = ALLOCATOR_PROPERTIES{};
        return VFW_E_BADALIGN;
    }
    if (request.cBuffers < 0 || request.cbBuffer < 0 || request.cbPrefix < 0)
    {
        *pActual = ALLOCATOR_PROPERTIES{};
        return E_INVALIDARG;
    }
    const LONGLONG stride = RoundUp(LONGLONG{request.cbBuffer} + request.cbPrefix, request.cbAlign);
    if (stride > std::numeric_limits<LONG>::max())
    {
        *pActual = ALLOCATOR_PROPERTIES{};
        return E_INVALIDARG;
    }
    request.cbBuffer = static_cast<LONG>(stride - request.cbPrefix);
    return CBaseAllocator::SetProperties(&request, pActual);
}

HRESULT CMemAllocator::Alloc()
{
    CAutoLock lock(&m_Lock);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (m_pBuffer != nullptr && !m_bChanged)
        return S_FALSE;
    ReallyFree();

    const LONGLONG stride = LONGLONG{m_lSize} + m_lPrefix;
    // The first buffer starts on an alignment boundary after its prefix; the block itself is aligned further.
    const LONGLONG offset = RoundUp(m_lPrefix, m_lAlignment) - m_lPrefix;
    const LONGLONG total = offset + stride * m_lCount;
    if (static_cast<ULONGLONG>(total) > std::numeric_limits<SIZE_T>::max())
        return E_OUTOFMEMORY;
    m_pBuffer = static_cast<BYTE*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(total), MEM_COMMIT, PAGE_READWRITE));
    if (m_pBuffer == nullptr)
        return E_OUTOFMEMORY;
    BYTE* pNext = m_pBuffer + offset + m_lPrefix;
    for (LONG i = 0; i < m_lCount; ++i, pNext += stride)
    {
        auto* pSample = new (std::nothrow) CMediaSample(L"Default memory media sample", this, &hr, pNext, m_lSize);
        if (pSample == nullptr || FAILED(hr))
        {
            delete pSample;
            ReallyFree();
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        m_lFree.Add(pSample);
        ++m_lAllocated;
    }
    m_bChanged = FALSE;
    return S_OK;
}

void CMemAllocator::Free() { ReallyFree(); }

void CMemAllocator::ReallyFree()
{
    while (CMediaSample* pSample = m_lFree.RemoveHead())
    {
        delete pSample;
        --m_lAllocated;
    }
    if (m_pBuffer != nullptr)
    {
        VirtualFree(m_pBuffer, 0, MEM_RELEASE);
        m_pBuffer = nullptr;
    }
}
