/*
 * Decodes an event information section whose bytes were already collected. Parse checks the
 * table_id range, the section's extent and its CRC before it reads the fixed fields, then lets
 * ReadEntries walk the events with ReadEvent as the per-entry reader. The valid flag is set last,
 * so a refused section leaves the table invalid.
 */
#include "containers/ts/TSTableEIT.h"

#include "containers/ts/CheckCRC32.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
namespace
{
// event_id up to free_CA_mode.
void ReadEvent(SPL::BitstreamReader& br, TSTableEIT::EITEntry& e)
{
    // These reads must add up to 84 bits, since ReadEntries takes the 12-bit loop length right
    // after them: together the 12 bytes passed as the fixed size.
    e.event_id = static_cast<WORD>(br.ReadBits(16));
    e.start_time = static_cast<UINT64>(br.ReadBits(8)) << 32;
    e.start_time |= br.ReadBits(32);
    e.duration = br.ReadBits(24);
    e.running_status = static_cast<BYTE>(br.ReadBits(3));
    e.free_CA_mode = static_cast<BYTE>(br.ReadBit());
}
} // namespace

bool TSTableEIT::Parse(const BYTE* data, INT32 size)
{
    EntriesInPlace<EITEntry> entries(m_Entries);
    ReadHeader(data, size);
    // Present/following and schedule tables, of this and of other transport streams.
    if (table_id < 0x4E || table_id > 0x6F)
        return false;
    const INT32 end = SectionEnd(size);
    if (end < 14 || !CheckCRC32(data, end))
        return false;
    SPL::BitstreamReader br;
    br.Init(data + 8, 6);
    transport_stream_id = static_cast<WORD>(br.ReadBits(16));
    original_network_id = static_cast<WORD>(br.ReadBits(16));
    segment_last_section_number = static_cast<BYTE>(br.ReadBits(8));
    last_table_id = static_cast<BYTE>(br.ReadBits(8));
    if (!ReadEntries(data, 14, end, 12, entries, &ReadEvent))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
