#include "streamlib/formats/ac3/AC3Parser.h"

#include <cstring>

namespace SPL_AC3
{
bool AC3Parser::IsSync(const BYTE* p) const
{
    if (p[0] == 0x0B && p[1] == 0x77)
    {
        m_bStandardByteOrder = 1;
        return true;
    }
    if (p[0] == 0x77 && p[1] == 0x0B)
    {
        m_bStandardByteOrder = 0;
        return true;
    }
    return false;
}

const BYTE* AC3Parser::FindNext()
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    // Candidates are [from, limit). A 0x77 at q is the second byte of a sync at q - 1 or the first of one at q;
    // q - 1 is tested first, as the byte scan reaches it first.
    const BYTE* from = m_pData + m_dwPosition;
    const BYTE* limit = m_pData + (m_dwLength - m_dwMinimumTail);
    const BYTE* search = from;
    while (search <= limit)
    {
        const BYTE* q = static_cast<const BYTE*>(std::memchr(search, 0x77, static_cast<size_t>(limit - search) + 1));
        if (q == nullptr)
            break;
        if (q > from && q[-1] == 0x0B)
        {
            m_bStandardByteOrder = 1;
            return Hit(q - 1);
        }
        if (q < limit && q[1] == 0x0B)
        {
            m_bStandardByteOrder = 0;
            return Hit(q);
        }
        search = q + 1;
    }
    return Miss();
}
} // namespace SPL_AC3
