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
    // The payload event's bytes behind what is left of the sub-stream header, to the hooks and the sink.
    void DeliverPayload();

    UINT32 m_dwPayloadOffset;
    // Of the sub-stream header of the current packet: the bytes still to be dropped.
    UINT32 m_dwOffsetLeft = 0;
    // Given with every delivered PTS; only the carrier-bound streams built over this one change it.
    REFERENCE_TIME m_rtCalculated = 0;
};
} // namespace DMX::STREAMS
