/*
 * Tests the index records, the streams that hold them and the navigation view that reads such a
 * stream. EntriesAt turns a list of times into records, a stream takes these over through
 * SetEntries, and NavIDXIndexStream is then built on the stream's address. The view cases
 * therefore need records, stream and view in that order. The expected values pin the behaviour for
 * unset times, indexes out of bounds, a null stream and spans too large for 64 bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "index/IDXStreamAudio.h"
#include "index/IDXStreamVC1.h"
#include "index/UnitEntry.h"
#include "navigation/NavIDXIndexStream.h"

namespace
{
using namespace DMX::IDX;
using DMX::NAV::NavIDXIndexStream;

const SPL::StreamKey kKey(1, 0xE0, 0, 0x100, 1);

// Packet positions grow by 188 per record, so three times give 0, 188 and 376. The unit's own
// position stays unset and the type is P.
std::vector<UnitEntry> EntriesAt(const std::vector<LONGLONG>& times)
{
    std::vector<UnitEntry> entries;
    for (size_t i = 0; i < times.size(); ++i)
        entries.emplace_back(times[i], TIME_NOT_SET, static_cast<UINT32>(i), static_cast<LONGLONG>(i) * 188,
                             TIME_NOT_SET, IDX_ENTRY_P);
    return entries;
}

TEST(UnitEntry, PositionFallsBackToThePacket)
{
    const UnitEntry empty;
    EXPECT_EQ(empty.GetTime(), TIME_NOT_SET);
    EXPECT_EQ(empty.GetPos(), TIME_NOT_SET);
    EXPECT_EQ(empty.GetNum(), 0u);
    // The last position is unset here, so GetPos answers the packet position 1880. Once 1900 is
    // given it wins, while GetPack still answers 1880.
    const UnitEntry packetOnly(5, 6, 7, 1880, TIME_NOT_SET, IDX_ENTRY_I);
    EXPECT_EQ(packetOnly.GetPos(), 1880);
    const UnitEntry both(5, 6, 7, 1880, 1900, IDX_ENTRY_I);
    EXPECT_EQ(both.GetPos(), 1900);
    EXPECT_EQ(both.GetPack(), 1880);
}

TEST(UnitEntry, KeyDistancesCountFromTheLastIDR)
{
    std::vector<UnitEntry> entries;
    for (UINT32 type : {IDX_ENTRY_B, IDX_ENTRY_B, IDX_ENTRY_IDR, IDX_ENTRY_P, IDX_ENTRY_B, IDX_ENTRY_IDR})
        entries.emplace_back(0, 0, 0, 0, 0, type);
    // The count also runs before the first IDR: the two leading B records get 0 and 1. The IDR at
    // index 2 restarts at 0, P and B follow with 1 and 2, and the last IDR is 0 again.
    UnitEntry::UpdateKeyDistances(entries);
    std::vector<UINT32> keys;
    for (const UnitEntry& e : entries)
        keys.push_back(e.GetKey2());
    EXPECT_EQ(keys, (std::vector<UINT32>{0, 1, 0, 1, 2, 0}));
}

TEST(IDXStreamBase, TakesOverLoadedRecordsAndHandsOutTheirAddresses)
{
    IDXStreamVC1 stream(kKey, 400000);
    EXPECT_EQ(stream.GetEntryCount(), 0);
    EXPECT_EQ(stream.GetEntry(0), nullptr);
    EXPECT_TRUE(stream.IsVideo());
    EXPECT_EQ(stream.GetPID(), 0x100u);
    EXPECT_EQ(stream.GetStreamId(), 0xE0);
    EXPECT_EQ(stream.GetProgram(), 1u);

    std::vector<UnitEntry> loaded = EntriesAt({0, 400000, 800000});
    // The vector passed in is emptied, so a caller that still needs the records must read them
    // from the stream.
    stream.SetEntries(loaded);
    EXPECT_TRUE(loaded.empty());
    ASSERT_EQ(stream.GetEntryCount(), 3);
    EXPECT_EQ(stream.GetEntry(-1), nullptr);
    EXPECT_EQ(stream.GetEntry(3), nullptr);
    // The pointer leads into the stream's own vector, not to a copy, so replacing the records
    // invalidates it.
    EXPECT_EQ(stream.GetEntry(2), &stream.GetEntries()[2]);
    EXPECT_EQ(stream.GetEntry(1)->GetTime(), 400000);

    // The listener's reset leaves records and synchronisation block alone.
    stream.m_Sync.m_llSyncPTS = 90;
    stream.m_rtRunning = 5;
    stream.m_dwLastI = 3;
    stream.Reset();
    EXPECT_EQ(stream.GetEntryCount(), 3);
    EXPECT_EQ(stream.m_Sync.m_llSyncPTS, 90);
    EXPECT_EQ(stream.m_rtRunning, 0);
    EXPECT_EQ(stream.m_dwLastI, 0u);

    std::vector<UnitEntry> none;
    // An empty vector replaces the three records rather than being ignored.
    stream.SetEntries(none);
    EXPECT_EQ(stream.GetEntryCount(), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(IDXStreamAudio(kKey).IsVideo());
    EXPECT_EQ(IDXStreamBase::GetIndexStream(nullptr), nullptr);
}

TEST(NavIDXIndexStream, SpansTheSetTimesOfTheFirstAndLastRecords)
{
    struct Case
    {
        const char* name;
        std::vector<LONGLONG> times;
        LONGLONG first, last, duration;
    };
    // 300 records are more than the 102 and 100 of the two search windows together, which leaves
    // indexes 102 to 199 in neither.
    std::vector<LONGLONG> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<LONGLONG>(i) * 400000;
    // The first time is looked for in the first 102 records only, the last in the last 100.
    std::vector<LONGLONG> lateSmall = many;
    // Index 150 lies between the windows. Its -5 is the smallest time of all, yet the expected
    // first time stays 0.
    lateSmall[150] = -5;
    // Duration is last minus first plus 333333, whatever the 400000 passed to the stream: 800000 -
    // 0 + 333333 = 1133333. In the final case the difference leaves the 64-bit range and the
    // result is held at 0x7FFFFFFFFFFFFFFE.
    const Case cases[] = {
        {"in order", {0, 400000, 800000}, 0, 800000, 800000 + 333333},
        {"reordered", {800000, 0, 400000}, 0, 800000, 800000 + 333333},
        {"unset times ignored", {TIME_NOT_SET, 400000, 800000, TIME_NOT_SET}, 400000, 800000, 400000 + 333333},
        {"no time set", {TIME_NOT_SET, TIME_NOT_SET}, TIME_NOT_SET, TIME_NOT_SET, TIME_NOT_SET},
        {"long", many, 0, 299 * 400000, 299 * 400000 + 333333},
        {"outside both windows", lateSmall, 0, 299 * 400000, 299 * 400000 + 333333},
        {"beyond the range", {INT64_MIN, 0x7FFFFFFFFFFFFFFE}, INT64_MIN, 0x7FFFFFFFFFFFFFFE, 0x7FFFFFFFFFFFFFFE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDXStreamVC1 stream(kKey, 400000);
        std::vector<UnitEntry> entries = EntriesAt(c.times);
        stream.SetEntries(entries);
        const NavIDXIndexStream view(&stream);
        EXPECT_EQ(view.GetCount(), static_cast<INT32>(c.times.size()));
        EXPECT_EQ(view.GetFirstTime(), c.first);
        EXPECT_EQ(view.GetLastTime(), c.last);
        EXPECT_EQ(view.GetDuration(), c.duration);
        EXPECT_TRUE(view.IsVideo());
    }
    // A view on no stream must answer as an empty one instead of following the null pointer.
    const NavIDXIndexStream none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_FALSE(none.IsVideo());
    EXPECT_EQ(none.GetDuration(), TIME_NOT_SET);
}
} // namespace
