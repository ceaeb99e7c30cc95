// The output of the fuzz targets that deliver samples: every sample must lie inside the chunk being delivered or,
// with the copy flag, be the stored header; each byte is touched, so that a sample beyond its buffer is caught.
#pragma once

#include <cstring>
#include <vector>

#include "core/IDemuxerPinOutput.h"

namespace fuzz
{
class CheckingOutput : public DMX::IDemuxerPinOutput
{
public:
    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (pInfo->m_bCopy != 0)
        {
            if (dwLength != m_Header.size() || std::memcmp(pData, m_Header.data(), dwLength) != 0)
                __builtin_trap();
        }
        else if (dwLength == 0 || pData < m_pChunk || pData + dwLength > m_pChunk + m_dwChunk)
            __builtin_trap();
        volatile BYTE sum = 0;
        for (UINT32 i = 0; i < dwLength; ++i)
            sum = static_cast<BYTE>(sum + pData[i]);
        return m_hrAnswer;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    bool IsPESOutput() override { return false; }
    bool IsConnected() override { return m_bConnected; }
    HRESULT QuerySink() override { return 0; }

    const BYTE* m_pChunk = nullptr;
    UINT32 m_dwChunk = 0;
    std::vector<BYTE> m_Header;
    HRESULT m_hrAnswer = S_OK;
    bool m_bConnected = true;
};
} // namespace fuzz
