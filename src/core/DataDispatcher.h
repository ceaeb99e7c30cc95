// The junction between the parser tree and the outputs. Every container and bare stream object creates its
// streams here: the filter is asked for an output, and only when it gives one are the stream's registry record,
// its sink and its time supervision made. Every unit a stream object produces then arrives at its sink and
// leaves here as samples: dropped while the output is not connected, cut at the last seek's first byte, timed
// through the supervision, ended at the requested stop, and handed to the stream's first-sample deliverer or
// straight to the output. No data is copied: every piece points into the bytes the producer gave.
//
// The data parser it will own, and the initial parse run through it, are not here yet: it is given the settings,
// the filter's callback and the registry directly, and nothing sets its initialising flag.
#pragma once

#include <vector>

#include "core/DemuxerSettings.h"
#include "core/IDataDispatcher.h"
#include "core/SampleInfo.h"
#include "core/TimeSupervisorCommon.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/sys/CCritSec.h"

namespace DMX
{
class DataDispatcherCallback;
class IDemuxerPullCallback;
class SRRoot;
class SRStream;

class DataDispatcher : public IDataDispatcher
{
public:
    // None owned; the settings are read live.
    DataDispatcher(const DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, SRRoot* pRoot,
                   BYTE bStreamParser);
    ~DataDispatcher() override;
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;

    // Null for a subpicture stream while "Subpicture support" is off, and when the filter gives no output.
    IDataDispatcherCallback* CreateStream(const wchar_t* pszName, const SPL::StreamKey& key,
                                          const SPL::BaseStreamDescriptor* pDescriptor,
                                          const StreamCreateInfo& info) override;
    // Without record, media kind 0, payload offset 0, time-synchronised; its supervisor comes with its first
    // timed unit.
    IDataDispatcherCallback* CreateCallback(const SPL::StreamKey& key, IDemuxerPinOutput* pOutput) override;
    void QuerySinks() override;
    void UpdateProgramNumbers(const SPL_TS::TSTablePMT& pmt) override;
    // S_OK when delivered (or dropped while initialising or unconnected); S_FALSE for no data, data before the
    // seek's first byte and data past the stop; a delivery's failure.
    HRESULT OnData(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData,
                   UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated,
                   BYTE bDiscontinuity, LONGLONG llRawPTS) override;
    void EndOfStream() override;

    // Every supervisor and sink deleted; the records are the registry's to remove.
    void Reset();
    // At pause from stopped and after each flush: every supervisor reset, and streams stopped at their stop
    // time deliver again.
    void ResetTime();
    // For each new segment after a seek: as ResetTime, then each registered stream's supervisor takes the base
    // of its seek data and its deliverer starts again.
    void RebaseTime();

    TimeSupervisorCommon& GetTimeSupervisor() { return m_TimeSupervisor; }
    // A copy of the sink list, in creation order.
    std::vector<DataDispatcherCallback*> GetSinks() const;
    BYTE IsStreamParser() const { return m_bStreamParser; }

private:
    // The record of the descriptor's codec; a plain PES record for any other, and in place of one that cannot
    // be made; null when none can.
    SRStream* MakeRecord(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* pDescriptor);
    // The delivery loop over the unit after its cut and timing.
    HRESULT Deliver(DataDispatcherCallback* pSink, SRStream* pRecord, LONGLONG llPosition, const BYTE* pData,
                    UINT32 dwLength, SampleInfo& info);

    // Guards the sink list.
    mutable SPL_SYS::CCritSec m_Lock;
    // Owned, in creation order.
    std::vector<DataDispatcherCallback*> m_Sinks;
    BYTE m_bInitializing = 0;
    const DemuxerSettings* m_pSettings;
    IDemuxerPullCallback* m_pCallback;
    SRRoot* m_pRoot;
    BYTE m_bStreamParser;
    TimeSupervisorCommon m_TimeSupervisor;
};
} // namespace DMX
