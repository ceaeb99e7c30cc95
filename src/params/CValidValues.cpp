/*
 * Appends entries to a list that owns them and hands out borrowed pointers, under one lock.
 */
#include "params/CValidValues.h"

#include <utility>

namespace ModuleConfig
{
void CValidValues::Add(std::unique_ptr<CParamLimit> pEntry)
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    m_Entries.push_back(std::move(pEntry));
}

UINT CValidValues::GetCount() const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    return static_cast<UINT>(m_Entries.size());
}

const CParamLimit* CValidValues::GetAt(UINT index) const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The pointer is used after the lock is released, so entries must stay in place.
    return index < m_Entries.size() ? m_Entries[index].get() : nullptr;
}
} // namespace ModuleConfig
