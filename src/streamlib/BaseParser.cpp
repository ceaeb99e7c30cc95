/*
 * Scans byte by byte, asking the derived class's IsSync at each candidate.
 */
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
    // From position 0, 10 bytes with tail 3 end at 7.
    m_dwPosition = static_cast<UINT32>(m_dwLength - r);
    return nullptr;
}

} // namespace SPL
