/*
 * Collects one section piecewise into a growing buffer and hands it to the virtual Parse once its
 * last byte has arrived. AddAndParse drives the sequence: AddData opens or continues a section,
 * Append copies bytes and learns the total from the first three, and Parse runs in the call that
 * completes it. m_nFilled and m_nExpected carry the state between calls, so a call with
 * sectionStart set has to come first.
 */
#include "containers/ts/TSTable.h"

#include <cstring>

#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
void TSTable::CopyFrom(const TSTable& other)
{
    BaseHeaderSimple::operator=(other);
    table_id = other.table_id;
    section_syntax_indicator = other.section_syntax_indicator;
    private_indicator = other.private_indicator;
    section_length = other.section_length;
    table_id_extension = other.table_id_extension;
    version_number = other.version_number;
    current_next_indicator = other.current_next_indicator;
    section_number = other.section_number;
    last_section_number = other.last_section_number;
    if (other.m_pSection == nullptr)
    {
        FreeSection();
        return;
    }
    // The buffer this table has serves when it is large enough: a table copied each time it repeats allocates
    // once.
    ClearSection();
    // Takes the source's capacity, not its fill: Append does not grow the buffer once the total is
    // known, so a half-collected section needs room here for its remaining bytes.
    Reserve(other.m_nCapacity);
    std::memcpy(m_pSection.get(), other.m_pSection.get(), static_cast<size_t>(other.m_nFilled));
    m_nFilled = other.m_nFilled;
    m_nExpected = other.m_nExpected;
}

void TSTable::ClearSection()
{
    m_nFilled = 0;
    m_nExpected = kUnknown;
}

void TSTable::FreeSection()
{
    m_pSection.reset();
    m_nCapacity = 0;
    m_nFilled = 0;
    m_nExpected = kUnknown;
}

// Grows only, and carries over the m_nFilled bytes, because Append calls it with the three header
// bytes already stored.
void TSTable::Reserve(INT32 capacity)
{
    if (capacity <= m_nCapacity)
        return;
    std::unique_ptr<BYTE[]> larger(new BYTE[static_cast<size_t>(capacity)]);
    if (m_nFilled > 0)
        std::memcpy(larger.get(), m_pSection.get(), static_cast<size_t>(m_nFilled));
    m_pSection = std::move(larger);
    m_nCapacity = capacity;
}

// Returns the bytes consumed, which may be fewer than given. If 2 bytes arrived earlier and 100
// come now with section_length 13, one completes the header, the total becomes 16, 13 more are
// copied and 14 is returned.
INT32 TSTable::Append(const BYTE* data, INT32 size)
{
    INT32 taken = 0;
    if (m_nExpected == kUnknown)
    {
        // A section may start in the last byte or two of a packet's payload: its section_length then comes
        // with the next packet, and nothing is read from beyond the bytes given.
        const INT32 n = size < kSectionLengthEnd - m_nFilled ? size : kSectionLengthEnd - m_nFilled;
        std::memcpy(m_pSection.get() + m_nFilled, data, static_cast<size_t>(n));
        m_nFilled += n;
        taken = n;
        if (m_nFilled < kSectionLengthEnd)
            return taken;
        const BYTE* s = m_pSection.get();
        table_id = s[0];
        section_syntax_indicator = (s[1] >> 7) & 1;
        private_indicator = (s[1] >> 6) & 1;
        section_length = static_cast<WORD>(((s[1] & 0x0F) << 8) | s[2]);
        m_nExpected = section_length + kSectionLengthEnd;
        // May replace the buffer, after which s no longer points to live memory.
        Reserve(m_nExpected + kCRCSize);
    }
    const INT32 left = size - taken;
    const INT32 n = left < m_nExpected - m_nFilled ? left : m_nExpected - m_nFilled;
    std::memcpy(m_pSection.get() + m_nFilled, data + taken, static_cast<size_t>(n));
    m_nFilled += n;
    return taken + n;
}

bool TSTable::AddData(const BYTE* data, INT32* size, bool sectionStart)
{
    const INT32 given = data != nullptr && *size > 0 ? *size : 0;
    *size = 0;
    if (sectionStart)
    {
        // A section still being collected is abandoned here. If no bytes come with the start,
        // m_nFilled stays 0 and a later continuation is refused.
        m_nFilled = 0;
        m_nExpected = kUnknown;
        Reserve(kSectionLengthEnd + kCRCSize);
    }
    else if (m_pSection == nullptr || m_nFilled == 0 || (m_nExpected != kUnknown && m_nFilled > m_nExpected))
        return false;
    if (given > 0)
        *size = Append(data, given);
    return true;
}

bool TSTable::AddAndParse(const BYTE* data, INT32* size, bool sectionStart)
{
    // A continuation after the last byte takes nothing but leaves IsComplete true; without this
    // flag the same section would be parsed again.
    const bool wasComplete = !sectionStart && IsComplete();
    if (!AddData(data, size, sectionStart) || wasComplete || !IsComplete())
        return false;
    if (!Parse(m_pSection.get(), m_nFilled))
    {
        FreeSection();
        return false;
    }
    return true;
}

bool TSTable::Parse(const BYTE* data, INT32 size)
{
    // Virtual: a table's own Reset runs too, as in the PMT, where it empties the entries.
    Reset();
    SPL::BitstreamReader br;
    br.Init(data, size);
    table_id = static_cast<BYTE>(br.ReadBits(8));
    section_syntax_indicator = static_cast<BYTE>(br.ReadBit());
    private_indicator = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(2);
    section_length = static_cast<WORD>(br.ReadBits(12));
    table_id_extension = static_cast<WORD>(br.ReadBits(16));
    br.SkipBits(2);
    version_number = static_cast<BYTE>(br.ReadBits(5));
    current_next_indicator = static_cast<BYTE>(br.ReadBit());
    section_number = static_cast<BYTE>(br.ReadBits(8));
    last_section_number = static_cast<BYTE>(br.ReadBits(8));
    m_bValid = 1;
    return true;
}
} // namespace SPL_TS
