// The core's carrier of a program stream's elementary stream, and of the PES layer of a transport PID: every
// packet payload and continuation chunk goes to the stream's sink, the packet's PTS converted to 100-ns units.
// A private sub-stream header of the stated length (the payload offset) leads every packet's payload and is not
// delivered, also where the chunk end cuts it: the rest of it is taken from the continuations. Two hooks let the
// carrier-bound elementary-stream streams built over it parse what it delivers.
#pragma once

#include "containers/ps/PSPESStream.h"
#include "core/streams/DCarrierSink.h"

namespace DMX::STREAMS
{
class DPSPESStream : public DCarrierSink<SPL_PS::PSPESStream>
{
public:
    // payloadOffset: the sub-stream header bytes at the start of every packet payload (0, 1, 4, 6 or 7).
    DPSPESStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink,
                 UINT32 payloadOffset)
        : DCarrierSink(key, descriptor, sink), m_dwPayloadOffset(payloadOffset)
    {
    }

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override;
    // The packet in progress, its stamps and the calculated time are forgotten.
    void Reset() override;

    // The bytes just delivered or about to be, for a parser over the payload; first: the first bytes of a
    // packet's payload.
    virtual void ProcessPayload(LONGLONG, const BYTE*, UINT32, BYTE) {}
    // A packet with a PTS has arrived: called before its first bytes go to ProcessPayload.
    virtual void OnTimeStamp() {}

    UINT32 GetPayloadOffset() const { return m_dwPayloadOffset; }
    REFERENCE_TIME GetCalculatedTime() const { return m_rtCalculated; }

protected:
    // The payload hook as a parse.
    auto PayloadHook()
    {
        return [this](LONGLONG position, const BYTE* data, UINT32 size, BYTE first)
        { ProcessPayload(position, data, size, first); };
    }
    // OnPayload, with parse in place of the payload hook.
    template <class Parse>
    bool TakePayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity,
                     Parse&& parse)
    {
        if (!PSPESStream::OnPayload(position, data, size, info, discontinuity))
            return false;
        DeliverPayload(parse);
        return true;
    }
    // The payload event's bytes behind what is left of the sub-stream header, to the time-stamp hook, to parse
    // (the payload hook, unless a stream built over this one calls its own parse directly) and to the sink.
    template <class Parse> void DeliverPayload(Parse&& parse)
    {
        const SPL::BaseEvent& payload = GetPayloadEvent();
        const UINT32 skipped = m_dwOffsetLeft < payload.m_dwLength ? m_dwOffsetLeft : payload.m_dwLength;
        m_dwOffsetLeft -= skipped;
        const UINT32 n = payload.m_dwLength - skipped;
        if (n == 0)
            return;
        const LONGLONG position = payload.m_llPosition + skipped;
        const BYTE* data = payload.m_pData + skipped;
        const bool first = IsFirstPending();
        if (first && HasPendingPTS())
            OnTimeStamp();
        parse(position, data, n, first ? BYTE{1} : BYTE{0});
        Deliver(position, data, n, payload.m_bDiscontinuity, m_rtCalculated);
    }
    void DeliverPayload() { DeliverPayload(PayloadHook()); }

    UINT32 m_dwPayloadOffset;
    // Of the sub-stream header of the current packet: the bytes still to be dropped.
    UINT32 m_dwOffsetLeft = 0;
    // Given with every delivered PTS; only the carrier-bound streams built over this one change it.
    REFERENCE_TIME m_rtCalculated = 0;
};
} // namespace DMX::STREAMS
