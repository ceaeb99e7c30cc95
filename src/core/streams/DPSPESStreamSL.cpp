/*
 * Delivers SL payloads from both packet starts and continuations, and stamps a packet once its SL
 * header has been read, in whichever call that happens.
 */
#include "core/streams/DPSPESStreamSL.h"

namespace DMX::STREAMS
{
bool DPSPESStreamSL::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    m_bPacketUnitStart = event->m_bUnitStart;
    const bool answer = PSPESStreamSL::OnPESPacket(event, info);
    if (m_bPacketRead != 0)
        DeliverSLPayload(true);
    return answer;
}

bool DPSPESStreamSL::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                               BYTE discontinuity)
{
    const bool readBefore = m_bPacketRead != 0;
    if (!PSPESStreamSL::OnPayload(position, data, size, info, discontinuity))
        return false;
    // Only the change from unread to read counts, so a header completed by a continuation stamps
    // the packet once and later chunks do not begin it again.
    DeliverSLPayload(!readBefore && m_bPacketRead != 0);
    return true;
}

void DPSPESStreamSL::DeliverSLPayload(bool headerRead)
{
    if (headerRead)
        BeginPacket(GetCompositionTime(), TIME_NOT_SET, m_bPacketUnitStart);
    const SPL::BaseEvent& payload = GetPayloadEvent();
    Deliver(payload.m_llPosition, payload.m_pData, payload.m_dwLength, payload.m_bDiscontinuity);
}
} // namespace DMX::STREAMS
