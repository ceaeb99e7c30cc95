/*
 * Decodes the NAL header byte, behind a start code or at the front of a bare unit, and leaves the
 * payload to derived records.
 */
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
bool H264HdrNU::ReadNalHeader(const BYTE* data, UINT32 size, BYTE expectedType)
{
    m_cbStartCode = H264StartCodeLength(data, size);
    if (m_cbStartCode == 0)
        return false;
    // A non-zero length guarantees a byte after the start code, so the index is in range: 00 00 01
    // 67 gives length 3, nal_ref_idc 3 and type 7.
    SetNalHeader(data[m_cbStartCode]);
    return expectedType == 0 || nal_unit_type == expectedType;
}

bool H264HdrNU::OpenNalUnit(const BYTE* nal, UINT32 size, BYTE expectedType, SPL::BitstreamReader& br)
{
    if (nal == nullptr || size < 1)
        return false;
    // Stored even when the type check then fails; nal_ref_idc and m_cbStartCode keep their earlier
    // values.
    nal_unit_type = static_cast<BYTE>(nal[0] & 0x1F);
    if (nal_unit_type != expectedType || IsForbiddenBitSet(nal[0]))
        return false;
    br.Init(nal + 1, H264ReaderSize(size - 1));
    return true;
}

bool H264HdrNU::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadNalHeader(data, size, 0) || IsForbiddenBitSet(data[m_cbStartCode]))
        return false;
    // ITU-T H.264 Table 7-1: 1 to 21 are the types this library knows; 0 and 22 and above are unspecified or
    // reserved.
    if (nal_unit_type < 1 || nal_unit_type > 21)
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
