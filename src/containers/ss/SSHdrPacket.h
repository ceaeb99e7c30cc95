// The MPEG-1 packet header (ISO/IEC 11172-1 2.4.3.3).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_SS
{
class SSHdrPacket : public SPL::BaseHeaderSimple
{
public:
    SSHdrPacket() { Reset(); }

    void Reset() override;
    // Never reads past size: a header whose stuffing, STD buffer fields or time stamps the end of the data cuts
    // answers false.
    virtual bool Read(const BYTE* data, UINT32 size);

    // packet_length + 6, or 0 when packet_length is 0.
    UINT32 GetPacketSize() const { return packet_length == 0 ? 0 : packet_length + 6u; }
    // Offset of the packet data from the start code.
    UINT32 GetHeaderSize() const { return m_dwHeaderSize; }

    BYTE stream_id = 0;
    UINT16 packet_length = 0;
    // The top four bits of the byte after the stuffing and STD buffer fields: 2 PTS follows, 3 PTS and DTS.
    BYTE m_bMarker = 0;
    ULONGLONG PTS = 0; // 33 bits, 90 kHz
    ULONGLONG DTS = 0;
    BYTE m_bPTSPresent = 0;
    BYTE m_bDTSPresent = 0;
    UINT32 m_dwHeaderSize = 0;
};
} // namespace SPL_SS
