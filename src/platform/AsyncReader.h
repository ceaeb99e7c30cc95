// IAsyncReader: the byte source that an upstream pin offers, read at absolute positions.
#pragma once

#include "platform/ComBase.h"

// {56A868AA-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IAsyncReader = {0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct IAsyncReader : public IUnknown
{
    // Reads length bytes at the position into the buffer: S_OK when all of them were read; S_FALSE when fewer
    // were there (the caller cannot tell how many); a failure code otherwise.
    virtual HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
    // The total length and the length available now, in bytes. A source that is still growing answers
    // VFW_S_ESTIMATED, or a total above the available length; S_OK with both equal means the length is final.
    virtual HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;

protected:
    ~IAsyncReader() = default;
};
