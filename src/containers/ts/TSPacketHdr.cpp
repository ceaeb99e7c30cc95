/*
 * Reads a packet header that keeps its own adaptation field.
 */
#include "containers/ts/TSPacketHdr.h"

namespace SPL_TS
{
bool TSPacketHdr::Read(const BYTE* data, UINT32 size)
{
    TSAdaptationField field;
    if (!ReadHeader(data, size, &field))
        return false;
    if (m_pAdaptationField != nullptr)
    {
        // The pointer still names the local field, which dies on return.
        m_pAdaptationField = new TSAdaptationField(field);
        m_bAdaptationFieldOwned = 1;
    }
    return true;
}
} // namespace SPL_TS
