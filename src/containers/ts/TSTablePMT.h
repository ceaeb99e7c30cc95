// The program map table (ISO/IEC 13818-1 2.4.4.8).
#pragma once

#include <array>
#include <vector>

#include "containers/ts/TSTable.h"

namespace SPL_TS
{
class TSTablePMT : public TSTable
{
public:
    static constexpr INT32 kProgramInfoSize = 4096;

    struct ESEntry
    {
        BYTE stream_type = 0;
        WORD elementary_PID = 0;
        WORD ES_info_length = 0;
        // A copy of the entry's descriptor loop; empty when it has none.
        std::vector<BYTE> ES_info;
    };

    // Also empties the entries and sets program_info_length to 0.
    void Reset() override;
    bool Parse(const BYTE* data, INT32 size) override;

    const std::vector<ESEntry>& GetEntries() const { return m_Entries; }
    const BYTE* GetProgramInfo() const { return m_ProgramInfo.data(); }

    // The PID the section arrived on, set by whoever feeds it.
    WORD PID = 0;
    WORD program_number = 0;
    WORD PCR_PID = 0;
    WORD program_info_length = 0;

private:
    // An array object, so that a copy of the table is one block copy.
    std::array<BYTE, kProgramInfoSize> m_ProgramInfo{};
    std::vector<ESEntry> m_Entries;
};
} // namespace SPL_TS
