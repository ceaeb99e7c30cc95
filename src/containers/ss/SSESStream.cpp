#include "containers/ss/SSESStream.h"

namespace SPL_SS
{
bool SSESStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* packet = dynamic_cast<PacketEvent*>(event))
        return OnPESPacket(packet, info);
    return true;
}

bool SSESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    const SSHdrPacket* header = event->GetHeader();
    m_Cursor.Start(*event, header->GetPacketSize(), false, &FindNextStart, this, info);
    Publish(E_ESStreamState::Packet, event);
    SPL_PS::PESCarrierCursor::SetPacketPayload(*event, header->GetHeaderSize(), info->skip, &m_PayloadEvent);
    Publish(E_ESStreamState::Payload, &m_PayloadEvent);
    return true;
}

bool SSESStream::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                           BYTE discontinuity)
{
    if (!m_Cursor.Continue(position, data, size, discontinuity, &FindNextStart, info, &m_PayloadEvent))
        return false;
    Publish(E_ESStreamState::Payload, &m_PayloadEvent);
    return true;
}
} // namespace SPL_SS
