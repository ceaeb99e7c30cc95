/*
 * Decodes a network information section in two stages: the network-wide descriptors are copied to
 * a fixed array, then the transport stream loop fills the entries. Extent and CRC are checked
 * before any loop is read, and the table becomes valid at the very end.
 */
#include "containers/ts/TSTableNIT.h"

#include <cstring>

#include "containers/ts/CheckCRC32.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
bool TSTableNIT::Parse(const BYTE* data, INT32 size)
{
    EntriesInPlace<NitEntry> entries(m_Entries);
    ReadHeader(data, size);
    const INT32 end = SectionEnd(size);
    if (end < 0 || !CheckCRC32(data, end))
        return false;
    // 0x40 describes the actual network, 0x41 another one.
    if (table_id != 0x40 && table_id != 0x41)
        return false;
    if (end < 10)
        return false;
    SPL::BitstreamReader br;
    br.Init(data + 8, 2);
    br.SkipBits(4);
    network_descriptors_length = static_cast<WORD>(br.ReadBits(12));
    // The 8-byte header, both loop lengths and CRC_32 surround the network descriptors.
    if (network_descriptors_length > end - 16)
        return false;
    std::memcpy(m_NetworkDescriptors, data + 10, network_descriptors_length);

    INT32 pos = 10 + network_descriptors_length;
    br.Init(data + pos, 2);
    br.SkipBits(4);
    INT32 loopLeft = static_cast<INT32>(br.ReadBits(12));
    pos += 2;
    // Entries lie within transport_stream_loop_length and before CRC_32 alike.
    const INT32 crcStart = end - kCRCSize;
    // With loopLeft 20, an entry with 8 descriptor bytes leaves 6, room for one more without
    // descriptors. A tail under 6 bytes is ignored.
    while (loopLeft >= 6 && crcStart - pos >= 6)
    {
        NitEntry& e = entries.Next();
        br.Init(data + pos, 6);
        e.transport_stream_id = static_cast<WORD>(br.ReadBits(16));
        e.original_network_id = static_cast<WORD>(br.ReadBits(16));
        br.SkipBits(4);
        const INT32 length = static_cast<INT32>(br.ReadBits(12));
        pos += 6;
        loopLeft -= 6;
        // Entries kept before this one stay in the list, but the table is not valid.
        if (length > loopLeft || length > crcStart - pos)
            return false;
        e.SetDescriptors(data + pos, static_cast<UINT32>(length));
        pos += length;
        loopLeft -= length;
        entries.Keep();
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
