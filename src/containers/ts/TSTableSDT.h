// The service description table (ETSI EN 300 468 5.2.3).
#pragma once

#include <vector>

#include "containers/ts/TSTable.h"
#include "containers/ts/TSTableEntry.h"

namespace SPL_TS
{
// Holds the services of the section parsed last; one class serves both table_ids, so a user who
// needs only the actual stream must look at table_id.
class TSTableSDT : public TSTable
{
public:
    class SDTEntry : public TSTableEntry
    {
    public:
        WORD service_id = 0;
        BYTE EIT_schedule_flag = 0;
        BYTE EIT_present_following_flag = 0;
        BYTE running_status = 0;
        BYTE free_CA_mode = 0;
    };

    bool Parse(const BYTE* data, INT32 size) override;

    const std::vector<SDTEntry>& GetEntries() const { return m_Entries; }
    // table_id_extension is the transport_stream_id.
    WORD transport_stream_id() const { return table_id_extension; }

    // Written only after the CRC check, so a section refused before that leaves the former value.
    WORD original_network_id = 0;

private:
    std::vector<SDTEntry> m_Entries;
};
} // namespace SPL_TS
