// What the PES carriers of program streams, MPEG-1 system streams and PVA files share: a stream that takes its
// container's packet events of one header kind and the bytes that continue a packet, and publishes each packet
// in state 0 and its payload in state 1 (one more state 1 per continuation chunk). FindNextStart finds where a
// packet without a size of its own ends; null for a container whose packets always have one.
#pragma once

#include "containers/ps/PESCarrierCursor.h"
#include "streamlib/BaseESStream.h"

namespace SPL_PS
{
template <class E, class Header, FindPacketStartFn FindNextStart>
class PESCarrier : public SPL::BaseESStream<E>
{
public:
    using PacketEvent = SPL::BaseEventParser<Header>;

    PESCarrier() = default;
    PESCarrier(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor)
        : SPL::BaseESStream<E>(key, descriptor)
    {
    }

    // Packet events go to OnPESPacket; any other event is dropped with the answer true.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        if (auto* packet = dynamic_cast<PacketEvent*>(event))
            return OnPESPacket(packet, info);
        return true;
    }
    virtual bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) = 0;
    // A chunk that continues the packet: state 1 with the new bytes; false when it brings none.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                   BYTE discontinuity) override
    {
        if (!m_Cursor.Continue(position, data, size, discontinuity, FindNextStart, info, &m_PayloadEvent))
            return false;
        this->Publish(static_cast<E>(1), &m_PayloadEvent);
        return true;
    }
    // Forgets the packet in progress.
    void Reset() override { m_Cursor.Reset(); }

    // Bytes of the current packet not yet taken (PESCarrierCursor::UNBOUNDED while an unbounded one lasts).
    UINT32 GetRemaining() const { return m_Cursor.m_dwRemaining; }
    // The input position after the last byte taken for the packet.
    LONGLONG GetNextPosition() const { return m_Cursor.m_llNextPosition; }
    SPL::BaseEvent& GetPayloadEvent() { return m_PayloadEvent; }

protected:
    // A packet of packetSize bytes (0: unbounded) starts at the event: how much of the input it takes, now and in
    // the chunks to come.
    void StartPacket(const PacketEvent& event, UINT32 packetSize, bool delimited, SPL::SkipInfo* info)
    {
        m_Cursor.Start(event, packetSize, delimited, FindNextStart, this, info);
    }
    // State 0 with the packet event, then state 1 with the payload from headerSize bytes in to the end of what
    // the packet took of the chunk.
    void PublishPacket(PacketEvent* event, UINT32 headerSize, UINT32 skip)
    {
        this->Publish(static_cast<E>(0), event);
        PESCarrierCursor::SetPacketPayload(*event, headerSize, skip, &m_PayloadEvent);
        this->Publish(static_cast<E>(1), &m_PayloadEvent);
    }

    PESCarrierCursor m_Cursor;
    SPL::BaseEvent m_PayloadEvent;
};
} // namespace SPL_PS
