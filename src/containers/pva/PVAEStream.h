// The carrier of one elementary stream of a PVA file. An audio packet carries a PES packet, whose header it
// reads for the PTS and cuts off. A PVA packet always has a size of its own, so its end is never searched for.
#pragma once

#include "containers/ps/PESCarrier.h"
#include "containers/pva/PVAHdr.h"

namespace SPL_PVA
{
enum class E_PVAEStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class PVAEStream : public SPL_PS::PESCarrier<E_PVAEStreamState, PVAHdr, nullptr>
{
public:
    static constexpr LONGLONG PTS_UNSET = 0x7FFFFFFFFFFFFFFF;

    using PESCarrier::PESCarrier;

    // Sets the skip, then publishes state 0 with the packet event and state 1 with its payload.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    void Reset() override
    {
        m_llPTS = PTS_UNSET;
        PESCarrier::Reset();
    }

    // The 90 kHz PTS of the PES header in the last audio packet, or PTS_UNSET.
    LONGLONG GetPTS() const { return m_llPTS; }

protected:
    LONGLONG m_llPTS = PTS_UNSET;
};
} // namespace SPL_PVA
