#include "streamlib/formats/h264/H264HdrFiller.h"

namespace SPL_H264
{
bool H264HdrFiller::Read(const BYTE* data, UINT32 size)
{
    Reset();
    // The forbidden bit is not looked at: filler carries no fields.
    if (!ReadNalHeader(data, size, 12))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
