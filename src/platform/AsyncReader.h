// IAsyncReader: the byte source that an upstream pin offers, read at absolute positions, either into samples of an
// allocator agreed with the reader (aligned reads) or into any buffer.
#pragma once

#include "platform/ComBase.h"
#include "platform/MediaInterfaces.h"

// {56A868AA-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IAsyncReader = {0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Aligned reads take their position and length from the sample's times: start and stop are byte positions
// x UNITS.
struct IAsyncReader : public IUnknown
{
    // Agrees the allocator of the aligned reads: the preferred one (given the request with the reader's
    // alignment) with a reference for the caller in *ppActual.
    virtual HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                     IMemAllocator** ppActual) = 0;
    // Queues a read into the sample, collected later with WaitForNext together with dwUser.
    virtual HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) = 0;
    // The next completed request; VFW_E_TIMEOUT with a null sample when none completes within the time-out.
    virtual HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) = 0;
    // Reads the sample's stretch into its buffer now: S_OK when all of it was there; S_FALSE when fewer bytes
    // were, the sample's actual length then telling how many.
    virtual HRESULT SyncReadAligned(IMediaSample* pSample) = 0;
    // Reads length bytes at the position into the buffer: S_OK when all of them were read; S_FALSE when fewer
    // were there (the caller cannot tell how many); a failure code otherwise.
    virtual HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
    // The total length and the length available now, in bytes. A source that is still growing answers
    // VFW_S_ESTIMATED, or a total above the available length; S_OK with both equal means the length is final.
    virtual HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;
    // From BeginFlush to EndFlush reads waiting for data give up, so that a pull thread blocked in a read returns.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;

protected:
    ~IAsyncReader() = default;
};
