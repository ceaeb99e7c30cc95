/*
 * Checks and strips the start code and two-byte NAL header that come before the fields of each
 * unit.
 */
#include "streamlib/formats/hevc/HEVCNalUnit.h"

#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_HEVC
{
const BYTE* HEVCNalUnit::ReadNalHeader(const BYTE* data, UINT32 size)
{
    // Annex B start codes are those of H.264.
    m_cbStartCode = SPL_H264::H264StartCodeLength(data, size);
    if (m_cbStartCode == 0 || size - m_cbStartCode < 2)
    {
        m_cbStartCode = 0;
        return nullptr;
    }
    const BYTE header = data[m_cbStartCode];
    if ((header & 0x80) != 0 || (header & 0x01) != 0)
        return nullptr;
    // A first header byte of 0x42 gives 0x21, type 33, an SPS. Rejected headers leave the former
    // type in place.
    nal_unit_type = (header >> 1) & 0x3F;
    return data + m_cbStartCode + 2;
}
} // namespace SPL_HEVC
