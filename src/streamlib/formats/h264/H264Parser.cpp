#include "streamlib/formats/h264/H264Parser.h"

#include "streamlib/StartCode.h"

namespace SPL_H264
{
const BYTE* H264Parser::FindNext()
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    const BYTE* from = m_pData + m_dwPosition;
    const BYTE* limit = m_pData + (m_dwLength - m_dwMinimumTail);
    const BYTE* end = m_pData + m_dwLength;
    // A 4-byte start code at a candidate q < limit has its 00 00 01 at q + 1, so prefixes up to limit itself
    // count. The first prefix found decides: the byte scan meets its leading zero, if that is a candidate, first.
    const BYTE* p = SPL::FindStartCodePrefix(from, limit + 1, end);
    if (p == nullptr)
        return Miss();
    if (p > from && p[-1] == 0)
        return Hit(p - 1);
    if (p < limit)
        return Hit(p);
    return Miss();
}

UINT32 H264Parser::PassesOver(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                              bool headClean) const
{
    // FindNext tests the prefixes at 0 to length - tail: here those of the head (unless it is known to hold
    // none), the two that begin in its last two bytes, then every one of the rest, the untested last ones too.
    // Only the case where the tested ones reach the rest is answered.
    const UINT32 length = headSize + restSize;
    if (length <= m_dwMinimumTail || length - m_dwMinimumTail < headSize)
        return 0;
    // A prefix needs a zero pair, which payload seldom holds: the exact search only where one is.
    using SPL::StartCodeScan::HasZeroPair;
    if (!headClean && HasZeroPair(head, head + headSize) &&
        SPL::FindStartCodePrefix(head, head + headSize, head + headSize) != nullptr)
        return 0;
    auto at = [&](UINT32 i) { return i < headSize ? head[i] : rest[i - headSize]; };
    for (UINT32 q = headSize < 2 ? 0 : headSize - 2; q < headSize && q + 3 <= length; ++q)
        if (at(q) == 0 && at(q + 1) == 0 && at(q + 2) == 1)
            return 0;
    const BYTE* end = rest + restSize;
    if (HasZeroPair(rest, end) && SPL::FindStartCodePrefix(rest, end, end) != nullptr)
        return 0;
    return length - m_dwMinimumTail;
}

const BYTE* H264Parser::FindUnitEnd(const BYTE* data, UINT32 size)
{
    // The own start code is 00 00 01 at data or at data + 1; the next one starts after the NAL header byte.
    if (size < 4)
        return nullptr;
    const UINT32 header = data[2] == 1 ? 3 : 4;
    if (size <= header + 1)
        return nullptr;
    const BYTE* end = data + size;
    return SPL::FindStartCodePrefix(data + header + 1, end, end);
}
} // namespace SPL_H264
