// Turns each start code of a program stream into a pack-header, PES-packet or system-header event.
#pragma once

#include "containers/ps/PSHdrSysPack.h"
#include "containers/ps/PSPackHeader.h"
#include "containers/ps/PSPesPacket.h"
#include "streamlib/BaseParserConsumer.h"

namespace SPL_PS
{
class PSProgramStreamParserConsumer : public SPL::BaseParserConsumer
{
public:
    // A PES header, or a system header, that the end of the data cuts makes no event and flags the unit
    // incomplete, so that it is presented again whole rather than its header bytes passed on as payload.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    PSPackHeader m_PackHeader;
    PSPesPacket m_PesPacket;
    PSHdrSysPack m_SysHeader;
    SPL::BaseEventParser<PSPackHeader> m_PackHeaderEvent{&m_PackHeader};
    SPL::BaseEventParser<PSPesPacket> m_PesPacketEvent{&m_PesPacket};
    SPL::BaseEventParser<PSHdrSysPack> m_SysHeaderEvent{&m_SysHeader};
};

// The bytes of a PES packet's start that must be at hand before its event goes out: the header, and for
// private_stream_1 the sub-stream id byte after it, which chooses the stream.
UINT32 PESHeaderBytesNeeded(const PSPesPacket& packet);
} // namespace SPL_PS
