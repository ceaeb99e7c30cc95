#include "containers/ts/TSTablePMT.h"

#include <cstring>

#include "containers/ts/CheckCRC32.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
void TSTablePMT::Reset()
{
    TSTable::Reset();
    m_Entries.clear();
    program_info_length = 0;
}

bool TSTablePMT::Parse(const BYTE* data, INT32 size)
{
    // ReadHeader resets the table, which empties the entries: the ones the last section left are kept aside
    // from it to be parsed over.
    std::vector<ESEntry> left;
    left.swap(m_Entries);
    ReadHeader(data, size);
    m_Entries.swap(left);
    EntriesInPlace<ESEntry> entries(m_Entries);
    if (table_id != 0x02)
        return false;
    program_number = table_id_extension;
    const INT32 end = SectionEnd(size);
    if (end < 12)
        return false;

    SPL::BitstreamReader br;
    br.Init(data + 8, 4);
    br.SkipBits(3);
    PCR_PID = static_cast<WORD>(br.ReadBits(13));
    br.SkipBits(4);
    program_info_length = static_cast<WORD>(br.ReadBits(12));
    if (program_info_length >= 1 && program_info_length < kProgramInfoSize && end - 12 > program_info_length)
        std::memcpy(m_ProgramInfo.data(), data + 12, program_info_length);

    const INT32 loopStart = 12 + program_info_length;
    if (end < loopStart)
        return false;
    // Signed: a program_info that reaches into CRC_32 leaves no loop at all, not one of thousands of bytes.
    const INT32 loopLength = static_cast<INT32>(section_length) - 13 - program_info_length;
    if (loopLength < 0)
        return false;
    // The loop ends where CRC_32 begins; every entry and its ES_info lie within it.
    const INT32 loopEnd = loopStart + loopLength;
    INT32 pos = loopStart;
    bool pcrListed = false;
    while (loopEnd - pos >= 5)
    {
        br.Init(data + pos, 5);
        ESEntry& e = entries.Next();
        e.stream_type = static_cast<BYTE>(br.ReadBits(8));
        br.SkipBits(3);
        e.elementary_PID = static_cast<WORD>(br.ReadBits(13));
        br.SkipBits(4);
        e.ES_info_length = static_cast<WORD>(br.ReadBits(12));
        pos += 5;
        if (e.ES_info_length > loopEnd - pos)
            return false;
        e.ES_info.assign(data + pos, data + pos + e.ES_info_length);
        pos += e.ES_info_length;
        pcrListed = pcrListed || e.elementary_PID == PCR_PID;
        entries.Keep();
    }
    // The PCR PID always belongs to the program, also when it carries no elementary stream.
    if (!pcrListed)
    {
        ESEntry& pcr = entries.Next();
        pcr.stream_type = 0;
        pcr.elementary_PID = PCR_PID;
        pcr.ES_info_length = 0;
        pcr.ES_info.clear();
        entries.Keep();
    }
    if (!CheckCRC32(data, end))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
