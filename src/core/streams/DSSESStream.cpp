#include "core/streams/DSSESStream.h"

namespace DMX::STREAMS
{
bool DSSESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    if (!SSESStream::OnPESPacket(event, info))
        return false;
    const SPL_SS::SSHdrPacket& header = *event->GetHeader();
    // A packet without a PTS carries none, not what the record's PTS field holds.
    if (header.m_bPTSPresent != 0)
    {
        const LONGLONG pts = static_cast<LONGLONG>(header.PTS);
        BeginPacket(SPL::PTSToReferenceTime(pts), pts, 0);
    }
    else
        BeginPacket(TIME_NOT_SET, TIME_NOT_SET, 0);
    const SPL::BaseEvent& payload = GetPayloadEvent();
    Deliver(payload.m_llPosition, payload.m_pData, payload.m_dwLength, payload.m_bDiscontinuity);
    return true;
}
} // namespace DMX::STREAMS
