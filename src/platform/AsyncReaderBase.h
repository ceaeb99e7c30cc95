// The rules of IAsyncReader, once, over a source that only reads bytes at a position and tells its length.
//
// A source derives, gives the positioned read (ReadAt) and Length, and its own IUnknown. The base then answers:
// - SyncRead: a negative position or length E_INVALIDARG; length 0 S_OK; a null buffer E_POINTER; else what
//   ReadAt read, the rest of the buffer zeroed: S_OK when all was read, S_FALSE when fewer bytes were there.
// - SyncReadAligned: the stretch from the sample's times (byte positions x UNITS) into its buffer. Times not set:
//   the sample's answer; a negative start, a stop before the start or a stretch longer than the buffer
//   E_INVALIDARG (nothing is ever written past a sample); a position, length or buffer address that is not a
//   multiple of the reader's alignment VFW_E_BADALIGN. The actual length is what was read; S_FALSE when short.
// - RequestAllocator: the preferred allocator is given the request, its alignment raised to the reader's; its
//   answer stands (a refusal is never replaced by an allocator of the reader's: a caller may need its own
//   buffers). No preferred allocator E_POINTER.
// - Request E_NOTIMPL: nothing is queued, so WaitForNext answers VFW_E_TIMEOUT with a null sample at once,
//   whatever the time-out (a caller draining its requests is done at once).
// - BeginFlush and EndFlush set and clear the flushing flag, which a source whose reads wait for data (a growing
//   one) watches to give up its waits.
#pragma once

#include <atomic>

#include "platform/AsyncReader.h"

namespace kolbrin
{
class AsyncReaderBase : public IAsyncReader
{
public:
    HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                             IMemAllocator** ppActual) override;
    HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
    HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
    HRESULT SyncReadAligned(IMediaSample* pSample) override;
    HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The alignment aligned reads need of position, length and buffer; a power of two, 1 unless set.
    LONG GetAlignment() const { return m_lAlignment; }

protected:
    AsyncReaderBase() = default;
    ~AsyncReaderBase() = default;

    // Reads up to lLength bytes at llPosition (both at least 0, the buffer valid) and sets *pcbRead to how many.
    // Fewer than asked means the source ends there (for now). A failure is answered unchanged; so is a success
    // other than S_OK.
    virtual HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead) = 0;

    // False, and nothing changed, for an alignment that is not a power of two.
    bool SetAlignment(LONG lAlignment);
    bool IsFlushing() const { return m_bFlushing.load(std::memory_order_acquire); }

private:
    // SyncRead's rules over an already checked request.
    HRESULT ReadChecked(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead);

    LONG m_lAlignment = 1;
    std::atomic<bool> m_bFlushing{false};
};
} // namespace kolbrin
