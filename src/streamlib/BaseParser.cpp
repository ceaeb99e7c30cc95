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
    if (n < 0)
        n = 0;
    const UINT32 limited = static_cast<UINT32>(n) < GetRemaining() ? static_cast<UINT32>(n) : GetRemaining();
    if (m_dwPosition == 0)
        m_dwPosition = limited;
    else
        m_dwPosition = m_dwPosition - m_dwAdvance + limited;
}
} // namespace SPL
