// What the core's PES carriers share over the library carrier they derive: the sink of their stream, and the
// packet whose first byte is still to be delivered. A packet's time stamps and unit-start flag go with its first
// delivered byte, wherever that byte comes: with the packet start, or with a continuation when the start brought
// no payload byte (a sub-stream header, or the packet header itself, reaching past the end of the chunk).
#pragma once

#include "core/DataDispatcherCallback.h"
#include "core/IDataDispatcherCallback.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/SkipInfo.h"
#include "streamlib/StreamKey.h"

namespace DMX::STREAMS
{
template <class Carrier> class DCarrierSink : public Carrier
{
public:
    DCarrierSink(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink)
        : Carrier(key, descriptor), m_pSink(sink), m_pDispatcherSink(dynamic_cast<DataDispatcherCallback*>(sink))
    {
    }
    // For the carriers that deliver the whole payload: the payload offset their creator states is not kept.
    DCarrierSink(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink,
                 UINT32)
        : DCarrierSink(key, descriptor, sink)
    {
    }

    // A chunk that continues the packet, delivered as the library carrier cut it.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override
    {
        if (!Carrier::OnPayload(position, data, size, info, discontinuity))
            return false;
        const SPL::BaseEvent& payload = this->GetPayloadEvent();
        Deliver(payload.m_llPosition, payload.m_pData, payload.m_dwLength, payload.m_bDiscontinuity);
        return true;
    }
    // The packet in progress is forgotten, with the stamps it had not delivered yet.
    void Reset() override
    {
        Carrier::Reset();
        m_rtPTS = TIME_NOT_SET;
        m_llRawPTS = TIME_NOT_SET;
        m_bUnitStart = 0;
        m_bFirstPending = 0;
    }

    IDataDispatcherCallback* GetSink() const { return m_pSink; }

protected:
    // A packet begins: its stamps wait for its first byte. A packet without a PTS leaves in place the PTS of a
    // packet before it that delivered nothing.
    void BeginPacket(REFERENCE_TIME rtPTS, LONGLONG llRawPTS, BYTE bUnitStart)
    {
        if (rtPTS != TIME_NOT_SET)
        {
            m_rtPTS = rtPTS;
            m_llRawPTS = llRawPTS;
        }
        m_bUnitStart = bUnitStart;
        m_bFirstPending = 1;
    }
    // Whether the next bytes delivered are the first of their packet.
    bool IsFirstPending() const { return m_bFirstPending != 0; }
    bool HasPendingPTS() const { return m_rtPTS != TIME_NOT_SET; }
    // The bytes to the sink; the first of a packet carry its stamps, and with its PTS the calculated time.
    void Deliver(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity,
                 REFERENCE_TIME rtCalculated = TIME_NOT_SET)
    {
        if (size == 0)
            return;
        const REFERENCE_TIME pts = m_rtPTS;
        const BYTE unitStart = m_bFirstPending != 0 ? m_bUnitStart : 0;
        const REFERENCE_TIME calculated = pts != TIME_NOT_SET ? rtCalculated : TIME_NOT_SET;
        // The raw PTS is set and cleared with the PTS.
        if (m_pDispatcherSink != nullptr && pts == TIME_NOT_SET)
            m_pDispatcherSink->OnUntimedData(this->GetKey(), position, data, size, unitStart, discontinuity);
        else if (m_pDispatcherSink != nullptr)
            m_pDispatcherSink->OnData(this->GetKey(), position, data, size, unitStart, pts, calculated, discontinuity,
                                      m_llRawPTS);
        else if (m_pSink != nullptr)
            m_pSink->OnData(this->GetKey(), position, data, size, unitStart, pts, calculated, discontinuity,
                            m_llRawPTS);
        m_rtPTS = TIME_NOT_SET;
        m_llRawPTS = TIME_NOT_SET;
        m_bUnitStart = 0;
        m_bFirstPending = 0;
    }

    // Not owned: the dispatcher's.
    IDataDispatcherCallback* m_pSink;
    // The same sink where it is the dispatcher's own kind, called without a virtual call; else null.
    DataDispatcherCallback* m_pDispatcherSink;
    // Of the packet whose first byte is still to come; TIME_NOT_SET: none.
    REFERENCE_TIME m_rtPTS = TIME_NOT_SET;
    // Its 90 kHz PTS, TIME_NOT_SET when it has none.
    LONGLONG m_llRawPTS = TIME_NOT_SET;
    BYTE m_bUnitStart = 0;
    BYTE m_bFirstPending = 0;
};
} // namespace DMX::STREAMS
