// The carrier of one elementary stream of a program stream (or of the PES layer of a transport PID).
#pragma once

#include "containers/ps/PESCarrier.h"
#include "containers/ps/PSPesPacket.h"

namespace SPL_PS
{
enum class E_PESStreamState : UINT32
{
    Packet = 0,  // the state's event is the container's PES-packet event
    Payload = 1, // the state's event is the carrier's payload event
};

class PSPESStream : public PESCarrier<E_PESStreamState, PSPesPacket, &FindNextPacketStart<false>>
{
public:
    using PESCarrier::PESCarrier;

    // SetSkip, then NotifyPacket.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    // How much of the input the packet takes, now and in the chunks to come.
    virtual bool SetSkip(PacketEvent* event, SPL::SkipInfo* info);
    // State 0 with the packet event, then state 1 with its payload.
    virtual bool NotifyPacket(PacketEvent* event, SPL::SkipInfo* info);
    // A chunk that continues the packet: state 1 with the new bytes; false when it brings none.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override
    {
        if (!TakeContinuation(position, data, size, info, discontinuity))
            return false;
        Publish(E_PESStreamState::Payload, &m_PayloadEvent);
        return true;
    }

    // The next PES start code or MPEG-2 pack header.
    static constexpr FindPacketStartFn FindNextStart = &FindNextPacketStart<false>;

protected:
    // What OnPayload takes of a continuation chunk, into the payload event, without publishing it; false when
    // the chunk brings no byte of the packet.
    bool TakeContinuation(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity)
    {
        // Once per transport packet of the stream: inline where it is called.
        if (m_Key.IsPIDKey())
        {
            // The transport layer hands over only bytes of this packet.
            info->skip = size;
            m_PayloadEvent.Set(position, data, size, discontinuity);
            return true;
        }
        return ContinueDelimited(position, data, size, info, discontinuity);
    }

private:
    // TakeContinuation for a packet that the stream delimits itself.
    bool ContinueDelimited(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity);
};
} // namespace SPL_PS
