// Per stream, what the scans have seen: the syntax units by byte position, and through their scanned flags which
// stretches of the source were read completely, so that a search knows whether a gap between two known units may
// still hide one.
#pragma once

#include <map>

#include "navigation/NavCollectionUnit.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX::NAV
{
class NavCollection
{
public:
    // Unit position (the unit's own, not its packet's) to unit, ascending; one unit per position.
    using Map = std::map<LONGLONG, NavCollectionUnit*>;
    using Iterator = Map::iterator;

    NavCollection() = default;
    // Frees the map only: the stream record that owns the units clears it first, and the temporary collections
    // a calculator builds from copied entries borrow their units.
    virtual ~NavCollection() = default;
    NavCollection(const NavCollection&) = delete;
    NavCollection& operator=(const NavCollection&) = delete;

    // The searches answer S_OK with out on the unit found, S_FALSE when the walk ended without one: at the end
    // of the map, or at a unit not yet scanned, with out on the last unit the walk could trust. A forward walk
    // examines its starting unit whatever its flag (without skipFirst); every later unit must be scanned.
    // Type NAV_UNIT_ANY_PICTURE matches a picture of any codec.
    virtual HRESULT FindNextUnit(Iterator from, Iterator& out, UINT32 dwType, bool bSkipFirst);
    virtual HRESULT SkipMarkersForward(Iterator from, Iterator& out, bool bSkipFirst);
    // Backwards the type is tested first and a walk stops on the unscanned unit itself (the first after the gap).
    // from may be end only with skipFirst.
    virtual HRESULT FindPrevUnit(Iterator from, Iterator& out, UINT32 dwType, bool bSkipFirst);
    virtual HRESULT SkipMarkersBackward(Iterator from, Iterator& out, bool bSkipFirst);
    // The nearest unit that is no marker and carries a time.
    virtual HRESULT FindNextTimedUnit(Iterator from, Iterator& out, bool bSkipFirst);
    virtual HRESULT FindPrevTimedUnit(Iterator from, Iterator& out, bool bSkipFirst);
    // Every unit from `from` up to but not including `to` is scanned; `to` follows `from`.
    virtual bool IsIntervalValid(Iterator from, Iterator to);
    // The first unit whose key is greater than the position, or end; scanned is that unit's flag (false at end).
    virtual Iterator FindUnitAfter(LONGLONG llPosition, bool& bScanned);

    // Takes ownership of the unit. A unit replacing a scanned one is scanned too: a stretch once read completely
    // never becomes unread. The replaced unit is deleted.
    void Insert(LONGLONG llKey, NavCollectionUnit* pUnit, bool bScanned);
    // Deletes every unit, in key order, and empties the map.
    void Clear();

    Iterator begin() { return m_Units.begin(); }
    Iterator end() { return m_Units.end(); }
    Map::const_iterator begin() const { return m_Units.begin(); }
    Map::const_iterator end() const { return m_Units.end(); }
    Map::const_reverse_iterator rbegin() const { return m_Units.rbegin(); }
    Map::const_reverse_iterator rend() const { return m_Units.rend(); }
    size_t size() const { return m_Units.size(); }
    bool empty() const { return m_Units.empty(); }

private:
    // The forward and backward walks; match decides whether a unit ends the walk. bTrustFromOnly: with
    // skipFirst, an unscanned starting unit ends the walk before its first step.
    template <class Match> HRESULT WalkForward(Iterator from, Iterator& out, bool bSkipFirst, Match match);
    template <class Match>
    HRESULT WalkBackward(Iterator from, Iterator& out, bool bSkipFirst, bool bTrustFromOnly, Match match);

    Map m_Units;
};
} // namespace DMX::NAV
