#include "containers/pva/PVAEStream.h"

namespace SPL_PVA
{
bool PVAEStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* packet = dynamic_cast<PacketEvent*>(event))
        return OnPESPacket(packet, info);
    return true;
}

bool PVAEStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    const PVAHdr* header = event->GetHeader();
    // A PVA packet always has a size of its own (at least its header), so it is never searched for its end.
    m_Cursor.Start(*event, header->GetTotalSize(), false, nullptr, this, info);
    const UINT32 skip = info->skip;
    UINT32 offset = header->GetHeaderSize();
    if (header->stream_id == PVAHdr::STREAM_ID_AUDIO)
    {
        m_llPTS = PTS_UNSET;
        const UINT32 length = skip > offset ? skip - offset : 0;
        // A payload that is no PES packet is delivered whole.
        SPL_PS::PSPesPacket pes;
        if (length != 0 && pes.Read(event->m_pData + offset, length, true))
        {
            offset += pes.GetHeaderSize();
            if (pes.IsPTSValid())
                m_llPTS = static_cast<LONGLONG>(pes.GetPTS());
        }
    }
    Publish(E_PVAEStreamState::Packet, event);
    SPL_PS::PESCarrierCursor::SetPacketPayload(*event, offset, skip, &m_PayloadEvent);
    Publish(E_PVAEStreamState::Payload, &m_PayloadEvent);
    return true;
}

bool PVAEStream::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                           BYTE discontinuity)
{
    if (!m_Cursor.Continue(position, data, size, discontinuity, nullptr, info, &m_PayloadEvent))
        return false;
    Publish(E_PVAEStreamState::Payload, &m_PayloadEvent);
    return true;
}
} // namespace SPL_PVA
