// The mapping of an application's own outputs onto the input's PIDs and stream ids, as the output pins' MPEG-2 PID
// and stream-id maps call it.
#pragma once

#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class IDemuxerPinOutput;

class IStreamMapInterface
{
public:
    // The stream of the stream_id (code: what is delivered; the sub-stream filter value counts when a data offset
    // is given) onto the output; the handle out names what was built. dwMediaKind is not used.
    virtual HRESULT MapStreamId(IDemuxerPinOutput* pOutput, UINT32 dwStreamId, UINT32 dwCode, UINT32 dwSubStream,
                                UINT32 dwDataOffset, UINT32 dwMediaKind, UINT64* pHandle) = 0;
    virtual HRESULT UnmapStreamId(IDemuxerPinOutput* pOutput, UINT64 qwHandle) = 0;
    // The PID's content onto the output; dwStreamCode is the output's stream code (25: splice information);
    // dwMediaKind is not used.
    virtual HRESULT MapPID(IDemuxerPinOutput* pOutput, UINT32 dwPID, UINT32 dwContent, UINT32 dwMediaKind,
                           UINT32 dwStreamCode, UINT64* pHandle, UINT32 dwPayloadOffset) = 0;
    virtual HRESULT UnmapPID(IDemuxerPinOutput* pOutput, UINT64 qwHandle, WORD wPID) = 0;

protected:
    ~IStreamMapInterface() = default;
};
} // namespace DMX
