#include "containers/ps/PESCarrierCursor.h"

#include "containers/ps/PSPesPacket.h"
#include "streamlib/StartCode.h"

namespace SPL_PS
{
bool FindPacketStart(const BYTE* data, UINT32 count, bool mpeg1Pack, UINT32* offset)
{
    if (count < 4)
        return false;
    const BYTE* end = data + count;
    const BYTE* limit = end - 3;
    const BYTE packMask = mpeg1Pack ? 0xF0 : 0xC0;
    const BYTE packBits = mpeg1Pack ? 0x20 : 0x40;
    for (const BYTE* p = SPL::FindStartCodePrefix(data, limit, end); p != nullptr;
         p = SPL::FindStartCodePrefix(p + 1, limit, end))
    {
        if (PSPesPacket::IsPESStartCode(p) || (p[3] == 0xBA && end - p > 4 && (p[4] & packMask) == packBits))
        {
            *offset = static_cast<UINT32>(p - data);
            return true;
        }
    }
    return false;
}

void PESCarrierCursor::Start(const SPL::BaseEvent& e, UINT32 packetSize, bool delimited, FindPacketStartFn find,
                             SPL::BaseEventConsumer* carrier, SPL::SkipInfo* info)
{
    const UINT32 length = e.m_dwLength;
    UINT32 skip;
    if (packetSize != 0)
    {
        skip = length < packetSize ? length : packetSize;
        m_dwRemaining = packetSize > skip ? packetSize - skip : 0;
    }
    else if (delimited)
    {
        // The transport layer tells where the packet ends.
        skip = length;
        m_dwRemaining = UNBOUNDED;
    }
    else
    {
        UINT32 next = 0;
        if (length > 1 && find(e.m_pData + 1, length - 1, &next))
        {
            // The packet ends where the next one begins; nothing of it is left for later chunks.
            skip = next + 1;
            m_dwRemaining = 0;
        }
        else
        {
            skip = length > UNTESTED_TAIL ? length - UNTESTED_TAIL : length;
            m_dwRemaining = UNBOUNDED;
        }
    }
    info->skip = skip;
    info->remaining = m_dwRemaining;
    info->payloadConsumer = carrier;
    m_llNextPosition = e.m_llPosition + skip;
}

bool PESCarrierCursor::Continue(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity,
                                FindPacketStartFn find, SPL::SkipInfo* info, SPL::BaseEvent* payload)
{
    if (m_dwRemaining == 0)
    {
        // Reset since the packet began: nothing of this chunk is ours.
        info->skip = 0;
        info->remaining = 0;
        return false;
    }
    // Bytes presented again that this packet took before are dropped. The distance is taken in 64 bits and
    // compared with the chunk before anything is subtracted, so a far position cannot wrap into a small drop.
    UINT32 drop = 0;
    const LONGLONG distance = m_llNextPosition - position;
    if (distance > 0)
    {
        if (distance >= static_cast<LONGLONG>(size))
        {
            info->skip = size;
            return false;
        }
        drop = static_cast<UINT32>(distance);
    }
    const BYTE* fresh = data + drop;
    const UINT32 left = size - drop;
    UINT32 taken;
    if (m_dwRemaining != UNBOUNDED)
    {
        taken = m_dwRemaining < left ? m_dwRemaining : left;
        m_dwRemaining -= taken;
    }
    else
    {
        UINT32 next = 0;
        if (find != nullptr && find(fresh, left, &next))
        {
            taken = next;
            m_dwRemaining = 0;
        }
        else
            taken = left > UNTESTED_TAIL ? left - UNTESTED_TAIL : 0;
    }
    // The processor resumes parsing at skip, so it counts the dropped bytes too.
    info->skip = drop + taken;
    info->remaining = m_dwRemaining;
    m_llNextPosition = position + drop + taken;
    if (taken == 0)
        return false;
    payload->Set(position + drop, fresh, taken, discontinuity);
    return true;
}

void PESCarrierCursor::SetPacketPayload(const SPL::BaseEvent& e, UINT32 headerSize, UINT32 skip,
                                        SPL::BaseEvent* payload)
{
    // A header longer than what the chunk holds leaves an empty payload whose pointer stays inside the chunk.
    const UINT32 inChunk = headerSize < e.m_dwLength ? headerSize : e.m_dwLength;
    payload->Set(e.m_llPosition + headerSize, e.m_pData + inChunk, skip > headerSize ? skip - headerSize : 0,
                 e.m_bDiscontinuity);
}
} // namespace SPL_PS
