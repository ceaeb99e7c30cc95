/*
 * Tries each unit as a pack header, then a PES packet, then a system header, and returns the
 * member event of the first record that reads it. Later units reuse these records, so an event's
 * header holds only until then.
 */
#include "containers/ps/PSProgramStreamParserConsumer.h"

namespace SPL_PS
{
UINT32 PESHeaderBytesNeeded(const PSPesPacket& packet)
{
    const UINT32 header = packet.GetHeaderSize();
    return packet.stream_id == PSPesPacket::STREAM_ID_PRIVATE_1 ? header + 1 : header;
}

SPL::BaseEvent* PSProgramStreamParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    SPL::BaseEvent* event = nullptr;
    if (m_PackHeader.Read(data, size))
        event = &m_PackHeaderEvent;
    else if (m_PesPacket.Read(data, size, true))
    {
        // A private_stream_1 header of 14 bytes in a 14-byte unit needs 15, so the unit waits.
        if (PESHeaderBytesNeeded(m_PesPacket) > size)
        {
            m_bIncomplete = 1;
            return nullptr;
        }
        event = &m_PesPacketEvent;
    }
    else if (m_SysHeader.Read(data, size))
        event = &m_SysHeaderEvent;
    else
    {
        // An MPEG-1 pack header or any other start code makes no event.
        m_bIncomplete = PSHdrSysPack::IsCut(data, size) ? 1 : 0;
        return nullptr;
    }
    event->Set(position, data, size, 0);
    return event;
}
} // namespace SPL_PS
