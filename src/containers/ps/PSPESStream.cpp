#include "containers/ps/PSPESStream.h"

namespace SPL_PS
{
bool PSPESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    SetSkip(event, info);
    NotifyPacket(event, info);
    return true;
}

bool PSPESStream::SetSkip(PacketEvent* event, SPL::SkipInfo* info)
{
    const PSPesPacket& h = *event->GetHeader();
    const bool delimited = m_Key.IsPIDKey();
    // Under a PID key the transport layer delimits the packet: a length too short for the header is wrong, and
    // taking it would end the packet inside its own header and lose every unit that starts in its first
    // transport packet, so the packet is read as unbounded, as a length of 0 says (ISO/IEC 13818-1 2.4.3.7).
    const UINT32 size = delimited && h.IsShorterThanItsHeader() ? 0 : h.GetPacketSize();
    StartPacket(*event, size, delimited, info);
    return true;
}

bool PSPESStream::NotifyPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    PublishPacket(event, event->GetHeader()->GetHeaderSize(), info->skip);
    return true;
}

bool PSPESStream::ContinueDelimited(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                                    BYTE discontinuity)
{
    return m_Cursor.Continue(position, data, size, discontinuity, FindNextStart, info, &m_PayloadEvent);
}
} // namespace SPL_PS
