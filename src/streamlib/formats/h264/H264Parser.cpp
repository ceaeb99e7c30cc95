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
