/*
 * Tries each unit as a pack header, a packet and a system header, in that order, and returns the
 * member event of the first record that reads it; later units reuse that record.
 */
#include "containers/ss/SSParserConsumer.h"

namespace SPL_SS
{
SPL::BaseEvent* SSParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    SPL::BaseEvent* event = nullptr;
    if (m_PackHeader.Read(data, size))
        event = &m_PackHeaderEvent;
    else if (m_Packet.Read(data, size))
        event = &m_PacketEvent;
    else if (m_SysHeader.Read(data, size))
        event = &m_SysHeaderEvent;
    else
    {
        m_bIncomplete = SPL_PS::PSHdrSysPack::IsCut(data, size) ? 1 : 0;
        return nullptr;
    }
    event->Set(position, data, size, 0);
    return event;
}
} // namespace SPL_SS
