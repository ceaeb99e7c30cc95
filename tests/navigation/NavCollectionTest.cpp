/*
 * Tests a map of navigation units keyed by position: who frees the units, how searches move
 * through it and how units reach a visitor. Each unit carries a scanned flag, and an unscanned one
 * marks a gap in what was read, which a search must not cross. Searches answer S_OK with the unit
 * found, or S_FALSE with the iterator where the walk ended. The tests build small maps from
 * UnitSpec lists and compare the key the iterator is on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation/NavCollection.h"
#include "navigation/NavCollectionUnitTemplate.h"
#include "streamlib/formats/mpa/AESHdr.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"

namespace
{
using namespace DMX::NAV;
using It = NavCollection::Iterator;

constexpr UINT32 MARKER = NAV_UNIT_MARKER;
constexpr UINT32 PICTURE = NAV_UNIT_VES_PICTURE;
constexpr UINT32 GOP = NAV_UNIT_VES_GOP;
constexpr UINT32 SEQ = NAV_UNIT_VES_SEQ_HDR;
constexpr UINT32 PES = NAV_UNIT_PES;

// Counts the units deleted, to see which ones the collection frees.
int g_deleted = 0;
// Counting in the destructor catches a deletion wherever it happens. The counter is global, so
// each test that reads it sets it to 0 first.
class CountedUnit : public NavCollectionUnit
{
public:
    using NavCollectionUnit::NavCollectionUnit;
    ~CountedUnit() override { ++g_deleted; }
};

// A unit listed without a time is untimed, which the searches for timed units rely on.
struct UnitSpec
{
    LONGLONG position;
    UINT32 type;
    bool scanned;
    LONGLONG time = TIME_NOT_SET;
};

// A collection owning its units, which it clears at the end as a stream record does.
class Collection : public NavCollection
{
public:
    // Insert receives a plain pointer from new, and the collection is then the one to delete the
    // unit, on replacement or in Clear.
    explicit Collection(const std::vector<UnitSpec>& units)
    {
        for (const UnitSpec& u : units)
            Insert(u.position, new CountedUnit(u.position, u.type, u.time), u.scanned);
    }
    // The base destructor frees nothing, so without this call the units would leak.
    ~Collection() override { Clear(); }

    // A position not in the map gives end(), which lets the case tables write -1 for a search that
    // starts there.
    It At(LONGLONG position)
    {
        It it = begin();
        while (it != end() && it->first != position)
            ++it;
        return it;
    }
    // The key out is on, or -1 at end.
    LONGLONG Key(It it) { return it == end() ? -1 : it->first; }
};

TEST(NavCollection, ReplacingAScannedUnitKeepsItsStretchScanned)
{
    g_deleted = 0;
    {
        Collection c({{100, PICTURE, true}});
        c.Insert(100, new CountedUnit(100, GOP, TIME_NOT_SET), false);
        // The replaced unit is deleted within Insert, before the collection goes away.
        EXPECT_EQ(g_deleted, 1);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c.begin()->second->m_dwType, GOP);
        // The new unit was inserted as unscanned but takes over the flag of the one it replaced.
        // Losing it would open a gap in a stretch already read.
        EXPECT_EQ(c.begin()->second->m_bScanned, 1);
        // An unscanned key stays unscanned under an unscanned unit, and becomes scanned under a scanned one.
        c.Insert(200, new CountedUnit(200, PICTURE, TIME_NOT_SET), false);
        EXPECT_EQ(c.At(200)->second->m_bScanned, 0);
        c.Insert(200, new CountedUnit(200, PICTURE, TIME_NOT_SET), true);
        EXPECT_EQ(c.At(200)->second->m_bScanned, 1);
    }
    // Two deletions come from the replacements at 100 and 200, and two from Clear for the units
    // still held.
    EXPECT_EQ(g_deleted, 4);
}

TEST(NavCollection, DestroyedWithoutClearFreesNoUnit)
{
    g_deleted = 0;
    auto* unit = new CountedUnit(5, PICTURE, TIME_NOT_SET);
    {
        NavCollection borrowed;
        // A plain NavCollection goes out of scope here without Clear, so the unit survives and the
        // test deletes it itself.
        borrowed.Insert(5, unit, true);
    }
    EXPECT_EQ(g_deleted, 0);
    delete unit;
}

TEST(NavCollection, ForwardSearchesStopAtTheTypeOrAtAGap)
{
    // 10 picture (unscanned: the start of a scan), 20 GOP, 30 marker, 40 picture, 50 seq (unscanned), 60 picture.
    Collection c({{10, PICTURE, false, 1000},
                  {20, GOP, true},
                  {30, MARKER, true},
                  {40, PICTURE, true, 4000},
                  {50, SEQ, false},
                  {60, PICTURE, true, 6000}});
    // Both from and out are keys, with -1 standing for end().
    struct Case
    {
        const char* name;
        LONGLONG from;
        UINT32 type;
        bool skipFirst;
        HRESULT hr;
        LONGLONG out;
    };
    // Going forward, the flag of each unit stepped onto is tested before its type. From 40 the SEQ
    // at 50 is the very type wanted, but it is unscanned, so the walk ends with S_FALSE on 40.
    // Started at 50 without skipFirst, the same unit is found, because the start unit's flag
    // doesn't count.
    const Case cases[] = {
        {"start unit examined whatever its flag", 10, PICTURE, false, S_OK, 10},
        {"skipFirst goes on to the next picture", 10, PICTURE, true, S_OK, 40},
        {"any picture", 20, NAV_UNIT_ANY_PICTURE, false, S_OK, 40},
        {"not a GOP for any picture", 20, NAV_UNIT_ANY_PICTURE, true, S_OK, 40},
        {"gap: out on the unit before it", 40, SEQ, true, S_FALSE, 40},
        {"gap at the start unit without skipFirst is examined", 50, SEQ, false, S_OK, 50},
        {"end of the map", 60, GOP, false, S_FALSE, -1},
        {"from end", -1, PICTURE, false, S_FALSE, -1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        It out;
        EXPECT_EQ(c.FindNextUnit(c.At(k.from), out, k.type, k.skipFirst), k.hr);
        EXPECT_EQ(c.Key(out), k.out);
    }
    It out;
    // The start unit is a marker itself and skipFirst is false; it is still passed over, and the
    // picture at 40 is the first other unit.
    EXPECT_EQ(c.SkipMarkersForward(c.At(30), out, false), S_OK);
    EXPECT_EQ(c.Key(out), 40);
    // Timed units: the marker and the untimed GOP are passed over; the gap at 50 ends the walk.
    EXPECT_EQ(c.FindNextTimedUnit(c.At(20), out, false), S_OK);
    EXPECT_EQ(c.Key(out), 40);
    EXPECT_EQ(c.FindNextTimedUnit(c.At(40), out, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 40);
}

TEST(NavCollection, BackwardSearchesStopOnTheUnscannedUnit)
{
    // The unscanned units at 20 and 50 are the two places where a backward walk has to end.
    Collection c({{10, PICTURE, true, 1000},
                  {20, GOP, false},
                  {30, MARKER, true},
                  {40, SEQ, true},
                  {50, MARKER, false},
                  {60, MARKER, true}});
    It out;
    // The type is tested before the flag: the unscanned GOP itself matches.
    EXPECT_EQ(c.FindPrevUnit(c.At(40), out, GOP, true), S_OK);
    EXPECT_EQ(c.Key(out), 20);
    // Past it, the walk stops on it.
    EXPECT_EQ(c.FindPrevUnit(c.At(40), out, PICTURE, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 20);
    // From end the walk passes the scanned marker at 60 and ends on the unscanned one at 50. The
    // SEQ at 40 lies behind that gap and isn't reported.
    EXPECT_EQ(c.FindPrevUnit(c.end(), out, SEQ, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 50);
    // Without skipFirst the start unit is examined: the marker at 50 is no SEQ and being unscanned
    // ends the search, while the SEQ at 40 matches at once.
    EXPECT_EQ(c.FindPrevUnit(c.At(50), out, SEQ, false), S_FALSE);
    EXPECT_EQ(c.FindPrevUnit(c.At(40), out, SEQ, false), S_OK);
    EXPECT_EQ(c.Key(out), 40);
    // There is nothing before the first unit, so skipping it must fail rather than step in front
    // of begin(). Examined itself, it matches.
    EXPECT_EQ(c.FindPrevUnit(c.begin(), out, PICTURE, true), S_FALSE);
    EXPECT_EQ(c.FindPrevUnit(c.begin(), out, PICTURE, false), S_OK);
    EXPECT_EQ(c.Key(out), 10);
    // Markers: an unscanned marker ends the walk on it; from an unscanned unit the first step is not taken.
    EXPECT_EQ(c.SkipMarkersBackward(c.end(), out, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 50);
    EXPECT_EQ(c.SkipMarkersBackward(c.At(50), out, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 50);
    // The marker at 30 is scanned, so the step to 20 is allowed. The GOP there is no marker and
    // ends the walk with success, although it is unscanned.
    EXPECT_EQ(c.SkipMarkersBackward(c.At(30), out, false), S_OK);
    EXPECT_EQ(c.Key(out), 20);
    // The untimed GOP is found, but the stretch before it was not read: the picture at 10 is out of reach.
    EXPECT_EQ(c.FindPrevTimedUnit(c.At(30), out, true), S_FALSE);
    EXPECT_EQ(c.Key(out), 20);
    // The unit at 10 has a time and is the start, so no step back is needed.
    EXPECT_EQ(c.FindPrevTimedUnit(c.At(10), out, false), S_OK);
    EXPECT_EQ(c.Key(out), 10);
    // In an empty map begin() equals end(), so a backward search has no unit to step to and must
    // report S_FALSE.
    Collection empty({});
    EXPECT_EQ(empty.FindPrevUnit(empty.end(), out, PICTURE, true), S_FALSE);
    EXPECT_EQ(empty.SkipMarkersBackward(empty.end(), out, false), S_FALSE);
}

TEST(NavCollection, IntervalsAndUnitsAfterAPosition)
{
    Collection c({{10, PES, false}, {20, PES, true}, {30, PES, true}});
    // An interval from a unit to itself is valid even though 10 is unscanned. From 10 to 30 that
    // unit counts and makes it invalid, while 20 up to end holds scanned units only.
    EXPECT_TRUE(c.IsIntervalValid(c.At(10), c.At(10)));
    EXPECT_FALSE(c.IsIntervalValid(c.At(10), c.At(30)));
    EXPECT_TRUE(c.IsIntervalValid(c.At(20), c.end()));

    // Preset to the opposite of the later false results, so that a call that forgot to write the
    // flag would show.
    bool scanned = true;
    // The search is strictly after the position: 20 gives 30, not 20. The flag reports the state
    // of the unit found, and is false when there is none.
    EXPECT_EQ(c.Key(c.FindUnitAfter(20, scanned)), 30);
    EXPECT_TRUE(scanned);
    EXPECT_EQ(c.Key(c.FindUnitAfter(5, scanned)), 10);
    EXPECT_FALSE(scanned);
    EXPECT_EQ(c.Key(c.FindUnitAfter(30, scanned)), -1);
    EXPECT_FALSE(scanned);
    Collection empty({});
    scanned = true;
    EXPECT_TRUE(empty.FindUnitAfter(0, scanned) == empty.end());
    EXPECT_FALSE(scanned);
}

// Which visit each unit kind reaches.
class RecordingVisitor : public NavCollectionVisitor
{
public:
    // Names in the order of the calls, so one comparison checks both the overload chosen and the
    // sequence.
    std::vector<std::string> visits;
// The name recorded is the macro argument as spelled, namespace included, so expected strings must
// be written the same way.
#define KOLBRIN_VISIT(Hdr)                                                                                             \
    void Visit(LONGLONG, NavCollectionUnitTemplate<Hdr>&) override                                                     \
    {                                                                                                                  \
        visits.push_back(#Hdr);                                                                                        \
    }
    KOLBRIN_VISIT(SPL_HEVC::HEVCHdrSlice)
    KOLBRIN_VISIT(SPL_HEVC::HEVCHdrPPS)
    KOLBRIN_VISIT(SPL_HEVC::HEVCHdrSPS)
    KOLBRIN_VISIT(SPL_HEVC::HEVCHdrVPS)
    KOLBRIN_VISIT(SPL_VC1::VC1HdrSequenceLayer)
    KOLBRIN_VISIT(SPL_VC1::VC1HdrPictureLayer)
    KOLBRIN_VISIT(SPL_VC1::VC1HdrEntryPoint)
    KOLBRIN_VISIT(SPL_H263::H263HdrPicture)
    KOLBRIN_VISIT(SPL_MPEG4::MPEG4HdrVidObjPlane)
    KOLBRIN_VISIT(SPL_MPEG4::MPEG4HdrVidObjLayer)
    KOLBRIN_VISIT(SPL_H264::H264HdrSlice)
    KOLBRIN_VISIT(SPL_H264::H264HdrAccessUD)
    KOLBRIN_VISIT(SPL_H264::H264HdrSEI)
    KOLBRIN_VISIT(SPL_H264::H264HdrPictParSet)
    KOLBRIN_VISIT(SPL_H264::H264HdrSeqParSet)
    KOLBRIN_VISIT(SPL_VES::VESSeqExt)
    KOLBRIN_VISIT(SPL_VES::VESSeqHdr)
    KOLBRIN_VISIT(SPL_VES::VESGop)
    KOLBRIN_VISIT(SPL_VES::VESPictureCodingExt)
    KOLBRIN_VISIT(SPL_VES::VESPictureHdr)
#undef KOLBRIN_VISIT
    void Visit(LONGLONG, NavCollectionUnit&) override
    {
        // Reached by plain units and by header classes that have no overload of their own.
        visits.push_back("generic");
    }
};

TEST(NavCollection, UnitsVisitByTheirHeaderClass)
{
    SPL_VES::VESPictureHdr picture;
    picture.picture_coding_type = 1;
    NavCollectionUnitTemplate<SPL_VES::VESPictureHdr> pictureUnit(7, PICTURE, picture, 1000);
    // AESHdr is not among the visitor's overloads, so this unit is expected as "generic" although
    // it is built from the same template as the picture.
    NavCollectionUnitTemplate<SPL_AES::AESHdr> audioUnit(8, NAV_UNIT_AES, SPL_AES::AESHdr(), 2000);
    NavCollectionUnit marker(9, MARKER, TIME_NOT_SET);
    RecordingVisitor v;
    pictureUnit.Accept(7, v);
    audioUnit.Accept(8, v);
    marker.Accept(9, v);
    EXPECT_EQ(v.visits, (std::vector<std::string>{"SPL_VES::VESPictureHdr", "generic", "generic"}));
    EXPECT_EQ(pictureUnit.m_Hdr.picture_coding_type, 1);
}
} // namespace
