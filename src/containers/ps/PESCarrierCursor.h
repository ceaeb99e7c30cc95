// What every PES carrier keeps of the packet in progress, and how it follows that packet across chunks.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/SkipInfo.h"

namespace SPL_PS
{
// Finds the offset of the next packet start in count bytes; false when there is none.
using FindPacketStartFn = bool (*)(const BYTE* data, UINT32 count, UINT32* offset);

// The next PES start code or pack header in count bytes. A PES start code is tested where at least 4 bytes
// remain, a pack header (MPEG-2 '01' pattern, or MPEG-1 '0010' with mpeg1Pack) where at least 5 remain.
bool FindPacketStart(const BYTE* data, UINT32 count, bool mpeg1Pack, UINT32* offset);
// FindPacketStart as a FindPacketStartFn: where a packet of a program stream (MPEG-2 pack headers) or of an MPEG-1
// system stream (MPEG-1 pack headers) ends.
template <bool MPEG1Pack> bool FindNextPacketStart(const BYTE* data, UINT32 count, UINT32* offset)
{
    return FindPacketStart(data, count, MPEG1Pack, offset);
}

class PESCarrierCursor
{
public:
    static constexpr UINT32 UNBOUNDED = 0xFFFFFFFF;
    // The last bytes of a chunk in which a packet start cannot be told yet: an unbounded packet leaves them for
    // the next chunk, where the start they may begin is seen whole.
    static constexpr UINT32 UNTESTED_TAIL = 4;

    // A packet at e (e.m_dwLength bytes to the end of the chunk) of packetSize bytes, 0 when unbounded: fills the
    // record with the bytes to skip, those still to come and the carrier that takes them. A delimited packet
    // (inside a transport PID) takes the whole chunk when unbounded and is never searched.
    void Start(const SPL::BaseEvent& e, UINT32 packetSize, bool delimited, FindPacketStartFn find,
               SPL::BaseEventConsumer* carrier, SPL::SkipInfo* info);
    // A chunk that continues the packet: drops the bytes taken before, takes what belongs to the packet, fills
    // the record (skip: the bytes of the chunk now taken, dropped ones included) and sets payload to the new
    // bytes with their own position. False when no new byte is taken.
    bool Continue(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, FindPacketStartFn find,
                  SPL::SkipInfo* info, SPL::BaseEvent* payload);
    void Reset()
    {
        m_dwRemaining = 0;
        m_llNextPosition = 0;
    }

    // The payload event of a packet start: headerSize bytes in, up to the end of what the packet took.
    static void SetPacketPayload(const SPL::BaseEvent& e, UINT32 headerSize, UINT32 skip, SPL::BaseEvent* payload);

    // Bytes of the packet not yet taken; UNBOUNDED while an unbounded packet lasts.
    UINT32 m_dwRemaining = 0;
    // The input position after the last byte taken for the packet.
    LONGLONG m_llNextPosition = 0;
};
} // namespace SPL_PS
