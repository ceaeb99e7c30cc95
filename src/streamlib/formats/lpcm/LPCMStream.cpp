/*
 * Turns payload starts into published header events. Process picks the header form by m_bHDMV, has
 * ReadPayloadStart fill the matching event and passes it to that form's handler, which publishes
 * it under its own state. A null event means there is nothing to publish, and Process returns
 * false.
 */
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
    if (m_bHDMV != 0)
    {
        auto* event = ReadPayloadStart(m_HDMVEvent, position, data, size, discontinuity, payloadStart, payloadStart);
        return event != nullptr && OnLPCMHDMVHdr(event);
    }
    auto* event = ReadPayloadStart(m_Event, position, data, size, discontinuity, payloadStart, payloadStart);
    return event != nullptr && OnLPCMHdr(event);
}
} // namespace SPL_LPCM
