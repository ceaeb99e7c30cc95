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

class SSESStream : public SPL_PS::PESCarrier<E_ESStreamState, SSHdrPacket, &SPL_PS::FindNextPacketStart<true>>
{
public:
    using PESCarrier::PESCarrier;

    // Sets the skip, then publishes state 0 with the packet event and state 1 with its payload.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
};
} // namespace SPL_SS
