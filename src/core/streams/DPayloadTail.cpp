#include "core/streams/DPayloadTail.h"

#include <algorithm>
#include <cstring>

namespace DMX::STREAMS
{
namespace
{
// The first few bytes of a chunk joined to the kept ones: enough for most headers; more are joined only when
// the kept header is not complete with them.
constexpr UINT32 FIRST_JOIN = 64;
} // namespace

void DPayloadTail::Parse(SPL::ParserProcessorBase& processor, LONGLONG position, const BYTE* data, UINT32 size,
                         BYTE first, const SPL::BaseParser* scan)
{
    const UINT32 skipped = std::min(m_dwSkip, size);
    m_dwSkip -= skipped;
    if (skipped != 0)
        first = 0;
    position += skipped;
    data += skipped;
    size -= skipped;
    if (size == 0)
        return;
    UINT32 at = 0;
    if (scan != nullptr && PassOver(*scan, position, data, size))
        return;
    m_bKeptClean = 0;
    if (m_dwKept != 0)
    {
        const UINT64 handled = ParseJoined(processor, data, size);
        if (handled >= size)
        {
            m_dwSkip = static_cast<UINT32>(std::min<UINT64>(handled - size, 0xFFFFFFFFu));
            return;
        }
        at = static_cast<UINT32>(handled);
        first = 0;
    }
    processor.Process(position + at, data + at, size - at, 0, first);
    KeepRest(processor, position + at, data + at, size - at);
}

UINT64 DPayloadTail::ParseJoined(SPL::ParserProcessorBase& processor, const BYTE* data, UINT32 size)
{
    UINT32 take = std::min(size, FIRST_JOIN);
    for (;;)
    {
        std::memcpy(m_Join + m_dwKept, data, take);
        const UINT32 total = m_dwKept + take;
        processor.Process(m_llKeptPosition, m_Join, total, 0, 0);
        const UINT32 unconsumed = processor.GetUnconsumed();
        const UINT32 processed = std::min(processor.GetProcessed(), total);
        if (unconsumed != 0)
        {
            m_dwKept = 0;
            return static_cast<UINT64>(take) + unconsumed;
        }
        if (processed >= m_dwKept)
        {
            // The kept bytes are through; the chunk goes on where it lies.
            const UINT32 at = processed - m_dwKept;
            m_dwKept = 0;
            return at;
        }
        if (take == size)
        {
            // The whole chunk joined and all of it still waits: kept for the next chunk, at most the last
            // MAX_KEPT bytes of it.
            const UINT32 from = std::max(processed, total - std::min(total, MAX_KEPT));
            std::memmove(m_Join, m_Join + from, total - from);
            m_dwKept = total - from;
            m_llKeptPosition += from;
            return size;
        }
        std::memmove(m_Join, m_Join + processed, m_dwKept - processed);
        m_dwKept -= processed;
        m_llKeptPosition += processed;
        const UINT32 room = static_cast<UINT32>(sizeof(m_Join)) - m_dwKept;
        if (take >= room)
        {
            // A unit longer than the buffer: given up, and the chunk parsed from its start.
            m_dwKept = 0;
            return 0;
        }
        take = std::min({size, take * 2, room});
    }
}

void DPayloadTail::KeepRest(const SPL::ParserProcessorBase& processor, LONGLONG position, const BYTE* data,
                            UINT32 size)
{
    m_dwKept = 0;
    const UINT32 unconsumed = processor.GetUnconsumed();
    if (unconsumed != 0)
    {
        m_dwSkip = unconsumed;
        return;
    }
    const UINT32 processed = std::min(processor.GetProcessed(), size);
    const UINT32 from = std::max(processed, size - std::min(size, MAX_KEPT));
    std::memcpy(m_Join, data + from, size - from);
    m_dwKept = size - from;
    m_llKeptPosition = position + from;
}
} // namespace DMX::STREAMS
