// The network information table (ETSI EN 300 468 5.2.1).
#pragma once

#include <vector>

#include "containers/ts/TSTable.h"
#include "containers/ts/TSTableEntry.h"

namespace SPL_TS
{
// Holds the network's own descriptors beside one entry per transport stream, both refilled by
// Parse. Readers check validity first and pair GetNetworkDescriptors with
// network_descriptors_length, as bytes beyond it may remain from an earlier section.
class TSTableNIT : public TSTable
{
public:
    // The length is a 12-bit field, at most 4095, so it fits.
    static constexpr INT32 kNetworkDescriptorsSize = 4096;

    class NitEntry : public TSTableEntry
    {
    public:
        WORD transport_stream_id = 0;
        WORD original_network_id = 0;
    };

    bool Parse(const BYTE* data, INT32 size) override;

    const std::vector<NitEntry>& GetEntries() const { return m_Entries; }
    const BYTE* GetNetworkDescriptors() const { return m_NetworkDescriptors; }

    WORD network_descriptors_length = 0;

private:
    BYTE m_NetworkDescriptors[kNetworkDescriptorsSize] = {};
    std::vector<NitEntry> m_Entries;
};
} // namespace SPL_TS
