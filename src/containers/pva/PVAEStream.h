// The carrier of one elementary stream of a PVA file. An audio packet carries a PES packet, whose header it
// reads for the PTS and cuts off.
#pragma once

#include "containers/ps/PESCarrierCursor.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/pva/PVAHdr.h"
#include "streamlib/BaseESStream.h"

namespace SPL_PVA
{
enum class E_PVAEStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class PVAEStream : public SPL::BaseESStream<E_PVAEStreamState>
{
public:
    using PacketEvent = SPL::BaseEventParser<PVAHdr>;
    static constexpr LONGLONG PTS_UNSET = 0x7FFFFFFFFFFFFFFF;

    PVAEStream() = default;
    PVAEStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor)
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
    void Reset() override
    {
        m_llPTS = PTS_UNSET;
        m_Cursor.Reset();
    }

    // The 90 kHz PTS of the PES header in the last audio packet, or PTS_UNSET.
    LONGLONG GetPTS() const { return m_llPTS; }
    UINT32 GetRemaining() const { return m_Cursor.m_dwRemaining; }
    LONGLONG GetNextPosition() const { return m_Cursor.m_llNextPosition; }
    SPL::BaseEvent& GetPayloadEvent() { return m_PayloadEvent; }

protected:
    LONGLONG m_llPTS = PTS_UNSET;
    SPL_PS::PESCarrierCursor m_Cursor;
    SPL::BaseEvent m_PayloadEvent;
};
} // namespace SPL_PVA
