#include "core/streams/DPSPESStream.h"

#include <algorithm>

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
    m_dwOffsetLeft = m_dwPayloadOffset;
    DeliverPayload();
    return true;
}

bool DPSPESStream::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity)
{
    if (!PSPESStream::OnPayload(position, data, size, info, discontinuity))
        return false;
    DeliverPayload();
    return true;
}

void DPSPESStream::DeliverPayload()
{
    const SPL::BaseEvent& payload = GetPayloadEvent();
    const UINT32 skipped = std::min(m_dwOffsetLeft, payload.m_dwLength);
    m_dwOffsetLeft -= skipped;
    const UINT32 n = payload.m_dwLength - skipped;
    if (n == 0)
        return;
    const LONGLONG position = payload.m_llPosition + skipped;
    const BYTE* data = payload.m_pData + skipped;
    const bool first = IsFirstPending();
    if (first && HasPendingPTS())
        OnTimeStamp();
    ProcessPayload(position, data, n, first ? 1 : 0);
    Deliver(position, data, n, payload.m_bDiscontinuity, m_rtCalculated);
}

void DPSPESStream::Reset()
{
    DCarrierSink::Reset();
    m_dwOffsetLeft = 0;
    m_rtCalculated = 0;
}
} // namespace DMX::STREAMS
