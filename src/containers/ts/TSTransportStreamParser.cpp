/*
 * Searches ahead for a sync byte when the inline check in FindNext fails, and refreshes the cached
 * consumer and packet size when SetConsumer sees either differ.
 */
#include "containers/ts/TSTransportStreamParser.h"

#include <cstring>

#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"

namespace SPL_TS
{
const BYTE* TSTransportStreamParser::FindNextOutOfStep()
{
    constexpr UINT32 packet = TSPacketHdr::kPacketSize;
    if (m_dwLength - m_dwPosition < packet)
        return nullptr;
    // Candidates are the positions from which a whole packet remains.
    const UINT32 last = m_dwLength - packet;
    const void* hit = std::memchr(m_pData + m_dwPosition, TSPacketHdr::kSyncByte, last - m_dwPosition + 1);
    if (hit != nullptr)
        return Hit(static_cast<const BYTE*>(hit));
    // With 400 bytes and no hit, the position becomes 213: the 187 bytes left may still start a
    // packet once more data comes.
    m_dwPosition = last + 1;
    return nullptr;
}

void TSTransportStreamParser::TakeConsumer(SPL::BaseParserConsumer* consumer)
{
    if (consumer != m_pLastConsumer)
    {
        m_pLastConsumer = consumer;
        m_pConsumer = dynamic_cast<TSTransportStreamParserConsumer*>(consumer);
    }
    // An unchanged consumer gets here too, since its CheckSpacing can change the size.
    if (m_pConsumer != nullptr && m_pConsumer->GetPacketSize() != m_dwPacketSize)
        m_dwPacketSize = m_pConsumer->GetPacketSize();
}
} // namespace SPL_TS
