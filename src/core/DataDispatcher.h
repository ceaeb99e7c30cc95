// The junction between the parser tree and the outputs. Every container and bare stream object creates its
// streams here: the filter is asked for an output, and only when it gives one are the stream's registry record,
// its sink and its time supervision made. Every unit a stream object produces then arrives at its sink and
// leaves here as samples: dropped while the output is not connected, cut at the last seek's first byte, timed
// through the supervision, ended at the requested stop, and handed to the stream's first-sample deliverer or
// straight to the output. No data is copied: every piece points into the bytes the producer gave.
//
// It owns the data parser, the parser tree over the input, and runs the initial parse through it while no sample
// may leave.
#pragma once

#include <memory>
#include <vector>

#include "core/DataParser.h"
#include "core/DemuxerSettings.h"
#include "core/IDataDispatcher.h"
#include "core/IInputStreamReader.h"
#include "core/InputReaderView.h"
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

class DataDispatcher final : public IDataDispatcher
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
    // Only a sink of CreateCallback's, which has no supervisor yet.
    void DeleteCallback(IDataDispatcherCallback* pSink) override;
    void QuerySinks() override;
    void UpdateProgramNumbers(const SPL_TS::TSTablePMT& pmt) override;
    // S_OK when delivered (or dropped while initialising or unconnected); S_FALSE for no data, data before the
    // seek's first byte and data past the stop; a delivery's failure.
    HRESULT OnData(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData,
                   UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated,
                   BYTE bDiscontinuity, LONGLONG llRawPTS) override;
    void EndOfStream() override;
    // OnData of a unit without a PTS or raw PTS; for a sink of this dispatcher, not null.
    inline HRESULT DeliverUntimed(DataDispatcherCallback* pSink, const SPL::StreamKey& key, LONGLONG llPosition,
                                  const BYTE* pData, UINT32 dwLength, BYTE bUnitStart, BYTE bDiscontinuity);

    // The initial parse over the source, read through a view of its own, with the initialising flag set (the
    // streams are created, none of their data leaves); the data parser's answer.
    HRESULT Init(IInputStreamReader* pReader, UINT32 dwInitDataLength);
    // One input window to the data parser; *pdwLength becomes the bytes consumed. Always S_OK.
    HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength);
    // The last window (any length), then the parser tree's end of stream.
    HRESULT EndOfData(LONGLONG llPosition, const BYTE* pData, UINT32 dwLength);
    DataParser& GetDataParser() { return m_DataParser; }
    // The view of the source the initial parse read through, from which other users take views of their own;
    // null before Init.
    InputReaderView* GetReaderView() const { return m_pReaderView.get(); }

    // Every supervisor and sink deleted and the parser tree removed; the records are the registry's to remove.
    void Reset();
    // At pause from stopped and after each flush: every supervisor reset, streams stopped at their stop time
    // deliver again, and the parser forgets its partial state.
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
    // OnData's road for every unit: the cut at the seek's first byte, the timing, the stop, navigation's list.
    [[gnu::noinline]] HRESULT OnDataGeneral(DataDispatcherCallback* pSink, const SPL::StreamKey& key,
                                            LONGLONG llPosition, const BYTE* pData, UINT32 dwLength, BYTE bUnitStart,
                                            REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, BYTE bDiscontinuity,
                                            LONGLONG llRawPTS);
    // A unit's sample info before its delivery sets the position: the media time as the settings say.
    inline SampleInfo UnitInfo(LONGLONG llPosition, REFERENCE_TIME rtStreamTime, BYTE bDiscontinuity, BYTE bUnitStart,
                               LONGLONG llRawPTS) const;
    // The delivery loop over the unit after its cut and timing.
    HRESULT Deliver(DataDispatcherCallback* pSink, SRStream* pRecord, LONGLONG llPosition, const BYTE* pData,
                    UINT32 dwLength, SampleInfo& info);

    // Guards the sink list; taken after the data parser's lock, never before it.
    mutable SPL_SYS::CCritSec m_Lock;
    DataParser m_DataParser;
    std::unique_ptr<InputReaderView> m_pReaderView;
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
