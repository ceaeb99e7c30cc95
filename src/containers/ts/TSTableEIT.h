// The event information table (ETSI EN 300 468 5.2.4).
#pragma once

#include <vector>

#include "containers/ts/TSTable.h"
#include "containers/ts/TSTableEntry.h"

namespace SPL_TS
{
class TSTableEIT : public TSTable
{
public:
    class EITEntry : public TSTableEntry
    {
    public:
        WORD event_id = 0;
        // The 40 bits as read: 16 bits of Modified Julian Date, then 24 bits of UTC in BCD.
        UINT64 start_time = 0;
        // 24 bits of BCD hours, minutes and seconds.
        UINT32 duration = 0;
        BYTE running_status = 0;
        BYTE free_CA_mode = 0;
    };

    bool Parse(const BYTE* data, INT32 size) override;

    const std::vector<EITEntry>& GetEntries() const { return m_Entries; }
    // table_id_extension is the service_id.
    WORD service_id() const { return table_id_extension; }

    WORD transport_stream_id = 0;
    WORD original_network_id = 0;
    BYTE segment_last_section_number = 0;
    BYTE last_table_id = 0;

private:
    std::vector<EITEntry> m_Entries;
};
} // namespace SPL_TS
