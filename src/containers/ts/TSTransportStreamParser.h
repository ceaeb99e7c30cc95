// The sync scanner of transport streams: finds the next 0x47 from which a whole 188-byte packet remains.
#pragma once

#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "platform/Types.h"
#include "streamlib/BaseParser.h"

namespace SPL_TS
{
class TSTransportStreamParser : public SPL::BaseParserSimple
{
public:
    TSTransportStreamParser() : BaseParserSimple(1, 1) {}

    bool IsSync(const BYTE* p) const override { return *p == 0x47; }
    // No unit while fewer than 188 bytes remain from the current position; those bytes are kept for the next
    // chunk. The 188 bytes from the sync byte are all a packet needs, so the last packet of a 192-byte stream,
    // which the file ends after 188, is found as well.
    const BYTE* FindNext() override
    {
        // In step, the next packet starts where the last one ended: the answer memchr would give, without the
        // call.
        if (m_dwLength - m_dwPosition >= TSPacketHdr::kPacketSize && m_pData[m_dwPosition] == TSPacketHdr::kSyncByte)
        {
            if (m_dwLength - m_dwPosition > kPrefetchDistance + 192)
            {
                // The packet's payload is read by the PES layer and the elementary parsers right after this, and
                // the packets come in order: the three cache lines of a packet some way ahead are asked for now,
                // so that they are there when their turn comes. Only a hint; nothing is read.
                const BYTE* ahead = m_pData + m_dwPosition + kPrefetchDistance;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
                __builtin_prefetch(ahead + 128);
            }
            return Hit(m_pData + m_dwPosition);
        }
        return FindNextOutOfStep();
    }
    // Takes the packet size over from a transport-stream consumer.
    void SetConsumer(SPL::BaseParserConsumer* consumer) override
    {
        if (consumer != m_pLastConsumer || (m_pConsumer != nullptr && m_pConsumer->GetPacketSize() != m_dwPacketSize))
            TakeConsumer(consumer);
    }

    UINT32 GetPacketSize() const { return m_dwPacketSize; }

private:
    const BYTE* FindNextOutOfStep();
    void TakeConsumer(SPL::BaseParserConsumer* consumer);

    // About 16 packets of 188 bytes ahead; 1, 2, 3 and 6 KiB ahead measured about alike.
    static constexpr UINT32 kPrefetchDistance = 3072;
    UINT32 m_dwPacketSize = 188;
    // The last consumer seen and its transport-stream side: the type test runs once per consumer, not per packet.
    SPL::BaseParserConsumer* m_pLastConsumer = nullptr;
    TSTransportStreamParserConsumer* m_pConsumer = nullptr;
};
} // namespace SPL_TS
