// The sync scanner of transport streams: finds the next 0x47 from which a whole 188-byte packet remains.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace SPL_TS
{
class TSTransportStreamParserConsumer;

class TSTransportStreamParser : public SPL::BaseParserSimple
{
public:
    TSTransportStreamParser() : BaseParserSimple(1, 1) {}

    bool IsSync(const BYTE* p) const override { return *p == 0x47; }
    // No unit while fewer than 188 bytes remain from the current position; those bytes are kept for the next
    // chunk. The 188 bytes from the sync byte are all a packet needs, so the last packet of a 192-byte stream,
    // which the file ends after 188, is found as well.
    const BYTE* FindNext() override;
    // Takes the packet size over from a transport-stream consumer.
    void SetConsumer(SPL::BaseParserConsumer* consumer) override;

    UINT32 GetPacketSize() const { return m_dwPacketSize; }

private:
    UINT32 m_dwPacketSize = 188;
    // The last consumer seen and its transport-stream side: the type test runs once per consumer, not per packet.
    SPL::BaseParserConsumer* m_pLastConsumer = nullptr;
    TSTransportStreamParserConsumer* m_pConsumer = nullptr;
};
} // namespace SPL_TS
