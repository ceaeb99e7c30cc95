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

    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;
    // Resets the header and the adaptation field record; the packet size and the previous position stay.
    void Reset() override;

    // The packet size the container probe measured.
    void SetPacketSize(BYTE packetSize);
    UINT32 GetPacketSize() const { return m_dwPacketSize; }
    const TSPacketHdr& GetHeader() const { return m_Hdr; }

    // Units refused because the packet grid did not hold around them.
    UINT32 GetRejectedUnits() const { return m_dwRejected; }

private:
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
