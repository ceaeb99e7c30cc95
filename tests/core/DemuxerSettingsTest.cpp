// The settings record: its defaults, which fields make two records differ, deep copies, and copies taken while
// another thread rewrites the file names.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/DemuxerSettings.h"

namespace
{
using DMX::DemuxerSettings;

// Flags, codes and times are all widened to long long so that one table can hold them. The three
// file names are strings and are compared on their own after the loop.
TEST(DemuxerSettings, StartsWithTheDefaultsOfEveryParameter)
{
    const DemuxerSettings s;
    struct Case
    {
        const char* name;
        long long value;
        long long expected;
    };
    // Times count 100 ns units, so the PTS jump threshold of 25000000 is 2.5 s. The init data
    // length of 0x400000 is 4 MiB.
    const Case cases[] = {
        {"stream type", s.m_dwStreamType, 0},
        {"subpicture support", s.m_bSubpictureSupport, 0},
        {"enable synchronise", s.m_bEnableSynchronise, 1},
        {"init mode", s.m_dwInitMode, 0},
        {"init data length", s.m_dwInitDataLength, 0x400000},
        {"disable navigation", s.m_bDisableNavigation, 0},
        {"always PTS navigation", s.m_bAlwaysPtsNavigation, 0},
        {"disable navigation scan", s.m_bDisableNavigationScan, 0},
        {"disable navigation init scan", s.m_bDisableNavigationInitScan, 0},
        // Not set, which is not 0.
        {"external duration", s.m_rtExternalDuration, 0x7FFFFFFFFFFFFFFF},
        {"PTS jump threshold", s.m_rtPtsJumpThreshold, 25000000},
        {"base time", s.m_rtBaseTime, 0x7FFFFFFFFFFFFFFF},
        {"indexing mode", s.m_dwIndexingMode, 0},
        {"indexing status", s.m_dwIndexingStatus, 0},
        {"media time mode", s.m_dwMediaTimeMode, 0},
        {"fast AVC navigate", s.m_bFastAVCNavigate, 1},
        {"no discontinuity on data drop", s.m_bNoDiscontinuityOnDataDrop, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(s.GetIndexToLoad(), L"");
    EXPECT_EQ(s.GetIndexToSave(), L"");
    EXPECT_EQ(s.GetIndexDefaultFileName(), L"");
}

// Each row changes one field of a default record and compares the result with an untouched one, so
// the answer depends on that field alone.
TEST(DemuxerSettings, DiffersOnlyInTheFieldsTheSettingsPageShows)
{
    struct Case
    {
        const char* name;
        std::function<void(DemuxerSettings&)> change;
        bool differs;
    };
    // Every change must set something other than the default, such as 0 for enable synchronise,
    // which starts at 1. A row that wrote the default back would pass as "false" without testing
    // anything.
    const Case cases[] = {
        {"stream type", [](DemuxerSettings& s) { s.m_dwStreamType = DMX::E_STREAM_TYPE_TRANSPORT; }, false},
        {"subpicture support", [](DemuxerSettings& s) { s.m_bSubpictureSupport = 1; }, true},
        {"enable synchronise", [](DemuxerSettings& s) { s.m_bEnableSynchronise = 0; }, false},
        {"init mode", [](DemuxerSettings& s) { s.m_dwInitMode = DMX::E_INIT_MODE_SIMPLE; }, true},
        {"init data length", [](DemuxerSettings& s) { s.m_dwInitDataLength = 0x100000; }, true},
        {"disable navigation", [](DemuxerSettings& s) { s.m_bDisableNavigation = 1; }, true},
        {"always PTS navigation", [](DemuxerSettings& s) { s.m_bAlwaysPtsNavigation = 1; }, true},
        {"disable navigation scan", [](DemuxerSettings& s) { s.m_bDisableNavigationScan = 1; }, true},
        {"disable navigation init scan", [](DemuxerSettings& s) { s.m_bDisableNavigationInitScan = 1; }, true},
        {"external duration", [](DemuxerSettings& s) { s.m_rtExternalDuration = 600000000; }, true},
        {"PTS jump threshold", [](DemuxerSettings& s) { s.m_rtPtsJumpThreshold = 50000000; }, true},
        {"base time", [](DemuxerSettings& s) { s.m_rtBaseTime = 0; }, false},
        {"indexing mode", [](DemuxerSettings& s) { s.m_dwIndexingMode = DMX::E_MODE_INDEXING_AUTO_LOAD; }, false},
        {"index to load", [](DemuxerSettings& s) { s.SetIndexToLoad(L"a.inx"); }, false},
        {"index to save", [](DemuxerSettings& s) { s.SetIndexToSave(L"b.inx"); }, false},
        {"index default file name", [](DemuxerSettings& s) { s.SetIndexDefaultFileName(L"c.inx"); }, false},
        {"indexing status", [](DemuxerSettings& s) { s.m_dwIndexingStatus = 0x100; }, false},
        {"media time mode", [](DemuxerSettings& s) { s.m_dwMediaTimeMode = DMX::E_MODE_MEDIA_TIME_PTS; }, false},
        {"fast AVC navigate", [](DemuxerSettings& s) { s.m_bFastAVCNavigate = 0; }, false},
        {"no discontinuity on data drop", [](DemuxerSettings& s) { s.m_bNoDiscontinuityOnDataDrop = 1; }, false},
    };
    const DemuxerSettings defaults;
    EXPECT_FALSE(defaults.DiffersFrom(DemuxerSettings(defaults)));
    for (const Case& c : cases)
    {
        // A fresh record for each row keeps changes from piling up; otherwise the first "true" row
        // would make every later "false" row fail.
        DemuxerSettings changed;
        c.change(changed);
        EXPECT_EQ(changed.DiffersFrom(defaults), c.differs) << c.name;
        // The comparison has to give the same answer whichever record it is called on.
        EXPECT_EQ(defaults.DiffersFrom(changed), c.differs) << c.name;
    }
}

TEST(DemuxerSettings, CopiesOwnTheirStringsAndOutliveTheirSource)
{
    // Held by pointer so that the source can be destroyed in mid-test while both copies live on.
    auto source = std::make_unique<DemuxerSettings>();
    source->SetIndexToLoad(L"/media/load.inx");
    source->SetIndexToSave(L"/media/save.inx");
    source->SetIndexDefaultFileName(L"/media/source.ts.inx");
    source->m_rtPtsJumpThreshold = 1234;
    const DemuxerSettings copy(*source);
    // Declared first and assigned on the next line, because an initialiser here would run the copy
    // constructor again instead of the assignment operator.
    DemuxerSettings assigned;
    assigned = *source;

    // Changing the source while it still exists shows whether the copy shares its data; destroying
    // it afterwards shows whether the copy depends on its lifetime.
    source->SetIndexToLoad(L"other");
    source->m_rtPtsJumpThreshold = 5;
    EXPECT_EQ(copy.GetIndexToLoad(), L"/media/load.inx");
    EXPECT_EQ(copy.m_rtPtsJumpThreshold, 1234);
    source.reset();

    // The cast gives both list elements the same pointer type, without which the loop's
    // initializer list could not be deduced.
    for (const DemuxerSettings* s : {&copy, static_cast<const DemuxerSettings*>(&assigned)})
    {
        EXPECT_EQ(s->GetIndexToLoad(), L"/media/load.inx");
        EXPECT_EQ(s->GetIndexToSave(), L"/media/save.inx");
        EXPECT_EQ(s->GetIndexDefaultFileName(), L"/media/source.ts.inx");
        EXPECT_EQ(s->m_rtPtsJumpThreshold, 1234);
    }
}

// Each name is checked by itself. The writer sets the three in separate calls, so a copy may hold
// names from two different rounds and still count as whole.
TEST(DemuxerSettings, CopiesTakenWhileTheNamesAreRewrittenAreWhole)
{
    // Names long enough to live on the heap, so that a torn copy would read freed or half-written memory.
    const std::wstring names[] = {std::wstring(300, L'a'), std::wstring(40, L'b'), std::wstring(1000, L'c')};
    DemuxerSettings live;
    // All three are filled before the writer starts, since a default empty name would be counted
    // as torn.
    live.SetIndexToLoad(names[0]);
    live.SetIndexToSave(names[1]);
    live.SetIndexDefaultFileName(names[2]);
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            // The names rotate: round 0 stores a, b, c, round 1 stores b, c, a. Each field
            // therefore changes both length and content every round.
            for (size_t i = 0; !stop.load(); ++i)
            {
                live.SetIndexToLoad(names[i % 3]);
                live.SetIndexToSave(names[(i + 1) % 3]);
                live.SetIndexDefaultFileName(names[(i + 2) % 3]);
            }
        });
    auto isName = [&](const std::wstring& s) { return s == names[0] || s == names[1] || s == names[2]; };
    // Bad rounds are counted and checked once at the end, so a fault gives one failure instead of
    // up to 20000.
    int torn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        DemuxerSettings copy(live);
        DemuxerSettings assigned;
        assigned = live;
        torn +=
            isName(copy.GetIndexToLoad()) && isName(assigned.GetIndexToSave()) && isName(live.GetIndexDefaultFileName())
                ? 0
                : 1;
    }
    // The writer uses locals of this test by reference, so it must be joined before they go away,
    // and destroying an unjoined thread would terminate the program. Keep fatal assertions, which
    // return early, out of the code between its start and this join.
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
}

// A code equal to its row number is what lets the lines at the end index a table directly by enum
// value.
TEST(DemuxerSettings, TablesListEveryCodeInOrder)
{
    struct Table
    {
        std::span<const DMX::CodeLabel> labels;
        size_t size;
    };
    for (const Table& t :
         {Table{DMX::StreamTypeLabels(), 24}, Table{DMX::InitModeLabels(), 2}, Table{DMX::IndexingModeLabels(), 4}})
    {
        // Fatal on purpose: a shorter table would otherwise be indexed past its end below. A new
        // code also needs its table's expected size raised here.
        ASSERT_EQ(t.labels.size(), t.size);
        for (size_t i = 0; i < t.labels.size(); ++i)
            EXPECT_EQ(t.labels[i].dwCode, i);
    }
    EXPECT_STREQ(DMX::StreamTypeLabels()[DMX::E_STREAM_TYPE_DADUDIDEZ_H264].pszLabel, L"DadudIdez H264");
    EXPECT_STREQ(DMX::StreamTypeLabels()[DMX::E_STREAM_TYPE_HEVC].pszLabel, L"HEVC");
    EXPECT_STREQ(DMX::IndexingModeLabels()[3].pszLabel, L"Auto load, create if need, store");
}
} // namespace
