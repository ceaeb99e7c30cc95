/*
 * Accepts a unit by its user data start code and marks the record valid, parsing no payload.
 */
#include "streamlib/formats/mpv/VESHdrUserData.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
bool VESHdrUserData::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, VES_USER_DATA_START_CODE))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_VES
