#include "streamlib/BaseParser.h"

namespace SPL
{
const BYTE* BaseParserSimple::FindNext()
{
    const BYTE* p = m_pData + m_dwPosition;
    INT64 r = static_cast<INT64>(m_dwLength) - m_dwPosition;
    while (r > m_dwMinimumTail)
    {
        if (IsSync(p))
            return Hit(p);
        --r;
        ++p;
    }
    m_dwPosition = static_cast<UINT32>(m_dwLength - r);
    return nullptr;
}

void BaseParserSimple::Skip(INT32 n)
{
    // Limited to the bytes from the unit start to the chunk end. Limited to what remains after the advance
    // instead, a parser whose advance is longer than its minimum tail (MPEG-4 visual: 4 and 3) would be left on
    // the unit it just found, and the next search would find it again, for ever.
    const UINT32 limit = GetUnitSize();
    const UINT32 limited = n <= 0 ? 0 : (static_cast<UINT32>(n) < limit ? static_cast<UINT32>(n) : limit);
    if (m_dwPosition == 0)
        m_dwPosition = limited;
    else
        m_dwPosition = m_dwPosition - m_dwAdvance + limited;
}
} // namespace SPL
