// One PSI or SI section (ISO/IEC 13818-1 2.4.4, ETSI EN 300 468 5.2) collected from the packets that carry it,
// with its long header. Each table derives from it and parses the section once it is complete.
#pragma once

#include <memory>
#include <vector>

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_TS
{
class TSTable : public SPL::BaseHeaderSimple
{
public:
    TSTable() = default;
    TSTable(const TSTable& other) { CopyFrom(other); }
    TSTable& operator=(const TSTable& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~TSTable() override = default;

    // Clears the valid flag only.
    void Reset() override { BaseHeaderSimple::Reset(); }
    // AddData, then, when this call completed the section, the table's Parse over it; true only when both
    // succeed. A section that does not parse is dropped with its buffer.
    virtual bool AddAndParse(const BYTE* data, INT32* size, bool sectionStart);
    // Takes the bytes of a section start or of a continuation; on return *size holds the bytes taken. A
    // continuation without a started section, or one for a section already complete, is not taken.
    virtual bool AddData(const BYTE* data, INT32* size, bool sectionStart);
    // Reads the long section header; tables override it and read the header through it first.
    virtual bool Parse(const BYTE* data, INT32 size);

    bool IsComplete() const { return m_nExpected >= 0 && m_nFilled == m_nExpected; }
    const BYTE* GetSection() const { return m_pSection.get(); }
    INT32 GetFilled() const { return m_nFilled; }
    INT32 GetExpected() const { return m_nExpected; }
    // Drops the section buffer and what it held.
    void FreeSection();
    // Forgets what the buffer held and keeps the buffer for the next section: a continuation is not taken until
    // a section starts again.
    void ClearSection();

    BYTE table_id = 0;
    BYTE section_syntax_indicator = 0;
    BYTE private_indicator = 0;
    WORD section_length = 0;
    WORD table_id_extension = 0;
    BYTE version_number = 0;
    BYTE current_next_indicator = 0;
    BYTE section_number = 0;
    BYTE last_section_number = 0;

protected:
    // table_id, the two indicators and section_length precede every other field (ISO/IEC 13818-1 2.4.4.10).
    static constexpr INT32 kSectionLengthEnd = 3;
    static constexpr INT32 kCRCSize = 4;

    // The base Parse for a table's own Parse: the header is read, the table is not valid until the table's
    // checks pass.
    bool ReadHeader(const BYTE* data, INT32 size)
    {
        TSTable::Parse(data, size);
        m_bValid = 0;
        return true;
    }
    // The section's size (section_length + 3) once the header was read, or -1 when the data does not hold it.
    INT32 SectionEnd(INT32 size) const
    {
        const INT32 end = section_length + kSectionLengthEnd;
        return end <= size ? end : -1;
    }
    // The entry loop of an SI table whose entries are a fixed part of `fixed` bytes that ends in a 12-bit
    // descriptors_loop_length, then the descriptors (ETSI EN 300 468 5.2.3, 5.2.4): entries from pos on while a
    // fixed part fits before CRC_32, in a section of end bytes. readFixed(reader, entry) reads the fixed part up to
    // the length. False when a descriptor loop runs past the section.
    // A table's entries parsed over the ones its last section left, so that a section that repeats reuses their
    // storage (their descriptor copies too) and allocates nothing. On leaving the parse the entries are cut to
    // the ones kept, which are none when it failed before its loop.
    template <class Entry> class EntriesInPlace
    {
    public:
        explicit EntriesInPlace(std::vector<Entry>& entries) : m_Entries(entries) {}
        EntriesInPlace(const EntriesInPlace&) = delete;
        EntriesInPlace& operator=(const EntriesInPlace&) = delete;
        ~EntriesInPlace() { m_Entries.resize(m_nKept); }

        // The next entry, every field of which the caller sets: a left one or a new one after them.
        Entry& Next() { return m_nKept < m_Entries.size() ? m_Entries[m_nKept] : m_Entries.emplace_back(); }
        // The entry Next gave is one of the table's.
        void Keep() { ++m_nKept; }

    private:
        std::vector<Entry>& m_Entries;
        size_t m_nKept = 0;
    };

    template <class Entry, class ReadFixed>
    static bool ReadEntries(const BYTE* data, INT32 pos, INT32 end, INT32 fixed, EntriesInPlace<Entry>& entries,
                            ReadFixed readFixed)
    {
        SPL::BitstreamReader br;
        while (end - kCRCSize - pos >= fixed)
        {
            Entry& e = entries.Next();
            br.Init(data + pos, fixed);
            readFixed(br, e);
            const INT32 length = static_cast<INT32>(br.ReadBits(12));
            pos += fixed;
            if (length > end - pos)
                return false;
            e.SetDescriptors(data + pos, static_cast<UINT32>(length));
            pos += length;
            entries.Keep();
        }
        return true;
    }

private:
    // The expected total is not yet known: the section started in the last bytes of a packet.
    static constexpr INT32 kUnknown = -1;

    void CopyFrom(const TSTable& other);
    void Reserve(INT32 capacity);
    INT32 Append(const BYTE* data, INT32 size);

    std::unique_ptr<BYTE[]> m_pSection;
    INT32 m_nCapacity = 0;
    INT32 m_nFilled = 0;
    INT32 m_nExpected = kUnknown;
};
} // namespace SPL_TS
