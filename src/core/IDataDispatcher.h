// The stream factory that every container and bare stream object holds: where streams are created, and where
// the sinks hand their units.
#pragma once

#include "core/StreamCreateInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace SPL
{
class BaseStreamDescriptor;
}
namespace SPL_TS
{
class TSTablePMT;
class TSTableSDT;
} // namespace SPL_TS

namespace DMX
{
class DataDispatcherCallback;
class IDataDispatcherCallback;
class IDemuxerPinOutput;

class IDataDispatcher
{
public:
    // The sink of a new stream, or null: no stream is wanted, and the caller makes no stream object.
    virtual IDataDispatcherCallback* CreateStream(const wchar_t* pszName, const SPL::StreamKey& key,
                                                  const SPL::BaseStreamDescriptor* pDescriptor,
                                                  const StreamCreateInfo& info) = 0;
    // A sink for an output the application made and mapped a PID or stream id onto; null when out of memory.
    virtual IDataDispatcherCallback* CreateCallback(const SPL::StreamKey& key, IDemuxerPinOutput* pOutput) = 0;
    // Takes back a sink that CreateCallback made and nothing delivered to (a mapping that failed after it).
    virtual void DeleteCallback(IDataDispatcherCallback*) {}
    // At a transport splicing point.
    virtual void QuerySinks() = 0;
    // Each elementary PID of the PMT: the first sink of that PID takes the PMT's program number.
    virtual void UpdateProgramNumbers(const SPL_TS::TSTablePMT& pmt) = 0;
    // Nothing is done with the services of a transport stream.
    virtual void UpdateServices(const SPL_TS::TSTableSDT*, UINT32, UINT32) {}
    virtual UINT32 Reserved() { return 0; }
    virtual ~IDataDispatcher() = default;
    virtual HRESULT OnData(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition,
                           const BYTE* pData, UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS,
                           REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS) = 0;
    // End of stream on every sink's output.
    virtual void EndOfStream() = 0;
};
} // namespace DMX
