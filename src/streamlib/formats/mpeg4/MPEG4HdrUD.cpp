/*
 * Accepts a unit as user data on its start code alone, so an empty body is valid too.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrUD.h"

#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
bool MPEG4HdrUD::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_USER_DATA))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
