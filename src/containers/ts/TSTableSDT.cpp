/*
 * Turns one service description section, for the actual or another transport stream, into a list
 * of services. Parse reads the common header first because the table_id and section end it tests
 * come from there, and marks the table valid only once every check and the whole service loop have
 * passed.
 */
#include "containers/ts/TSTableSDT.h"

#include "containers/ts/CheckCRC32.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
namespace
{
// service_id up to free_CA_mode.
void ReadService(SPL::BitstreamReader& br, TSTableSDT::SDTEntry& e)
{
    e.service_id = static_cast<WORD>(br.ReadBits(16));
    br.SkipBits(6);
    e.EIT_schedule_flag = static_cast<BYTE>(br.ReadBit());
    e.EIT_present_following_flag = static_cast<BYTE>(br.ReadBit());
    e.running_status = static_cast<BYTE>(br.ReadBits(3));
    e.free_CA_mode = static_cast<BYTE>(br.ReadBit());
}
} // namespace

bool TSTableSDT::Parse(const BYTE* data, INT32 size)
{
    EntriesInPlace<SDTEntry> entries(m_Entries);
    ReadHeader(data, size);
    // 0x42 describes the actual transport stream, 0x46 another one; both read alike.
    if (table_id != 0x42 && table_id != 0x46)
        return false;
    const INT32 end = SectionEnd(size);
    // Offset 11 is where the service loop starts: 8 header bytes, 2 of original_network_id and 1
    // reserved.
    if (end < 11 || !CheckCRC32(data, end))
        return false;
    SPL::BitstreamReader br;
    br.Init(data + 8, 2);
    original_network_id = static_cast<WORD>(br.ReadBits(16));
    // The 5 fixed bytes of a service are the 28 bits ReadService takes plus a 12-bit descriptor
    // length.
    if (!ReadEntries(data, 11, end, 5, entries, &ReadService))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
