// CSequentialAllocator: the input pin's allocator, whose buffers lie back to back in one region and are handed out
// strictly in address order, so that the unconsumed end of one buffer and the next buffer form one contiguous run
// of bytes: the receive window the filter hands to the core.
//
// Buffer i occupies region + i * size ... region + (i + 1) * size; the region holds one buffer more than is ever
// handed out. GetBuffer hands out only the buffer after the last one, waiting until it is free (it never takes
// another free buffer instead). The window holds a reference on every buffer it spans; Advance drops the buffers it
// has passed. When the window ends at the region's end, MoveTail copies its tail to just before the buffer that
// GetBuffer hands out next, taking the buffers the tail then covers; Advance does so, and GetBuffer too before it
// hands out the region's first buffer behind a window that was left there without an Advance. The window's
// references keep a decommit pending until Reset (or Advance) releases them.
//
// A window that cannot go on is dropped, with an error line giving the bytes lost, rather than waited for: a tail at
// the region's end that is too long to fit before the buffers it occupies (over about half the region; a core that
// never consumes gets there) would need a buffer that the window itself holds, and only the pull thread, the one
// that would wait, could free it.
//
// Locking: SetProperties, Alloc, GetBuffer, ReleaseBuffer, Decommit and GetFreeCount take the allocator's lock. The
// window operations (IndexOf ... Reset) hold it only to look at the commit state and the region, never while they
// release buffers: they run on the pull thread under the filter's streaming lock, or while the pull thread is
// paused or absent; GetBuffer, also on the pull thread, reads the window.
//
// Prefixes are not supported: the window needs the buffers back to back, so a requested prefix is answered as 0.
#pragma once

#include <memory>

#include "platform/CMemAllocator.h"

namespace DMX
{
class CSequentialAllocator : public CMemAllocator
{
public:
    CSequentialAllocator(IUnknown* pUnk, HRESULT* phr);
    ~CSequentialAllocator() override;

    // The index of the buffer that holds the address, bounded to 0 ... count (count: the region's end); an address
    // outside is logged and answered as the nearer bound.
    virtual LONG IndexOf(const BYTE* pAddress) const;
    // The sample of the buffer that holds the address; null outside buffers 0 ... count - 1 or without region.
    virtual CMediaSample* FindSample(const BYTE* pAddress) const;
    // Adds a filled buffer (its actual data length) to the window's end, which then references it. An empty
    // buffer, or a sample that is not one of this allocator's buffers, is not added. A buffer that does not
    // follow the window (the window was not reset after a buffer was left out) starts the window afresh.
    virtual void AddBuffer(IMediaSample* pSample);
    // Consumes n bytes at the window's start (a count above the window's length is logged and taken as all of
    // it) and releases the buffers passed; an emptied window gives up its partly consumed buffer too. A window
    // that ends at the region's end then has its tail moved (MoveTail's answer).
    virtual HRESULT Advance(LONG n);
    // The window's start; its length in *pcbValid.
    virtual BYTE* GetValid(DWORD* pcbValid) const;
    // Moves the tail of a window that ends at the region's end to the region's start (see above).
    virtual HRESULT MoveTail();
    // Empties the window, while committed or while a decommit is pending.
    virtual void Reset();

    // VFW_E_BADALIGN for an alignment of 0 or one that does not divide the allocation granularity (logged);
    // E_INVALIDARG for a negative count or size, or a buffer too large; VFW_E_ALREADY_COMMITTED;
    // VFW_E_BUFFERS_OUTSTANDING. The size taken is the request rounded up to the alignment, the prefix 0.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                      DWORD dwFlags) override;
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;
    HRESULT GetFreeCount(LONG* plBuffersFree) override;

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    // Deletes the free samples and the tables and releases the region. Not virtual: the destructor runs it too.
    void ReleaseRegion();
    BYTE* RegionEnd() const { return m_pRegion + static_cast<size_t>(m_lCount) * static_cast<size_t>(m_lSize); }
    // The buffer index of an address, unbounded.
    LONGLONG RawIndexOf(const BYTE* pAddress) const;
    // GetBuffer's loop: hands out the buffer at m_pNextBuffer, waiting for it.
    HRESULT TakeNextBuffer(IMediaSample** ppBuffer);
    // Releases the window's references on buffers first ... last.
    void ReleaseWindowBuffers(LONG first, LONG last);
    // Ends a window that cannot go on: logs the bytes lost, releases its buffers and empties it at pRestart.
    void DropWindow(const wchar_t* pReason, BYTE* pRestart);

    // log2 of the buffer size when it is a power of two, else -1.
    int m_iSizeShift = -1;
    BYTE* m_pNextBuffer = nullptr;
    std::unique_ptr<CMediaSample*[]> m_ppSamples; // sample by buffer index
    DWORD m_cbValid = 0;
    BYTE* m_pValid = nullptr;
    BYTE* m_pRegion = nullptr;
    // The free buffers: the sample by buffer index, null while handed out; m_lFreeCount of them are set. A table
    // made once per commit, so that handing out and taking back allocate nothing.
    std::unique_ptr<CMediaSample*[]> m_ppFree;
    LONG m_lFreeCount = 0;
};
} // namespace DMX
