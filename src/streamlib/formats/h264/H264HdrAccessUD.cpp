/*
 * Accepts a delimiter by its header byte alone, with or without a start code; m_bValid is set only
 * after type and forbidden bit pass.
 */
#include "streamlib/formats/h264/H264HdrAccessUD.h"

namespace SPL_H264
{
bool H264HdrAccessUD::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 9))
        return false;
    m_bValid = 1;
    return true;
}

bool H264HdrAccessUD::ReadNalUnit(const BYTE* nal, UINT32 size)
{
    Reset();
    if (!ReadNalUnitHeader(nal, size) || nal_unit_type != 9)
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
