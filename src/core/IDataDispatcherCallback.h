// The sink of one stream, as the stream objects of the parser tree deliver to it.
#pragma once

#include "core/SampleInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class IDataDispatcherCallback
{
public:
    // One unit or continuation chunk: its byte position and bytes, the producer's unit-start and discontinuity
    // flags, its PTS and the time the stream object calculated (100-ns units, TIME_NOT_SET: none) and the raw
    // 90 kHz PTS (TIME_NOT_SET: none).
    virtual HRESULT OnData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength,
                           BYTE bUnitStart, REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, BYTE bDiscontinuity,
                           LONGLONG llRawPTS) = 0;
    virtual ~IDataDispatcherCallback() = default;
    // One piece, to the stream's first-sample deliverer where it has one, else to its output.
    virtual HRESULT Deliver(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) = 0;
};
} // namespace DMX
