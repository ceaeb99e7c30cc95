#include "streamlib/formats/mpa/AESParser.h"

#include "streamlib/formats/LeadByteScan.h"

namespace SPL_AES
{
const BYTE* AESParser::FindNext()
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    const BYTE* p =
        SPL::FindLeadByte(m_pData + m_dwPosition, m_pData + (m_dwLength - m_dwMinimumTail), 0xFF, &IsSyncAt);
    return p != nullptr ? Hit(p) : Miss();
}
} // namespace SPL_AES
