// Turns each start code of an MPEG-1 system stream into a pack-header, packet or system-header event.
#pragma once

#include "containers/ps/PSHdrSysPack.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSHdrPacket.h"
#include "streamlib/BaseParserConsumer.h"

namespace SPL_SS
{
class SSParserConsumer : public SPL::BaseParserConsumer
{
public:
    // An MPEG-2 pack header makes no event. A system header that the end of the data cuts flags the unit
    // incomplete, so that it is presented again whole.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    SSHdrPack m_PackHeader;
    SSHdrPacket m_Packet;
    SPL_PS::PSHdrSysPack m_SysHeader;
    SPL::BaseEventParser<SSHdrPack> m_PackHeaderEvent{&m_PackHeader};
    SPL::BaseEventParser<SSHdrPacket> m_PacketEvent{&m_Packet};
    SPL::BaseEventParser<SPL_PS::PSHdrSysPack> m_SysHeaderEvent{&m_SysHeader};
};
} // namespace SPL_SS
