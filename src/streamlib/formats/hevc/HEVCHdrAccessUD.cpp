/*
 * Recognises an access unit delimiter by its NAL header alone; failure leaves the record invalid.
 */
#include "streamlib/formats/hevc/HEVCHdrAccessUD.h"

namespace SPL_HEVC
{
bool HEVCHdrAccessUD::Read(const BYTE* data, UINT32 size)
{
    m_bValid = 0;
    if (ReadNalHeader(data, size) == nullptr || nal_unit_type != kHEVCNalAUD)
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_HEVC
