/*
 * Reads the size and control offset at the head of a DVD sub-picture unit and counts the bytes
 * gathered for it. A payload start restarts the count and later chunks add to it; copying,
 * assignment and reset carry the three fields along with the base's state.
 */
#include "containers/templates/SUBPStreamDescriptor.h"

namespace SPL_SUBP
{
SUBPStreamDescriptor::SUBPStreamDescriptor(const SUBPStreamDescriptor& other)
    : BaseStreamDescriptor(other), m_wUnitSize(other.m_wUnitSize), m_wControlOffset(other.m_wControlOffset),
      m_dwGathered(other.m_dwGathered)
{
}

SUBPStreamDescriptor& SUBPStreamDescriptor::operator=(const SUBPStreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_wUnitSize = other.m_wUnitSize;
    m_wControlOffset = other.m_wControlOffset;
    m_dwGathered = other.m_dwGathered;
    return *this;
}

void SUBPStreamDescriptor::Reset()
{
    m_wUnitSize = 0;
    m_wControlOffset = 0;
    m_dwGathered = 0;
    BaseStreamDescriptor::Reset();
}

bool SUBPStreamDescriptor::Detect(const BYTE* data, UINT32 size, bool payloadStart)
{
    if (payloadStart)
    {
        // A payload cut before the unit header leaves both values unknown rather than read from beyond it.
        m_wUnitSize = 0;
        m_wControlOffset = 0;
        if (size >= UNIT_HEADER_BYTES)
        {
            // Big-endian, behind the id byte: 20 0A 00 09 F0 gives size 0x0A00 and control offset
            // 0x09F0.
            m_wUnitSize = static_cast<WORD>((data[1] << 8) | data[2]);
            m_wControlOffset = static_cast<WORD>((data[3] << 8) | data[4]);
        }
        // Zero also stands for no unit begun, so a continuation after an empty start is refused.
        m_dwGathered = 0;
    }
    else if (m_dwGathered == 0)
        return false;
    m_dwGathered += size;
    return true;
}
} // namespace SPL_SUBP
