#include "core/streams/DStreamEPVA.h"

namespace DMX::STREAMS
{
bool DStreamEPVA::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    if (!PVAEStream::OnPESPacket(event, info))
        return false;
    const SPL_PVA::PVAHdr& header = *event->GetHeader();
    // The header record keeps the PTS of the last video packet that had one, also while it reads other
    // packets: only a video packet's own PTS is taken from it.
    REFERENCE_TIME time = TIME_NOT_SET;
    if (header.stream_id == SPL_PVA::PVAHdr::STREAM_ID_VIDEO)
    {
        if (header.PTS_flag != 0)
            time = SPL::PTSToReferenceTime(static_cast<LONGLONG>(header.PTS));
    }
    else if (GetPTS() != PTS_UNSET)
        time = SPL::PTSToReferenceTime(GetPTS());
    BeginPacket(time, TIME_NOT_SET, 0);
    const SPL::BaseEvent& payload = GetPayloadEvent();
    Deliver(payload.m_llPosition, payload.m_pData, payload.m_dwLength, payload.m_bDiscontinuity);
    return true;
}
} // namespace DMX::STREAMS
