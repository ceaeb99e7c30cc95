// Turns every transport packet the scanner finds into an event, keeping to the packet grid.
#pragma once

#include "containers/ts/TSAdaptationField.h"
#include "containers/ts/TSPacketHdr.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"

namespace SPL_TS
{
class TSTransportStreamParserConsumer : public SPL::BaseParserConsumer
{
public:
    static constexpr UINT32 kMinPacketSize = 188;
    static constexpr UINT32 kMaxPacketSize = 204;

    TSTransportStreamParserConsumer() = default;
    TSTransportStreamParserConsumer(const TSTransportStreamParserConsumer&) = delete;
    TSTransportStreamParserConsumer& operator=(const TSTransportStreamParserConsumer&) = delete;

    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        // The packet right after the previous one, by far the most frequent case, is on the grid whatever the
        // byte one packet further holds: the spacing needs no test.
        if (static_cast<UINT64>(position) - static_cast<UINT64>(m_llPrevious) == m_dwPacketSize)
        {
            m_bIncomplete = 0;
            m_llPrevious = position;
            return ReadUnit(position, data, size);
        }
        return OnSyntaxUnitOffStep(position, data, size);
    }
    // Resets the header and the adaptation field record; the packet size and the previous position stay.
    void Reset() override;

    // The packet size the container probe measured.
    void SetPacketSize(BYTE packetSize);
    UINT32 GetPacketSize() const { return m_dwPacketSize; }
    const TSPacketHdr& GetHeader() const { return m_Hdr; }
    // Whether the event is this consumer's packet event, the only event it gives.
    bool IsPacketEvent(const SPL::BaseEvent* event) const { return event == &m_Event; }

    // Units refused because the packet grid did not hold around them.
    UINT32 GetRejectedUnits() const { return m_dwRejected; }

private:
    [[gnu::noinline]] SPL::BaseEvent* OnSyntaxUnitOffStep(LONGLONG position, const BYTE* data, UINT32 size);
    // The event of a unit whose spacing holds.
    SPL::BaseEvent* ReadUnit(LONGLONG position, const BYTE* data, UINT32 size)
    {
        if (!m_Hdr.ReadWithAdaptationField(data, size, &m_AdaptationField))
        {
            ++m_dwRejected;
            return nullptr;
        }
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }
    // Whether the unit at position starts a packet, by the sync byte one packet size further; may change the
    // packet size.
    bool CheckSpacing(LONGLONG position, const BYTE* data, UINT32 size);

    UINT32 m_dwPacketSize = kMinPacketSize;
    LONGLONG m_llPrevious = TIME_NOT_SET;
    TSPacketHdr m_Hdr;
    SPL::BaseEventParser<TSPacketHdr> m_Event{&m_Hdr};
    TSAdaptationField m_AdaptationField;
    UINT32 m_dwRejected = 0;
};
} // namespace SPL_TS
