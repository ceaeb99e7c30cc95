// The carrier of one elementary stream of an MPEG-1 system stream.
#pragma once

#include "containers/ps/PESCarrierCursor.h"
#include "containers/ss/SSHdrPacket.h"
#include "streamlib/BaseESStream.h"

namespace SPL_SS
{
enum class E_ESStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class SSESStream : public SPL::BaseESStream<E_ESStreamState>
{
public:
    using PacketEvent = SPL::BaseEventParser<SSHdrPacket>;

    SSESStream() = default;
    SSESStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor)
        : BaseESStream(key, descriptor)
    {
    }

    // Packet events go to OnPESPacket; any other event is dropped with the answer true.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    // Sets the skip, then publishes state 0 with the packet event and state 1 with its payload.
    virtual bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info);
    // A chunk that continues the packet: state 1 with the new bytes; false when it brings none.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                   BYTE discontinuity) override;
    void Reset() override { m_Cursor.Reset(); }

    // The next PES start code or MPEG-1 pack header.
    static bool FindNextStart(const BYTE* data, UINT32 count, UINT32* offset)
    {
        return SPL_PS::FindPacketStart(data, count, true, offset);
    }

    UINT32 GetRemaining() const { return m_Cursor.m_dwRemaining; }
    LONGLONG GetNextPosition() const { return m_Cursor.m_llNextPosition; }
    SPL::BaseEvent& GetPayloadEvent() { return m_PayloadEvent; }

protected:
    SPL_PS::PESCarrierCursor m_Cursor;
    SPL::BaseEvent m_PayloadEvent;
};
} // namespace SPL_SS
