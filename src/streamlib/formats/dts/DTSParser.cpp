#include "streamlib/formats/dts/DTSParser.h"

#include "streamlib/formats/LeadByteScan.h"

namespace SPL_DTS
{
const BYTE* DTSParser::FindNext()
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    const BYTE* p =
        SPL::FindLeadByte(m_pData + m_dwPosition, m_pData + (m_dwLength - m_dwMinimumTail), 0x7F, &IsSyncAt);
    return p != nullptr ? Hit(p) : Miss();
}
} // namespace SPL_DTS
