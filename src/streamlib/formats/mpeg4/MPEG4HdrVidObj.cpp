/*
 * Checks for a start code in the video object range and takes the id from the low five bits of its
 * last byte.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrVidObj.h"

#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
bool MPEG4HdrVidObj::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VIDEO_OBJECT_FIRST, MPEG4_VIDEO_OBJECT_LAST))
        return false;
    video_object_id = data[3] & 0x1F;
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
