#include "containers/ps/PSPESStream.h"

namespace SPL_PS
{
bool PSPESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    SetSkip(event, info);
    NotifyPacket(event, info);
    return true;
}

bool PSPESStream::SetSkip(PacketEvent* event, SPL::SkipInfo* info)
{
    StartPacket(*event, event->GetHeader()->GetPacketSize(), m_Key.IsPIDKey(), info);
    return true;
}

bool PSPESStream::NotifyPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    PublishPacket(event, event->GetHeader()->GetHeaderSize(), info->skip);
    return true;
}

bool PSPESStream::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                            BYTE discontinuity)
{
    if (m_Key.IsPIDKey())
    {
        // The transport layer hands over only bytes of this packet.
        info->skip = size;
        m_PayloadEvent.Set(position, data, size, discontinuity);
        Publish(E_PESStreamState::Payload, &m_PayloadEvent);
        return true;
    }
    return PESCarrier::OnPayload(position, data, size, info, discontinuity);
}
} // namespace SPL_PS
