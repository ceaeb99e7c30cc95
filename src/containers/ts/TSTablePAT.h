// The program association table (ISO/IEC 13818-1 2.4.4.3).
#pragma once

#include <utility>
#include <vector>

#include "containers/ts/TSTable.h"

namespace SPL_TS
{
class TSTablePAT : public TSTable
{
public:
    struct Entry
    {
        WORD program_number = 0;
        // The program map PID; for program_number 0, the network PID.
        WORD PID = 0;
    };

    bool Parse(const BYTE* data, INT32 size) override;

    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    // For a PAT sent in several sections: the entries of all of them.
    void SetEntries(const std::vector<Entry>& entries) { m_Entries = entries; }

private:
    std::vector<Entry> m_Entries;
};
} // namespace SPL_TS
