#include "streamlib/formats/aac/AACLATMStream.h"

namespace SPL_AAC
{
bool AACLATMStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    auto* frame = dynamic_cast<SPL::BaseEventParser<AACLatmHdr>*>(event);
    if (frame == nullptr)
        return false;
    return OnTyped(E_AACLATMStreamState::Frame, frame, &info->skip,
                   frame->GetHeader()->audioMuxLengthBytes + AACLatmHdr::SYNC_SIZE);
}

bool AACLATMStream::Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE, BYTE payloadStart)
{
    if (m_bSyncLost != 0)
    {
        // No sync is searched inside a payload: a payload start is expected to begin with a LOAS frame.
        if (payloadStart == 0)
            return true;
        m_dwBytesToPass = 0;
    }
    UINT32 offset = 0;
    for (;;)
    {
        if (m_dwBytesToPass != 0)
        {
            if (m_dwBytesToPass > size - offset)
            {
                m_dwBytesToPass -= size - offset;
                return true;
            }
            offset += m_dwBytesToPass;
            m_dwBytesToPass = 0;
        }
        const UINT32 left = size - offset;
        // The last frame ended with the chunk: the next one starts the next chunk.
        if (left == 0)
            return true;
        // A header that does not read here, or is cut by the chunk end, leaves no way to find the next frame in
        // this payload: wait for the next payload start rather than read a frame at a wrong offset.
        if (left < AACLatmHdr::SYNC_SIZE + 1)
        {
            m_bSyncLost = 1;
            return false;
        }
        const BYTE* frame = data + offset;
        const UINT32 frameSize = AACLatmHdr::FrameSize(frame);
        if (!m_Hdr.Read(frame, frameSize < left ? frameSize : left, m_Config))
        {
            m_bSyncLost = 1;
            return false;
        }
        m_Event.Set(position + offset, frame, left, 0);
        m_Event.m_bUnitStart = payloadStart;
        Publish(E_AACLATMStreamState::Frame, &m_Event);

        m_bSyncLost = 0;
        // A frame that keeps the previous StreamMuxConfig needs one read before it.
        if (!m_Config.IsValid())
        {
            m_dwBytesToPass = 0;
            m_bSyncLost = 1;
            return true;
        }
        if (frameSize >= left)
        {
            m_dwBytesToPass = frameSize - left;
            return true;
        }
        offset += frameSize;
    }
}
} // namespace SPL_AAC
