/*
 * Keeps units ordered by position and owns them: Insert takes a unit over, and replacement or
 * Clear deletes it. Searches by type, marker or time share WalkForward and WalkBackward, which
 * take the test as a predicate. A unit whose m_bScanned is 0 counts as having an unscanned gap
 * before it, where the walks stop. After S_FALSE, out only tells where the walk ended.
 */
#include "navigation/NavCollection.h"

#include "streamlib/Logging.h"

namespace DMX::NAV
{
namespace
{
bool MatchesType(const NavCollectionUnit& unit, UINT32 dwType)
{
    return unit.m_dwType == dwType || (dwType == NAV_UNIT_ANY_PICTURE && IsPictureUnitType(unit.m_dwType));
}

bool IsMarker(const NavCollectionUnit& unit)
{
    return unit.m_dwType == NAV_UNIT_MARKER;
}
} // namespace

// An unscanned start unit is still tested when bSkipFirst is false, since no gap has been crossed
// yet. With A and B scanned and C not, a search from A that matches neither ends on B; without C
// it ends at end(), so out must not be dereferenced unchecked.
template <class Match> HRESULT NavCollection::WalkForward(Iterator from, Iterator& out, bool bSkipFirst, Match match)
{
    out = from;
    if (from == m_Units.end())
        return S_FALSE;
    if (bSkipFirst && ++out == m_Units.end())
        return S_FALSE;
    for (;;)
    {
        const NavCollectionUnit& unit = *out->second;
        if (unit.m_bScanned == 0 && (bSkipFirst || out != from))
        {
            --out;
            return S_FALSE;
        }
        if (match(unit))
            return S_OK;
        if (++out == m_Units.end())
            return S_FALSE;
    }
}

HRESULT NavCollection::FindNextUnit(Iterator from, Iterator& out, UINT32 dwType, bool bSkipFirst)
{
    return WalkForward(from, out, bSkipFirst, [dwType](const NavCollectionUnit& u) { return MatchesType(u, dwType); });
}

HRESULT NavCollection::SkipMarkersForward(Iterator from, Iterator& out, bool bSkipFirst)
{
    return WalkForward(from, out, bSkipFirst, [](const NavCollectionUnit& u) { return !IsMarker(u); });
}

template <class Match>
HRESULT NavCollection::WalkBackward(Iterator from, Iterator& out, bool bSkipFirst, bool bTrustFromOnly, Match match)
{
    out = from;
    if (m_Units.empty() || (from == m_Units.end() && !bSkipFirst))
        return S_FALSE;
    if (from == m_Units.begin())
    {
        if (bSkipFirst)
            return S_FALSE;
    }
    else if (bSkipFirst)
    {
        // With bTrustFromOnly an unscanned start ends the search here; without it the first step
        // back ignores that flag. A start at end() has no flag to read and steps to the last unit.
        if (bTrustFromOnly && from != m_Units.end() && from->second->m_bScanned == 0)
            return S_FALSE;
        --out;
    }
    for (;;)
    {
        const NavCollectionUnit& unit = *out->second;
        if (match(unit))
            return S_OK;
        // Tested after the match, so an unscanned unit can be the result but is not passed.
        if (unit.m_bScanned == 0 || out == m_Units.begin())
            return S_FALSE;
        --out;
    }
}

HRESULT NavCollection::FindPrevUnit(Iterator from, Iterator& out, UINT32 dwType, bool bSkipFirst)
{
    return WalkBackward(from, out, bSkipFirst, false,
                        [dwType](const NavCollectionUnit& u) { return MatchesType(u, dwType); });
}

HRESULT NavCollection::SkipMarkersBackward(Iterator from, Iterator& out, bool bSkipFirst)
{
    // A stretch that ends at an unscanned unit cannot be trusted backwards from it.
    return WalkBackward(from, out, bSkipFirst, true, [](const NavCollectionUnit& u) { return !IsMarker(u); });
}

HRESULT NavCollection::FindNextTimedUnit(Iterator from, Iterator& out, bool bSkipFirst)
{
    HRESULT hr = SkipMarkersForward(from, out, bSkipFirst);
    // Each retry skips its start; otherwise the same untimed unit would come back forever.
    while (hr == S_OK && out->second->m_rtTime == TIME_NOT_SET)
        hr = SkipMarkersForward(out, out, true);
    return hr;
}

HRESULT NavCollection::FindPrevTimedUnit(Iterator from, Iterator& out, bool bSkipFirst)
{
    HRESULT hr = SkipMarkersBackward(from, out, bSkipFirst);
    while (hr == S_OK && out->second->m_rtTime == TIME_NOT_SET)
        hr = SkipMarkersBackward(out, out, true);
    return hr;
}

bool NavCollection::IsIntervalValid(Iterator from, Iterator to)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"IsIntervalValid");
    // The range is half open: the flag of the unit at to is not read, and an empty range gives
    // true.
    for (Iterator it = from; it != to && it != m_Units.end(); ++it)
        if (it->second->m_bScanned == 0)
            return false;
    return true;
}

NavCollection::Iterator NavCollection::FindUnitAfter(LONGLONG llPosition, bool& bScanned)
{
    bScanned = false;
    // A unit exactly at llPosition is passed over: with units at 100 and 200, 100 finds 200, while
    // 200 finds end() and leaves bScanned false.
    Iterator it = m_Units.upper_bound(llPosition);
    if (it != m_Units.end())
        bScanned = it->second->m_bScanned != 0;
    return it;
}

void NavCollection::Insert(LONGLONG llKey, NavCollectionUnit* pUnit, bool bScanned)
{
    if (pUnit == nullptr)
        return;
    Iterator it = m_Units.find(llKey);
    if (it == m_Units.end())
    {
        pUnit->m_bScanned = bScanned ? 1 : 0;
        m_Units.emplace(llKey, pUnit);
        return;
    }
    // A scanned mark survives replacement, even with bScanned false. The old unit's flag has to be
    // read before the delete below.
    pUnit->m_bScanned = bScanned || it->second->m_bScanned != 0 ? 1 : 0;
    // Inserting the stored pointer again must not delete it, or the map would keep a dangling
    // pointer.
    if (it->second != pUnit)
    {
        delete it->second;
        it->second = pUnit;
    }
}

void NavCollection::Clear()
{
    // The map holds raw pointers, so emptying it alone would leak the units.
    for (auto& entry : m_Units)
        delete entry.second;
    m_Units.clear();
}
} // namespace DMX::NAV
