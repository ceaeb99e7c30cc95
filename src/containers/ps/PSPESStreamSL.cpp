#include "containers/ps/PSPESStreamSL.h"

#include "containers/mpeg4/MPEG4HdrSyncLayer.h"

namespace SPL_PS
{
bool PSPESStreamSL::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    m_bPacketRead = 0;
    SetSkip(event, info);
    PESCarrierCursor::SetPacketPayload(*event, event->GetHeader()->GetHeaderSize(), info->skip, &m_PayloadEvent);
    const SPL::BaseEvent payload = m_PayloadEvent;
    if (payload.m_dwLength < 1)
        return false;
    m_rtCompositionTime = TIME_NOT_SET;
    SPL_MPEG4::MPEG4HdrSyncLayer sl;
    // The reader refuses a header longer than the bytes present, so what follows it is never of negative size.
    if (!sl.Read(payload.m_pData, payload.m_dwLength, m_SLConfig) || sl.GetHeaderSize() > payload.m_dwLength)
    {
        // A carrier-bound stream hands its parser the payload event: SL header bytes must not reach it.
        m_PayloadEvent.Set(payload.m_llPosition, payload.m_pData, 0, payload.m_bDiscontinuity);
        return true;
    }
    // ISO/IEC 14496-1 7.3.2.4: the stamp counts ticks of the configuration's timeStampResolution.
    m_rtCompositionTime = sl.GetCompositionTime(m_SLConfig);
    const UINT32 n = sl.GetHeaderSize();
    m_PayloadEvent.Set(payload.m_llPosition + n, payload.m_pData + n, payload.m_dwLength - n,
                       payload.m_bDiscontinuity);
    m_bPacketRead = 1;
    Publish(E_PESStreamState::Packet, event);
    Publish(E_PESStreamState::Payload, &m_PayloadEvent);
    return true;
}

bool PSPESStreamSL::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                              BYTE discontinuity)
{
    if (m_bPacketRead != 0)
        return PSPESStream::OnPayload(position, data, size, info, discontinuity);
    // The rest of a packet whose SL header did not read: without its header it is no SL payload a parser could
    // place, so it is stepped over as the packet's own bytes and not published.
    if (m_Key.IsPIDKey())
        info->skip = size;
    else
        m_Cursor.Continue(position, data, size, discontinuity, FindNextStart, info, &m_PayloadEvent);
    return false;
}
} // namespace SPL_PS
