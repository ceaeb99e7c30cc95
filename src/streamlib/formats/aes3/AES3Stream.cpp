#include "streamlib/formats/aes3/AES3Stream.h"

namespace SPL_AES3
{
bool AES3Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo*)
{
    auto* typed = dynamic_cast<SPL::BaseEventParser<AES3Hdr>*>(event);
    return typed != nullptr && OnAES3Hdr(typed);
}

bool AES3Stream::OnAES3Hdr(SPL::BaseEventParser<AES3Hdr>* event)
{
    Publish(E_AES3StreamState::Header, event);
    return true;
}

bool AES3Stream::Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart)
{
    // The unit-start flag stays 0 here, unlike the LPCM and LATM streams' own processing.
    auto* event = ReadPayloadStart(m_Event, position, data, size, discontinuity, payloadStart, 0);
    if (event == nullptr)
        return false;
    OnAES3Hdr(event);
    return true;
}
} // namespace SPL_AES3
