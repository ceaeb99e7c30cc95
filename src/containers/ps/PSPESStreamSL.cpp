#include "containers/ps/PSPESStreamSL.h"

#include <algorithm>
#include <cstring>

namespace SPL_PS
{
bool PSPESStreamSL::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    m_bPacketRead = 0;
    ForgetAwaitedHeader();
    m_rtCompositionTime = TIME_NOT_SET;
    SetSkip(event, info);
    PESCarrierCursor::SetPacketPayload(*event, event->GetHeader()->GetHeaderSize(), info->skip, &m_PayloadEvent);
    if (m_PayloadEvent.m_dwLength < 1)
    {
        if (!m_Key.IsPIDKey() || GetRemaining() == 0)
            return false;
        // The transport layer hands the packet's next bytes on as they come: the SL header is read there.
        m_pAwaitedPacket = event;
        return true;
    }
    ReadHeader(event);
    return true;
}

bool PSPESStreamSL::ReadHeader(PacketEvent* packet)
{
    const SPL::BaseEvent payload = m_PayloadEvent;
    // A carrier-bound stream hands its parser the payload event: SL header bytes must never reach it.
    m_PayloadEvent.Set(payload.m_llPosition, payload.m_pData, 0, payload.m_bDiscontinuity);
    const UINT32 held = m_dwHeaderHeld;
    const BYTE* data = payload.m_pData;
    UINT32 size = payload.m_dwLength;
    if (held != 0)
    {
        // The header goes on in this chunk: read from the held bytes and as much of the chunk as it can take.
        const UINT32 take = std::min<UINT32>(size, sizeof(m_HeaderBytes) - held);
        std::memcpy(m_HeaderBytes + held, payload.m_pData, take);
        data = m_HeaderBytes;
        size = held + take;
    }
    SPL_MPEG4::MPEG4HdrSyncLayer sl;
    // The reader refuses a header longer than the bytes present, so what follows it is never of negative size.
    if (sl.Read(data, size, m_SLConfig) && sl.GetHeaderSize() <= size)
    {
        ForgetAwaitedHeader();
        // ISO/IEC 14496-1 7.3.2.4: the stamp counts ticks of the configuration's timeStampResolution.
        m_rtCompositionTime = sl.GetCompositionTime(m_SLConfig);
        // Of this chunk, the header takes what the held bytes did not hold (they never hold all of it: it
        // would have read from them).
        const UINT32 n = sl.GetHeaderSize() > held ? sl.GetHeaderSize() - held : 0;
        m_PayloadEvent.Set(payload.m_llPosition + n, payload.m_pData + n, payload.m_dwLength - n,
                           payload.m_bDiscontinuity);
        m_bPacketRead = 1;
        Publish(E_PESStreamState::Packet, packet);
        Publish(E_PESStreamState::Payload, &m_PayloadEvent);
        return true;
    }
    // Cut by the end of the chunk: held, when there is room and more of the packet is to come.
    if (m_SLConfig.HasFittingLengths() && size < sizeof(m_HeaderBytes) && m_Key.IsPIDKey() && GetRemaining() != 0)
    {
        if (data != m_HeaderBytes)
            std::memcpy(m_HeaderBytes, data, size);
        m_dwHeaderHeld = size;
        m_pAwaitedPacket = packet;
        return false;
    }
    ForgetAwaitedHeader();
    return false;
}

bool PSPESStreamSL::OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity)
{
    if (!TakeContinuation(position, data, size, info, discontinuity))
        return false;
    if (m_bPacketRead != 0)
    {
        Publish(E_PESStreamState::Payload, &m_PayloadEvent);
        return true;
    }
    // The rest of a packet whose SL header did not read, or whose header came after a gap: without its header
    // it is no SL payload a parser could place, so it is stepped over as the packet's own bytes and not
    // published.
    if (m_pAwaitedPacket == nullptr || discontinuity != 0)
    {
        ForgetAwaitedHeader();
        m_PayloadEvent.Set(position, data, 0, discontinuity);
        return false;
    }
    return ReadHeader(m_pAwaitedPacket);
}
} // namespace SPL_PS
