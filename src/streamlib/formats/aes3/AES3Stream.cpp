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
    if (size < AES3Hdr::HEADER_SIZE || payloadStart == 0)
        return false;
    if (!m_Hdr.Read(data, size))
        return false;
    // The unit-start flag stays 0 here, unlike the LPCM and LATM streams' own processing.
    m_Event.Set(position, data, size, discontinuity);
    OnAES3Hdr(&m_Event);
    return true;
}
} // namespace SPL_AES3
