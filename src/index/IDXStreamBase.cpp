/*
 * Stores one stream's index records and gives bounds-checked access to them by index. Records
 * arrive as a whole vector through SetEntries and are read through GetEntryCount and GetEntry.
 * Reset touches only the running build state, so loaded records outlive a repositioning.
 */
#include "index/IDXStreamBase.h"

#include <limits>

#include "index/IDXTimeText.h"
#include "streamlib/Logging.h"

namespace DMX::IDX
{
void IDXStreamBase::Reset()
{
    m_rtRunning = 0;
    m_llPictureCount = 0;
    m_llPendingPos = TIME_NOT_SET;
    m_llPendingPack = TIME_NOT_SET;
    m_dwLastI = 0;
}

void IDXStreamBase::Flush() {}

void IDXStreamBase::SetEntries(std::vector<UnitEntry>& entries)
{
    // The swap moves no single record, and the clear then destroys the old ones, now in the
    // caller's vector. Pointers that GetEntry gave out earlier are dead from here on.
    m_Entries.swap(entries);
    entries.clear();
}

void IDXStreamBase::ClearEntries()
{
    m_Entries.clear();
}

INT32 IDXStreamBase::GetEntryCount() const
{
    // A count beyond the 32-bit range cannot be told; what an index of such a stream reaches is its first part.
    return m_Entries.size() > static_cast<size_t>(std::numeric_limits<INT32>::max())
               ? std::numeric_limits<INT32>::max()
               : static_cast<INT32>(m_Entries.size());
}

IDXIndexEntry* IDXStreamBase::GetEntry(INT32 lIndex)
{
    // Testing against GetEntryCount applies its 32-bit cap here too, and refusing negatives first
    // keeps the cast to size_t from wrapping.
    if (lIndex < 0 || lIndex >= GetEntryCount())
        return nullptr;
    return &m_Entries[static_cast<size_t>(lIndex)];
}

void IDXStreamBase::DumpEntries() const
{
    for (const UnitEntry& entry : m_Entries)
        entry.Dump();
}

void IDXStreamBase::DumpSync(const IDXSyncBlock& sync)
{
    SPL_LOG(Logging::CAT_TRACE, 1,
            L"m_llSyncPTS %s\n m_llSyncTime %s\n m_llSyncTimeCalc %s\n m_llCurTime %s\n m_llDelta %s",
            IDXTimeText(sync.m_llSyncPTS).Text(), IDXTimeText(sync.m_llSyncTime).Text(),
            IDXTimeText(sync.m_llSyncTimeCalc).Text(), IDXTimeText(sync.m_llCurTime).Text(),
            IDXTimeText(sync.m_llDelta).Text());
}
} // namespace DMX::IDX
