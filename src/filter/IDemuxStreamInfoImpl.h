// IDemuxStreamInfo over a stream key and a payload offset, as a part of the output pin, whose IUnknown it uses.
#pragma once

#include "filter/IDemuxStreamInfo.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class IDemuxStreamInfoImpl : public IDemuxStreamInfo
{
public:
    IDemuxStreamInfoImpl(const SPL::StreamKey& key, UINT32 dwPayloadOffset) : m_Key(key), m_dwPayloadOffset(dwPayloadOffset)
    {
    }
    virtual ~IDemuxStreamInfoImpl() = default;

    HRESULT GetProgramNumber(DWORD* pdwValue) override;
    HRESULT GetStreamId(DWORD* pdwValue) override;
    HRESULT GetSubStreamId(DWORD* pdwValue) override;
    HRESULT GetPID(DWORD* pdwValue) override;
    HRESULT GetPayloadOffset(DWORD* pdwValue) override;

protected:
    SPL::StreamKey m_Key;
    UINT32 m_dwPayloadOffset;
};
} // namespace DMX
