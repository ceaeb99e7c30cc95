/*
 * Feeds the packets that the library carrier accepts to the sink: OnPESPacket sets the stamps and
 * delivers the first payload bytes, OnPayload the continuations.
 */
#include "core/streams/DPSPESStream.h"

namespace DMX::STREAMS
{
bool DPSPESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    if (!PSPESStream::OnPESPacket(event, info))
        return false;
    const SPL_PS::PSPesPacket& header = *event->GetHeader();
    // A packet without a PTS carries none, not the PTS field's bytes as they stand.
    if (header.IsPTSValid())
    {
        const LONGLONG pts = static_cast<LONGLONG>(header.GetPTS());
        BeginPacket(SPL::PTSToReferenceTime(pts), pts, event->m_bUnitStart);
    }
    else
        BeginPacket(TIME_NOT_SET, TIME_NOT_SET, event->m_bUnitStart);
    // Reloaded for every packet: with an offset of 7 and a first chunk of 5 bytes nothing is
    // delivered yet, and 2 bytes are left to drop from the continuation.
    m_dwOffsetLeft = m_dwPayloadOffset;
    DeliverPayload();
    return true;
}

bool DPSPESStream::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity)
{
    return TakePayload(position, data, size, info, discontinuity, PayloadHook());
}

void DPSPESStream::Reset()
{
    DCarrierSink::Reset();
    m_dwOffsetLeft = 0;
    m_rtCalculated = 0;
}
} // namespace DMX::STREAMS
