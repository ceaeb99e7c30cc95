/*
 * Reads the single profile and level byte that follows the sequence start code.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrVisObjSeqStart.h"

#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
bool MPEG4HdrVisObjSeqStart::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VISUAL_OBJECT_SEQUENCE_START))
        return false;
    // Four bytes hold just the start code, so more data may complete it.
    if (size < 5)
    {
        m_bCut = 1;
        return false;
    }
    profile_and_level_indication = data[4];
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
