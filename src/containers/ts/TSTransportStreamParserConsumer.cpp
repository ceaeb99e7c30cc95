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

    if (size <= p)
    {
        // The next sync byte is beyond the data. At the end of a stream that is the last packet, read without
        // the test; inside a stream the answer must not depend on where a chunk ends, so a unit off the grid of
        // the packets before it waits until more data lets the test run.
        if (known && (distance <= 0 || distance % p != 0))
        {
            m_bIncomplete = 1;
            return false;
        }
        return true;
    }
    if (data[p] == TSPacketHdr::kSyncByte)
        return true;

    if (known && distance >= 1 && distance <= p)
    {
        // A 0x47 inside the previous packet: where the previous packet says the next one starts, two sync bytes
        // one packet apart refute this unit.
        const UINT32 q = static_cast<UINT32>(m_llPrevious + p - position);
        if (q + p < size && data[q] == TSPacketHdr::kSyncByte && data[q + p] == TSPacketHdr::kSyncByte)
            return false;
        // One broken sync byte after a good packet must not lose that packet: on the grid it is taken as it is.
        if (distance == p)
            return true;
    }
    // Otherwise the spacing itself is in question: the first sync byte at 188 to 204 gives the packet size.
    for (UINT32 n = kMinPacketSize; n <= kMaxPacketSize && n < size; ++n)
    {
        if (data[n] == TSPacketHdr::kSyncByte)
        {
            SetPacketSize(static_cast<BYTE>(n));
            return true;
        }
    }
    return false;
}

SPL::BaseEvent* TSTransportStreamParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    if (!CheckSpacing(position, data, size))
    {
        if (m_bIncomplete == 0)
            ++m_dwRejected;
        return nullptr;
    }
    m_llPrevious = position;
    if (!m_Hdr.ReadWithAdaptationField(data, size, &m_AdaptationField))
    {
        ++m_dwRejected;
        return nullptr;
    }
    m_Event.Set(position, data, size, 0);
    return &m_Event;
}
} // namespace SPL_TS
