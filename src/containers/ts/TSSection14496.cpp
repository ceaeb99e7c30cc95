/*
 * Unwraps the SL packet of a section and keeps the object descriptors that its update command
 * carries. ParseSL checks the table header, lets the SL header reader find where the payload
 * starts, and hands the command's body to the inherited descriptor parser. OnOD merges each object
 * descriptor into the stored list, which FindESDescriptor searches.
 */
#include "containers/ts/TSSection14496.h"

#include "containers/mpeg4/MPEG4HdrSyncLayer.h"

namespace SPL_TS
{
namespace
{
// The long header ahead of the SL packet, and CRC_32 behind it: section_length counts 5 header bytes and the
// CRC besides the packet (ISO/IEC 13818-1 2.4.4.12).
constexpr INT32 kHeaderSize = 8;
constexpr INT32 kLengthOverhead = 9;
} // namespace

bool TSSection14496::ParseSL(const BYTE* data, INT32 length, const SPL_MPEG4::MPEG4DescriptorSLConfig& sl)
{
    if (data == nullptr || length < kHeaderSize)
        return false;
    TSTable::Parse(data, length);
    // Cleared after the base parse, so each failure below leaves the section marked invalid.
    m_bValid = 0;
    if (table_id != kTableId || section_length < kLengthOverhead || SectionEnd(length) < 0)
        return false;
    // The SL packet ends where CRC_32 begins.
    const BYTE* packet = data + kHeaderSize;
    // Not negative after the check above: a section_length of 9 gives an empty packet, 30 gives 21
    // bytes.
    const INT32 packetSize = static_cast<INT32>(section_length) - kLengthOverhead;
    SPL_MPEG4::MPEG4HdrSyncLayer header;
    if (!header.Read(packet, static_cast<UINT32>(packetSize), sl))
        return false;
    const INT32 at = static_cast<INT32>(header.GetHeaderSize());
    if (at < packetSize && packet[at] == SPL_MPEG4::kObjectDescrUpdateTag)
    {
        INT32 sizeBytes = 0;
        UINT32 size = 0;
        const INT32 left = packetSize - at - 1;
        // The size must fit behind its own size bytes: with 20 bytes left and a one-byte size
        // field, at most 19. A command that does not fit is skipped, yet the section still counts
        // as valid.
        if (ReadSize(packet + at + 1, left, &sizeBytes, &size) && size <= static_cast<UINT32>(left - sizeBytes))
            MPEG4DescriptorParser::Parse(packet + at + 1 + sizeBytes, static_cast<INT32>(size));
    }
    m_bValid = 1;
    return true;
}

void TSSection14496::OnOD(const SPL_MPEG4::MPEG4DescriptorOD& od)
{
    for (auto& stored : m_ObjectDescriptors)
    {
        if (stored->ObjectDescriptorID != od.ObjectDescriptorID)
            continue;
        for (const SPL_MPEG4::MPEG4DescriptorES& es : od.GetESDescriptors())
            stored->UpdateESDescriptor(es);
        return;
    }
    m_ObjectDescriptors.push_back(std::make_unique<SPL_MPEG4::MPEG4DescriptorOD>(od));
}

const SPL_MPEG4::MPEG4DescriptorES* TSSection14496::FindESDescriptor(WORD ES_ID) const
{
    for (const auto& od : m_ObjectDescriptors)
        if (const SPL_MPEG4::MPEG4DescriptorES* es = od->FindESDescriptor(ES_ID))
            return es;
    return nullptr;
}
} // namespace SPL_TS
