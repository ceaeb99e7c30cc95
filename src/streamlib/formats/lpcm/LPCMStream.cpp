#include "streamlib/formats/lpcm/LPCMStream.h"

namespace SPL_LPCM
{
bool LPCMStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo*)
{
    auto* typed = dynamic_cast<SPL::BaseEventParser<LPCMHdr>*>(event);
    return typed != nullptr && OnLPCMHdr(typed);
}

bool LPCMStream::OnLPCMHdr(SPL::BaseEventParser<LPCMHdr>* event)
{
    Publish(E_LPCMStreamState::Header, event);
    return true;
}

bool LPCMStream::OnLPCMHDMVHdr(SPL::BaseEventParser<LPCMHDMVHdr>* event)
{
    Publish(E_LPCMStreamState::HDMVHeader, event);
    return true;
}

bool LPCMStream::Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart)
{
    if (size < LPCMHDMVHdr::HEADER_SIZE || payloadStart == 0)
        return false;
    if (m_bHDMV != 0)
    {
        if (!m_HDMVHdr.Read(data, size))
            return false;
        m_HDMVEvent.Set(position, data, size, discontinuity);
        m_HDMVEvent.m_bUnitStart = payloadStart;
        return OnLPCMHDMVHdr(&m_HDMVEvent);
    }
    if (!m_Hdr.Read(data, size))
        return false;
    m_Event.Set(position, data, size, discontinuity);
    m_Event.m_bUnitStart = payloadStart;
    return OnLPCMHdr(&m_Event);
}
} // namespace SPL_LPCM
