// Which stream of the source an output pin carries, as applications read it.
#pragma once

#include "platform/ComBase.h"

// {D84F3C62-DBEB-4085-9D14-DB36AFD5E3C6}
inline constexpr IID IID_IDemuxStreamInfo = {
    0xD84F3C62, 0xDBEB, 0x4085, {0x9D, 0x14, 0xDB, 0x36, 0xAF, 0xD5, 0xE3, 0xC6}};

// Every operation: E_POINTER for a null out-pointer, else the value and S_OK.
struct IDemuxStreamInfo : public IUnknown
{
    // 0x7FFFFFFF for a stream that belongs to no program.
    virtual HRESULT GetProgramNumber(DWORD* pdwValue) = 0;
    virtual HRESULT GetStreamId(DWORD* pdwValue) = 0;
    virtual HRESULT GetSubStreamId(DWORD* pdwValue) = 0;
    virtual HRESULT GetPID(DWORD* pdwValue) = 0;
    // Bytes of each PES payload ahead of the stream's data (the sub-stream header of a private stream).
    virtual HRESULT GetPayloadOffset(DWORD* pdwValue) = 0;

protected:
    ~IDemuxStreamInfo() = default;
};
