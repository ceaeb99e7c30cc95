// The sink of one stream: what its stream object delivers to, and what time supervision asks of the stream.
#pragma once

#include "core/DataDelivererBase.h"
#include "core/IDataDispatcherCallback.h"
#include "core/IDemuxerPinOutput.h"
#include "core/IStreamInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class DataDispatcher;
class SRStream;

// Final, so that the stream objects that know their sink is one (and the dispatcher) call it directly.
class DataDispatcherCallback final : public IDataDispatcherCallback, public IStreamInfo
{
public:
    // pRecord: null for a sink of a mapped output. bTimeSynchronized: the stream keeps a time line of its own.
    DataDispatcherCallback(SRStream* pRecord, IDemuxerPinOutput* pOutput, DataDispatcher* pOwner,
                           const SPL::StreamKey& key, UINT32 dwMediaKind, UINT32 dwPayloadOffset,
                           bool bTimeSynchronized);
    DataDispatcherCallback(const DataDispatcherCallback&) = delete;
    DataDispatcherCallback& operator=(const DataDispatcherCallback&) = delete;

    // IDataDispatcherCallback: a pending discontinuity goes with this unit, then the dispatcher's road (defined
    // beside it, so that the road of most units is one call).
    HRESULT OnData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength, BYTE bUnitStart,
                   REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS) override;
    // OnData of a unit without a PTS or raw PTS (and so without a calculated time either).
    HRESULT OnUntimedData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData, UINT32 dwLength,
                          BYTE bUnitStart, BYTE bDiscontinuity);
    HRESULT Deliver(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) override
    {
        // A started deliverer would only pass the sample on.
        if (m_pDeliverer != nullptr && !m_pDeliverer->PassesThrough())
            return m_pDeliverer->Deliver(m_pOutput, pData, dwLength, pInfo);
        return m_pOutput->DeliverSample(pData, dwLength, pInfo);
    }

    // IStreamInfo
    UINT32 GetPayloadOffset() override { return m_dwPayloadOffset; }
    const SPL::StreamKey* GetStreamKey() override { return &m_Key; }
    void SetStreamKey(const SPL::StreamKey& key) override { m_Key = key; }
    UINT32 GetMediaKind() override { return m_dwMediaKind; }
    bool IsTimeSynchronized() override { return m_bTimeSynchronized != 0; }
    void SetDiscontinuity() override { m_bPendingDiscontinuity = 1; }

    SRStream* GetRecord() const { return m_pRecord; }
    IDemuxerPinOutput* GetOutput() const { return m_pOutput; }
    DataDispatcher* GetOwner() const { return m_pOwner; }
    const SPL::StreamKey& GetKey() const { return m_Key; }
    // Takes a pending discontinuity: true when one was set.
    bool TakeDiscontinuity()
    {
        if (m_bPendingDiscontinuity == 0)
            return false;
        m_bPendingDiscontinuity = 0;
        return true;
    }
    // The stream passed its requested stop: nothing more leaves until the time is reset or rebased.
    bool IsStopped() const { return m_bStopped != 0; }
    void SetStopped(bool bStopped) { m_bStopped = bStopped ? 1 : 0; }

private:
    // Not owned.
    SRStream* m_pRecord;
    // The record's first-sample deliverer, which lives as long as the record; null: none.
    DataDelivererBase* m_pDeliverer;
    IDemuxerPinOutput* m_pOutput;
    DataDispatcher* m_pOwner;
    SPL::StreamKey m_Key;
    UINT32 m_dwMediaKind;
    UINT32 m_dwPayloadOffset;
    // Set when the supervision restarts the stream's time line: the unit in delivery, or else the next one,
    // carries the discontinuity flag.
    BYTE m_bPendingDiscontinuity = 0;
    // Read once, when the supervision makes the stream's supervisor.
    BYTE m_bTimeSynchronized;
    BYTE m_bStopped = 0;
};
} // namespace DMX
