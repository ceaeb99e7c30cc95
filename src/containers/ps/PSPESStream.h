// The carrier of one elementary stream of a program stream (or of the PES layer of a transport PID): takes the
// stream's PES packets and their continuation bytes, and publishes each packet, then its payload.
#pragma once

#include "containers/ps/PESCarrierCursor.h"
#include "containers/ps/PSPesPacket.h"
#include "streamlib/BaseESStream.h"

namespace SPL_PS
{
enum class E_PESStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's PES-packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class PSPESStream : public SPL::BaseESStream<E_PESStreamState>
{
public:
    using PacketEvent = SPL::BaseEventParser<PSPesPacket>;

    PSPESStream() = default;
    PSPESStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor)
        : BaseESStream(key, descriptor)
    {
    }

    // PES-packet events go to OnPESPacket; any other event is dropped with the answer true.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    // SetSkip, then NotifyPacket.
    virtual bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info);
    // How much of the input the packet takes, now and in the chunks to come.
    virtual bool SetSkip(PacketEvent* event, SPL::SkipInfo* info);
    // State 0 with the packet event, then state 1 with its payload.
    virtual bool NotifyPacket(PacketEvent* event, SPL::SkipInfo* info);
    // A chunk that continues the packet: state 1 with the new bytes; false when it brings none.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                   BYTE discontinuity) override;
    // Forgets the packet in progress.
    void Reset() override { m_Cursor.Reset(); }

    // The next PES start code or MPEG-2 pack header.
    static bool FindNextStart(const BYTE* data, UINT32 count, UINT32* offset)
    {
        return FindPacketStart(data, count, false, offset);
    }

    UINT32 GetRemaining() const { return m_Cursor.m_dwRemaining; }
    LONGLONG GetNextPosition() const { return m_Cursor.m_llNextPosition; }
    SPL::BaseEvent& GetPayloadEvent() { return m_PayloadEvent; }

protected:
    PESCarrierCursor m_Cursor;
    SPL::BaseEvent m_PayloadEvent;
};
} // namespace SPL_PS
