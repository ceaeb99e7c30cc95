#include "streamlib/formats/h264/H264ParserProcessorNALU.h"

#include <algorithm>

namespace SPL_H264
{
namespace
{
UINT64 ReadPrefix(const BYTE* p)
{
    return (static_cast<UINT64>(p[0]) << 24) | (static_cast<UINT64>(p[1]) << 16) | (static_cast<UINT64>(p[2]) << 8) |
           p[3];
}
} // namespace

void H264ParserProcessorNALU::Reset()
{
    m_bPlaceKept = 0;
    ParserProcessorInPlace::Reset();
}

void H264ParserProcessorNALU::LosePlace()
{
    m_Buffer.Clear();
    m_nCarriedSkip = 0;
    m_bPlaceKept = 0;
}

bool H264ParserProcessorNALU::IsOversized(UINT64 length)
{
    // In 64 bits: a prefix near 2^32 must not wrap below the limit and then consume nothing.
    if (length + PREFIX_SIZE <= MAX_UNIT_SIZE)
        return false;
    ++m_dwOversizedUnits;
    LosePlace();
    return true;
}

bool H264ParserProcessorNALU::TakeUnit(LONGLONG prefixPosition, UINT64 length, Input& input, BYTE& discontinuity)
{
    const UINT32 present = static_cast<UINT32>(std::min<UINT64>(length, input.left));
    // An empty unit carries not even a NAL header.
    if (present != 0)
    {
        if (SPL::BaseEvent* event = m_Consumer.OnNalUnit(prefixPosition, input.data, present))
        {
            if (discontinuity != 0)
            {
                event->Set(event->m_llPosition, event->m_pData, event->m_dwLength, 1);
                discontinuity = 0;
            }
            m_Info.skip = 0;
            m_Stream.OnEvent(event, &m_Info);
            m_Info.skip = 0;
        }
    }
    if (present < length)
    {
        // Parsed from the part present; the rest is passed over in the following inputs.
        m_nCarriedSkip = static_cast<INT32>(length - present);
        return false;
    }
    input.Take(present);
    m_dwProcessed += present;
    return true;
}

bool H264ParserProcessorNALU::Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity,
                                      BYTE payloadStart)
{
    // The block buffer keeps only the bytes of a length prefix cut by the end of an input: the units are read
    // where the caller's bytes lie, nothing of them is copied.
    m_Buffer.Allocate(2 * PREFIX_SIZE);
    if (size == 0)
        return true;
    if (discontinuity != 0)
        LosePlace();
    m_dwProcessed = 0;
    if (payloadStart != 0)
        m_bPlaceKept = 1;
    else if (m_bPlaceKept == 0)
        return false;

    // The rest of a unit that an earlier input cut.
    const UINT32 skip = static_cast<UINT32>(m_nCarriedSkip);
    if (skip >= size)
    {
        m_nCarriedSkip -= static_cast<INT32>(size);
        return true;
    }
    m_nCarriedSkip = 0;
    Input input{data + skip, size - skip, position + skip};

    // A prefix begun in an earlier input is completed from this one; its unit's bytes follow here.
    if (m_Buffer.GetDataSize() != 0)
    {
        const UINT32 need = std::min(PREFIX_SIZE - std::min(PREFIX_SIZE, m_Buffer.GetDataSize()), input.left);
        m_Buffer.Append(input.position, input.data, static_cast<INT32>(need));
        input.Take(need);
        m_dwProcessed += need;
        if (m_Buffer.GetDataSize() < PREFIX_SIZE)
            return true;
        const UINT64 length = ReadPrefix(m_Buffer.GetReadPtr());
        if (IsOversized(length) || (length != 0 && input.left == 0))
            return true;
        const LONGLONG prefixPosition = m_Buffer.GetPosition(0);
        m_Buffer.Clear();
        if (!TakeUnit(prefixPosition, length, input, discontinuity))
            return true;
    }

    while (input.left >= PREFIX_SIZE)
    {
        const UINT64 length = ReadPrefix(input.data);
        if (IsOversized(length))
            return true;
        // A prefix with none of its unit's bytes waits for them, as a cut prefix does.
        if (length != 0 && input.left == PREFIX_SIZE)
            break;
        const LONGLONG prefixPosition = input.position;
        input.Take(PREFIX_SIZE);
        m_dwProcessed += PREFIX_SIZE;
        if (!TakeUnit(prefixPosition, length, input, discontinuity))
            return true;
    }
    // Fewer than four bytes, or a prefix alone: kept for the next input.
    if (input.left != 0)
        m_Buffer.Append(input.position, input.data, static_cast<INT32>(input.left));
    return true;
}
} // namespace SPL_H264
