// The carrier of one elementary stream of an MPEG-1 system stream.
#pragma once

#include "containers/ps/PESCarrier.h"
#include "containers/ss/SSHdrPacket.h"

namespace SPL_SS
{
enum class E_ESStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class SSESStream : public SPL_PS::PESCarrier<E_ESStreamState, SSHdrPacket>
{
public:
    using PESCarrier::PESCarrier;

    // Sets the skip, then publishes state 0 with the packet event and state 1 with its payload.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    // A chunk that continues the packet: state 1 with the new bytes; false when it brings none.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                   BYTE discontinuity) override
    {
        return PublishContinuation(position, data, size, info, discontinuity, &FindNextStart);
    }

    // The next PES start code or MPEG-1 pack header.
    static bool FindNextStart(const BYTE* data, UINT32 count, UINT32* offset)
    {
        return SPL_PS::FindPacketStart(data, count, true, offset);
    }
};
} // namespace SPL_SS
