/*
 * Traces index records and computes their distances to the preceding IDR record.
 */
#include "index/UnitEntry.h"

#include "index/IDXTimeText.h"
#include "streamlib/Logging.h"

namespace DMX::IDX
{
void UnitEntry::Dump() const
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"UnitEntry num %d, pos 0x%I64X, pack 0x%I64X, key1 %d, key2 %d, type %d, %s, %s",
            m_dwNum, m_llPos, m_llPack, m_dwKey1, m_dwKey2, m_dwType, IDXTimeText(m_rtTime).Text(),
            IDXTimeText(m_rtPTS).Text());
}

void UnitEntry::UpdateKeyDistances(std::vector<UnitEntry>& entries)
{
    // Starting at 0 makes records before the first IDR count from the start: P, P, IDR, P gives 0,
    // 1, 0, 1. A layer IDR does not restart the count.
    size_t last = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].m_dwType == IDX_ENTRY_IDR)
            last = i;
        entries[i].m_dwKey2 = static_cast<UINT32>(i - last);
    }
}
} // namespace DMX::IDX
