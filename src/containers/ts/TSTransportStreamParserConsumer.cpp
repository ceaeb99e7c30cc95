#include "containers/ts/TSTransportStreamParserConsumer.h"

namespace SPL_TS
{
void TSTransportStreamParserConsumer::SetPacketSize(BYTE packetSize)
{
    m_dwPacketSize = packetSize;
    m_Hdr.SetPacketSize(packetSize);
}

void TSTransportStreamParserConsumer::Reset()
{
    BaseParserConsumer::Reset();
    m_Hdr.Reset();
    m_AdaptationField.Reset();
}

bool TSTransportStreamParserConsumer::CheckSpacing(LONGLONG position, const BYTE* data, UINT32 size)
{
    const UINT32 p = m_dwPacketSize;
    const bool known = m_llPrevious != TIME_NOT_SET;
    const LONGLONG distance = known ? position - m_llPrevious : 0;
    // A unit off the grid of the packets before it is a resynchronisation. Its tests must not depend on where
    // the chunk ends: when they need bytes the chunk does not hold yet, the unit waits for more data.
    // The packet right after the previous one, by far the most frequent case, needs no division.
    const bool offGrid = known && distance != p && (distance <= 0 || distance % p != 0);
    auto wait = [this]() {
        m_bIncomplete = 1;
        return false;
    };

    if (size <= p)
    {
        // The next sync byte lies beyond the data: at the end of a stream this is the last packet.
        return offGrid ? wait() : true;
    }
    if (offGrid && distance >= 1)
    {
        // A 0x47 inside a packet of the grid the previous packet set: where that grid puts the next packet, two
        // sync bytes one packet apart refute this unit, whatever lies one packet after it. So a stray 0x47 in a
        // packet whose own sync byte was broken cannot shift the grid.
        const LONGLONG next = m_llPrevious + (distance + p - 1) / p * p;
        const UINT32 q = static_cast<UINT32>(next - position);
        if (q + p >= size)
            return wait();
        if (data[q] == TSPacketHdr::kSyncByte && data[q + p] == TSPacketHdr::kSyncByte)
            return false;
    }
    if (data[p] == TSPacketHdr::kSyncByte)
        return true;
    // One broken sync byte after a good packet must not lose that packet: on the grid it is taken as it is.
    if (known && distance == p)
        return true;
    // Otherwise the spacing itself is in question: the first sync byte at 188 to 204 gives the packet size.
    for (UINT32 n = kMinPacketSize; n <= kMaxPacketSize; ++n)
    {
        if (n >= size)
            return offGrid ? wait() : false;
        if (data[n] == TSPacketHdr::kSyncByte)
        {
            SetPacketSize(static_cast<BYTE>(n));
            return true;
        }
    }
    return false;
}

SPL::BaseEvent* TSTransportStreamParserConsumer::OnSyntaxUnitOffStep(LONGLONG position, const BYTE* data,
                                                                     UINT32 size)
{
    m_bIncomplete = 0;
    if (!CheckSpacing(position, data, size))
    {
        if (m_bIncomplete == 0)
            ++m_dwRejected;
        return nullptr;
    }
    m_llPrevious = position;
    return ReadUnit(position, data, size);
}
} // namespace SPL_TS
