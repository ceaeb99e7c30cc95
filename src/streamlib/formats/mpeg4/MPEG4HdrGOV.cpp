/*
 * Reads the time code and link flags behind the start code in one pass and judges the result only
 * afterwards.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrGOV.h"

#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
bool MPEG4HdrGOV::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_GROUP_OF_VOP))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size);
    time_code_hours = static_cast<BYTE>(br.ReadBits(5));
    time_code_minutes = static_cast<BYTE>(br.ReadBits(6));
    const UINT32 marker = br.ReadBit();
    time_code_seconds = static_cast<BYTE>(br.ReadBits(6));
    closed_gov = static_cast<BYTE>(br.ReadBit());
    broken_link = static_cast<BYTE>(br.ReadBit());
    // This comes before the marker test, so a header that ends early is reported as cut and not as
    // a bad marker.
    if (RanOut(br))
    {
        m_bCut = 1;
        return false;
    }
    if (marker == 0)
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
