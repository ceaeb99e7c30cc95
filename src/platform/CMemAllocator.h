// CMemAllocator: an allocator whose buffers lie in one block of VirtualAlloc memory, made at Commit and given back
// when the decommit completes. Each buffer's start (the pointer its sample gives) is a multiple of the alignment,
// with the prefix bytes in front of it; buffers follow each other at a stride of prefix + size.
#pragma once

#include "platform/CBaseAllocator.h"

class CMemAllocator : public CBaseAllocator
{
public:
    CMemAllocator(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr);
    ~CMemAllocator() override;

    // A new allocator with one reference for the caller; E_OUTOFMEMORY without memory for it.
    static HRESULT Create(const wchar_t* pName, IMemAllocator** ppAllocator);

    // VFW_E_BADALIGN for an alignment of 0 or one of which the allocation granularity (GetSystemInfo) is not a
    // multiple; E_INVALIDARG for a negative count, size or prefix, or a buffer too large. The size taken is the
    // request rounded so that prefix + size is a multiple of the alignment. Otherwise as the base.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

    // Deletes the free samples and releases the block. Not virtual: the destructor runs it too.
    void ReallyFree();

    BYTE* m_pBuffer = nullptr;
};
