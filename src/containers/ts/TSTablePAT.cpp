/*
 * Turns a program association section into a list of program numbers and PIDs, sizing the list
 * from section_length before reading it. A refused section leaves the list empty and the table
 * invalid.
 */
#include "containers/ts/TSTablePAT.h"

#include "containers/ts/CheckCRC32.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
bool TSTablePAT::Parse(const BYTE* data, INT32 size)
{
    m_Entries.clear();
    ReadHeader(data, size);
    if (table_id != 0x00 || size < 8)
        return false;
    const INT32 end = SectionEnd(size);
    // The loop lies between the 5 bytes after section_length and the CRC_32 field.
    const INT32 count = (static_cast<INT32>(section_length) - 9) / 4;
    // A section_length of 21 gives 3 entries; 12 or less gives none and is refused.
    if (end < 0 || count <= 0 || !CheckCRC32(data, end))
        return false;
    SPL::BitstreamReader br;
    br.Init(data + 8, count * 4);
    m_Entries.resize(static_cast<size_t>(count));
    for (Entry& e : m_Entries)
    {
        e.program_number = static_cast<WORD>(br.ReadBits(16));
        br.SkipBits(3);
        e.PID = static_cast<WORD>(br.ReadBits(13));
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
