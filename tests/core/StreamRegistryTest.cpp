// The stream registry over records set up by hand, as navigation leaves them after an analysis.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DemuxerSettings.h"
#include "core/SRProgram.h"
#include "core/SRRoot.h"
#include "core/SRStreamAudio.h"
#include "core/SRStreamH264.h"
#include "core/SRStreamHEVC.h"
#include "core/SRStreamPES.h"
#include "core/SRStreamVC1.h"
#include "core/SRStreamVES.h"
#include "index/UnitEntry.h"

namespace
{
using namespace DMX;

// Keys made here differ only in program and PID; the other three parts are fixed. Two calls with
// the same arguments give equal keys, which the duplicate registration test relies on.
SPL::StreamKey Pid(UINT32 program, UINT32 pid)
{
    return SPL::StreamKey(program, 0, 0, pid, 1);
}

// A timed unit in the record's collection, as a scan records it.
void AddUnit(SRStream& s, LONGLONG position, REFERENCE_TIME time, UINT32 type = NAV::NAV_UNIT_PES)
{
    // The position is passed twice, as the place in the collection and inside the unit, and both
    // must agree. The unit is allocated here and handed over to the collection; nothing in these
    // tests deletes it.
    s.m_Collection.Insert(position, new NAV::NavCollectionUnit(position, type, time), true);
}

// Googletest builds a new fixture object for each test, so a test starts with an empty registry
// and default settings. Tests that loop over cases share one registry and have to call Reset
// themselves.
class Registry : public ::testing::Test
{
protected:
    // Declared before m_Root, because the root is given its address. Members are built in
    // declaration order and destroyed in reverse, so the settings outlive the root.
    DemuxerSettings m_Settings;
    SRRoot m_Root{&m_Settings};

    // Builds a record of type T with the root as first constructor argument, registers it and
    // returns the raw pointer for direct field access. Reset empties the registry, so a test that
    // resets must add new records and use the new pointers.
    template <class T, class... Args> T* Add(Args&&... args)
    {
        T* s = new T(&m_Root, std::forward<Args>(args)...);
        m_Root.AddStream(s);
        return s;
    }
    // Wraps the out-parameter form of GetStreams, so that the list can be used inside an
    // expression. The vector is the caller's own.
    std::vector<SRStream*> Streams() const
    {
        std::vector<SRStream*> all;
        m_Root.GetStreams(all);
        return all;
    }
};

// The record without a program is added between two records of program 1, so the grouping has to
// follow the key and not the order of arrival. Programs come out in order of first appearance, and
// the records of a program in order of addition.
TEST_F(Registry, GroupsRecordsByTheProgramOfTheirKey)
{
    SRStream* video = Add<SRStreamVES>(Pid(1, 0x100), SPL_VES::VESStreamDetector());
    Add<SRStreamAudio>(Pid(SPL::PROGRAM_NONE, 0x200), SRStreamAudio::KIND_MPEG_AUDIO, 192000u);
    SRStream* audio = Add<SRStreamAudio>(Pid(1, 0x101), SRStreamAudio::KIND_AC3, 448000u);
    SRStream* again = Add<SRStreamPES>(Pid(1, 0x100));

    const std::vector<SRProgram*> programs = m_Root.GetPrograms();
    // ASSERT rather than EXPECT: the next lines index both elements, so the test has to stop here
    // if the list is shorter.
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0]->GetProgramNumber(), 1u);
    EXPECT_EQ(programs[1]->GetProgramNumber(), SPL::PROGRAM_NONE);
    EXPECT_EQ(programs[0]->GetStreams(), (std::vector<SRStream*>{video, audio, again}));
    EXPECT_EQ(video->m_pProgram, programs[0]);
    EXPECT_EQ(Streams().size(), 4u);
    // A key registered twice: both are kept, the first is found.
    EXPECT_EQ(m_Root.FindStream(Pid(1, 0x100)), video);
    EXPECT_EQ(m_Root.FindStream(Pid(2, 0x300)), nullptr);
    EXPECT_EQ(audio->m_dwType, E_STREAM_TYPE_AC3);
    // A PES record starts with a bitrate of 64000 without being told one. The later bitrate tests
    // count on this default, as in 100 + 64000 + 64000.
    EXPECT_EQ(again->m_dwBitrate, 64000u);

    // Both fields get values that differ from those after a reset (0 and 1), so the checks below
    // show that Reset really writes them.
    m_Root.m_dwBitrate = 5;
    m_Root.m_dwNavigationMode = 0;
    m_Root.Reset();
    EXPECT_TRUE(Streams().empty());
    EXPECT_EQ(m_Root.m_dwBitrate, 0u);
    EXPECT_EQ(m_Root.m_dwNavigationMode, 1u);
}

TEST_F(Registry, ListsMayBeReadWhileRecordsAreAdded)
{
    // Records come on the thread that drives the parser while navigation and the core's queries walk them.
    std::atomic<bool> done{false};
    // The result of FindStream is dereferenced at once, so a record that the list shows must
    // already be findable. PIDs are unique in this test, hence the first match is the record
    // itself. Everything is captured by reference, so the thread has to be joined before the
    // locals go away.
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                std::vector<SRStream*> all;
                m_Root.GetStreams(all);
                for (SRStream* s : all)
                    EXPECT_EQ(m_Root.FindStream(s->m_Key)->m_Key.m_dwPID, s->m_Key.m_dwPID);
                for (SRProgram* p : m_Root.GetPrograms())
                    p->GetStreams();
            }
        });
    // 1 + i % 7 spreads the records over programs 1 to 7: i = 0 and i = 7 both land in program 1.
    // New programs are thus created only in the first seven rounds, and later rounds grow lists
    // that the reader may be walking.
    for (UINT32 i = 0; i < 400; ++i)
        Add<SRStreamPES>(Pid(1 + i % 7, 0x100 + i));
    // The flag is set after the last addition, so the reader keeps walking while the lists change.
    // The counts below are taken after the join, when one thread is left.
    done = true;
    reader.join();
    EXPECT_EQ(Streams().size(), 400u);
    EXPECT_EQ(m_Root.GetPrograms().size(), 7u);
}

TEST_F(Registry, FrameDurationOfTheFirstVideoRecord)
{
    Add<SRStreamAudio>(Pid(1, 0x101), SRStreamAudio::KIND_AAC, 64000u);
    Add<SRStreamPES>(Pid(1, 0x102));
    // With no video record present the answer is the default of 333333 units of 100 ns, about 30
    // frames per second. Neither the audio nor the PES record may supply a value.
    EXPECT_EQ(m_Root.GetFrameDuration(), 333333u);
    SPL_VES::VESStreamDetector pal;
    // 400000 units are 40 ms, or 25 frames per second. It differs from the default, so the last
    // check proves that the value came from this record, although it was added after two others.
    pal.m_SeqHdr.m_llFrameDuration = 400000;
    Add<SRStreamVES>(Pid(1, 0x100), pal);
    EXPECT_EQ(m_Root.GetFrameDuration(), 400000u);
}

TEST_F(Registry, StartAndStopPositionsOverTheSetOnes)
{
    // Starts at 0 so that the failing call can be seen to write TIME_NOT_SET. A caller must
    // therefore not expect its old value to survive E_FAIL.
    LONGLONG position = 0;
    EXPECT_EQ(m_Root.GetStartPosition(&position), E_FAIL);
    EXPECT_EQ(position, TIME_NOT_SET);
    SRStream* a = Add<SRStreamPES>(Pid(1, 0x100));
    SRStream* b = Add<SRStreamPES>(Pid(1, 0x101));
    // This record's positions stay unset throughout. It must be passed over, since an unset mark
    // taken as a number could distort the smallest start or the largest stop.
    Add<SRStreamPES>(Pid(2, 0x102));
    // Records exist now, but none has a stop position, which gives the same failure as an empty
    // registry.
    EXPECT_EQ(m_Root.GetStopPosition(&position), E_FAIL);
    EXPECT_EQ(position, TIME_NOT_SET);
    a->m_SeekData.m_llSeekStart = 5000;
    b->m_SeekData.m_llSeekStart = 3000;
    a->m_SeekData.m_llPositionDataEnd = 9000;
    b->m_SeekData.m_llPositionDataEnd = 7000;
    // The start is the smallest of the set values, min(5000, 3000) = 3000, and the stop is the
    // largest, max(9000, 7000) = 9000. Each comes from a different record, so the result spans
    // both streams.
    EXPECT_EQ(m_Root.GetStartPosition(&position), S_OK);
    EXPECT_EQ(position, 3000);
    EXPECT_EQ(m_Root.GetStopPosition(&position), S_OK);
    EXPECT_EQ(position, 9000);

    // Two entries in both lists let the checks tell a kept list from a cleared one. ResetSeekData
    // empties the picture list and clears the start and the repeat flag, but leaves the delivery
    // list at its size.
    a->m_SeekData.m_DeliveryList.resize(2);
    a->m_SeekData.m_PictureList.resize(2);
    a->m_SeekData.m_bRepeat = 1;
    m_Root.ResetSeekData();
    EXPECT_EQ(a->m_SeekData.m_llSeekStart, TIME_NOT_SET);
    EXPECT_TRUE(a->m_SeekData.m_PictureList.empty());
    EXPECT_EQ(a->m_SeekData.m_DeliveryList.size(), 2u);
    EXPECT_EQ(a->m_SeekData.m_bRepeat, 0);
    EXPECT_EQ(m_Root.GetStartPosition(&position), E_FAIL);
}

// Times are in units of 100 ns, so 31000000 is 3.1 s. The cases lie on both sides of the limit for
// the spread between streams, and the third shows that the distance counts in either direction.
TEST_F(Registry, BaseTimeOfAProgramAndTheSpreadOfItsStarts)
{
    struct Case
    {
        const char* name;
        REFERENCE_TIME audioStart;
        bool unreliable;
    };
    for (const Case& c : {Case{"3.1 s later", 31000000, true}, Case{"2.9 s later", 29000000, false},
                          Case{"3.1 s earlier", -31000000, true}})
    {
        SCOPED_TRACE(c.name);
        // The second case expects the unreliable flag to be 0 after the first one raised it, so no
        // state may carry over from one round to the next.
        m_Root.Reset();
        SRStream* video = Add<SRStreamVES>(Pid(1, 0x100), SPL_VES::VESStreamDetector());
        SRStream* audio = Add<SRStreamAudio>(Pid(1, 0x101), SRStreamAudio::KIND_MPEG_AUDIO, 192000u);
        SRStream* teletext = Add<SRStreamPES>(Pid(1, 0x102));
        teletext->m_bNavExclude = 1;
        // A marker and an untimed unit come before the first time.
        video->m_Collection.Insert(50, new NAV::NavCollectionUnit(50, NAV::NAV_UNIT_MARKER, TIME_NOT_SET), true);
        AddUnit(*video, 100, TIME_NOT_SET, NAV::NAV_UNIT_VES_SEQ_HDR);
        // The first unit with a time sets both first time and first position. That gives 188 here,
        // not 50 or 100, and the later picture at 400 changes neither.
        AddUnit(*video, 188, 0, NAV::NAV_UNIT_VES_PICTURE);
        AddUnit(*video, 400, 400000, NAV::NAV_UNIT_VES_PICTURE);
        AddUnit(*audio, 376, c.audioStart);
        m_Root.UpdateBaseTime();
        // The base stays 0 even when audio starts at -31000000: where a program has video, the
        // video's start decides and not the smallest one.
        EXPECT_EQ(m_Root.GetPrograms()[0]->m_rtBaseTime, 0);
        EXPECT_EQ(video->m_rtTimeFirst, 0);
        EXPECT_EQ(video->m_llPosFirst, 188);
        EXPECT_EQ(audio->m_rtTimeFirst, c.audioStart);
        EXPECT_EQ(teletext->m_rtTimeFirst, TIME_NOT_SET);
        EXPECT_EQ(m_Root.m_bPtsUnreliable, c.unreliable ? 1 : 0);
    }
    // Without video the smallest start of any record.
    m_Root.Reset();
    SRStream* a = Add<SRStreamAudio>(Pid(1, 0x101), SRStreamAudio::KIND_MPEG_AUDIO, 192000u);
    SRStream* b = Add<SRStreamAudio>(Pid(1, 0x102), SRStreamAudio::KIND_MPEG_AUDIO, 192000u);
    AddUnit(*a, 0, 5000000);
    AddUnit(*b, 0, 4000000);
    // min(5000000, 4000000) = 4000000, taken from the record added second, so the order of
    // addition plays no part.
    m_Root.UpdateBaseTime();
    EXPECT_EQ(m_Root.GetPrograms()[0]->m_rtBaseTime, 4000000);
}

// Calls CheckTimeOrder again as units are appended, so that one flag shows which addition first
// counts as a jump. The untimed unit at 100 must not break the comparison between its neighbours.
TEST_F(Registry, TimeOrderFlagsAJumpBackOfMoreThanTenSeconds)
{
    SRStream* s = Add<SRStreamPES>(Pid(1, 0x100));
    AddUnit(*s, 0, 200000000);
    AddUnit(*s, 100, TIME_NOT_SET);
    AddUnit(*s, 200, 100000000); // exactly 10 s back
    s->CheckTimeOrder();
    EXPECT_EQ(s->m_bTimeJump, 0);
    // This is one unit behind its predecessor but 100000001 behind the first time, which would
    // exceed 10 s. The flag stays 0 because a time is compared with the timed unit just before it,
    // not with the highest time so far.
    AddUnit(*s, 300, 99999999);
    s->CheckTimeOrder();
    EXPECT_EQ(s->m_bTimeJump, 0);
    // The lowest 64-bit value is an extreme step back. The plain difference 99999999 - INT64_MIN
    // does not fit into 64 bits, so a check that relied on it could miss the jump.
    AddUnit(*s, 400, INT64_MIN);
    s->CheckTimeOrder();
    EXPECT_EQ(s->m_bTimeJump, 1);
}

TEST_F(Registry, MarksOfTheBeginScan)
{
    SRStream* s = Add<SRStreamPES>(Pid(1, 0x100));
    // Without units the mark is 0 rather than an unset value.
    s->StoreLastUnitPosition();
    EXPECT_EQ(s->m_llBeginScanEnd, 0);
    AddUnit(*s, 100, 1);
    AddUnit(*s, 200, 2);
    s->StoreLastUnitPosition();
    EXPECT_EQ(s->m_llBeginScanEnd, 200);
    EXPECT_EQ(s->GetLastUnitPosition(), 200);
    // The last unit sits exactly on the mark at 200 and does not count as after it, so the result
    // stays 0 until a later unit arrives.
    s->StoreFirstUnitAfterMark();
    EXPECT_EQ(s->m_llFirstUnitAfterMark, 0);
    AddUnit(*s, 5000, 3);
    AddUnit(*s, 6000, 4);
    // Of the units at 5000 and 6000 the nearer one past the mark is taken. The mark must have been
    // stored before these units were added, or it would lie at 6000 with nothing behind it.
    s->StoreFirstUnitAfterMark();
    EXPECT_EQ(s->m_llFirstUnitAfterMark, 5000);
    s->ClearUnits();
    EXPECT_FALSE(s->HasUnits());
    // An HEVC record reports units although none was added to it, unlike the PES record above.
    // HasUnits therefore can't be used to conclude that a collection holds something.
    EXPECT_TRUE(Add<SRStreamHEVC>(Pid(1, 0x101), SPL_HEVC::HEVCDescriptor())->HasUnits());
}

TEST_F(Registry, IndexDurationOfTheShortestVideoIndex)
{
    // Makes index entries that differ only in their first argument, the time; TIME_NOT_SET stands
    // for an entry without one.
    auto entries = [](std::vector<LONGLONG> times)
    {
        std::vector<IDX::UnitEntry> v;
        for (LONGLONG t : times)
            v.emplace_back(t, TIME_NOT_SET, 0, 0, TIME_NOT_SET, IDX::IDX_ENTRY_I);
        return v;
    };
    SRStream* longVideo = Add<SRStreamVES>(Pid(1, 0x100), SPL_VES::VESStreamDetector());
    SRStream* shortVideo = Add<SRStreamH264>(Pid(1, 0x101), SPL_H264::H264StreamDescriptor());
    SRStream* audio = Add<SRStreamAudio>(Pid(1, 0x102), SRStreamAudio::KIND_AAC, 64000u);
    Add<SRStreamVC1>(Pid(1, 0x103), SPL_VC1::VC1StreamDescriptor()); // no records
    std::vector<IDX::UnitEntry> e1 = entries({0, 400000, 800000, 1200000});
    std::vector<IDX::UnitEntry> e2 = entries({TIME_NOT_SET, 400000, 800000});
    std::vector<IDX::UnitEntry> e3 = entries({0, 100});
    // The entries are taken out of the caller's vector, which is empty afterwards, so a vector
    // can't be handed to a second record.
    longVideo->SetIndexEntries(e1);
    shortVideo->SetIndexEntries(e2);
    // At 100 units this is the shortest index present, but audio doesn't compete. If it did, the
    // duration below would be far smaller.
    audio->SetIndexEntries(e3);
    EXPECT_TRUE(e1.empty());
    // The long video gives 1200000 - 0 + 333333 = 1533333 and the short one 733333, so the short
    // one wins. One frame duration is added because the last entry marks the start of its frame.
    // The VC-1 record without entries must be skipped, not taken as a duration of zero.
    m_Root.IndexUpdateDuration();
    // The unset time takes no part: 800000 - 400000 + 333333, with that stream's three records as frames.
    EXPECT_EQ(m_Root.m_posDuration.m_llTime, 400000 + 333333);
    EXPECT_EQ(m_Root.m_posDuration.m_llFrame, 3);

    // A stream whose records carry no time at all gives no duration.
    std::vector<IDX::UnitEntry> unset = entries({TIME_NOT_SET, TIME_NOT_SET});
    // A second call replaces the earlier entries. With no time left in the short video, the long
    // one decides both duration and frame count.
    shortVideo->SetIndexEntries(unset);
    m_Root.IndexUpdateDuration();
    EXPECT_EQ(m_Root.m_posDuration.m_llTime, 1200000 + 333333);
    EXPECT_EQ(m_Root.m_posDuration.m_llFrame, 4);
}

TEST_F(Registry, HeaderBitrateSum)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<UINT32, UINT32>> bitrateAndEstimate;
        UINT32 sum;
    };
    // The sum starts at 100. A bitrate of 104857200 is left out, while 104857199 still counts. In
    // the last row 41 x 104857199 + 100 = 4299145259 exceeds the 32-bit maximum of 4294967295, so
    // the sum must stop there instead of wrapping round; 40 such records would still fit.
    const Case cases[] = {
        {"sum of the bitrates from 100", {{192000, 0}, {64000, 0}}, 100 + 192000 + 64000},
        {"an estimate of a stream without bitrate replaces the sum", {{0, 192000}, {448000, 0}}, 192000},
        {"the later estimate wins", {{0, 192000}, {0, 96000}}, 96000},
        {"an estimate beside a bitrate is not taken", {{448000, 5}}, 100 + 448000},
        {"too large a bitrate is left out", {{104857200, 0}, {192000, 0}}, 100 + 192000},
        {"many large bitrates hold at the top", std::vector<std::pair<UINT32, UINT32>>(41, {104857199, 0}), 0xFFFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Root.Reset();
        UINT32 pid = 0x100;
        for (auto [bitrate, estimate] : c.bitrateAndEstimate)
        {
            SRStream* s = Add<SRStreamPES>(Pid(1, pid++));
            // Overwrites the default of 64000 that a new PES record carries; without this a row
            // with bitrate 0 would never reach its estimate.
            s->m_dwBitrate = bitrate;
            s->m_dwBitrateEstimate = estimate;
        }
        m_Root.CalculateBitrate(1000000, m_Settings);
        EXPECT_EQ(m_Root.m_dwBitrateHeader, c.sum);
    }
}

TEST_F(Registry, RootBitrateFallsBackToTheHeaderSum)
{
    // Records without time stamps: the first record's header result decides, or, with the initial scan off,
    // the header sum, 10 % more for program and transport streams.
    struct Case
    {
        const char* name;
        UINT32 type;
        BYTE disableInitScan;
        UINT32 bitrate;
    };
    // 128100, from the base of 100 and the defaults of the two PES records added below. The 10 %
    // surcharge brings it to about 140910.
    const UINT32 sum = 100 + 64000 + 64000;
    const Case cases[] = {
        {"record decides", E_STREAM_TYPE_TRANSPORT, 0, sum},
        {"transport stream, initial scan off", E_STREAM_TYPE_TRANSPORT, 1, static_cast<UINT32>(sum * 1.1)},
        {"program stream, initial scan off", E_STREAM_TYPE_PROGRAM, 1, static_cast<UINT32>(sum * 1.1)},
        {"bare stream, initial scan off", E_STREAM_TYPE_MPEG2_AUDIO, 1, sum},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Root.Reset();
        m_Root.m_dwType = c.type;
        // Written in every round, since Reset acts on the root while the settings belong to the
        // fixture. The root holds a pointer to this same object, so both see the change.
        m_Settings.m_bDisableNavigationInitScan = c.disableInitScan;
        Add<SRStreamPES>(Pid(1, 0x100));
        Add<SRStreamPES>(Pid(1, 0x101));
        m_Root.CalculateBitrate(1000000, m_Settings);
        EXPECT_EQ(m_Root.m_dwBitrate, c.bitrate);
    }
}

TEST_F(Registry, TheVideoRecordNearestTheEndDecides)
{
    // A teletext record (never analysed) and an audio record whose time stamps would give 1 Mbit/s: the video
    // record, whose units reach furthest, is asked first and its time stamps' rate is taken.
    SRStream* teletext = Add<SRStreamPES>(Pid(1, 0x102));
    teletext->m_bNavExclude = 1;
    SRStream* audio = Add<SRStreamAudio>(Pid(1, 0x101), SRStreamAudio::KIND_MPEG_AUDIO, 2000000u);
    SRStream* video = Add<SRStreamH264>(Pid(1, 0x100), SPL_H264::H264StreamDescriptor());
    m_Root.m_dwType = E_STREAM_TYPE_TRANSPORT;
    // Both records span 0 to 10 s and differ only in their last position, so the rate shows which
    // was chosen: 1250000 x 8 / 10 is 1 Mbit/s, 3000000 x 8 / 10 is 2.4 Mbit/s.
    for (SRStream* s : {audio, video})
    {
        s->m_rtTimeFirst = 0;
        s->m_rtTimeLast = 100000000;
    }
    audio->m_llPosLast = 1250000;
    AddUnit(*audio, 1250000, 100000000);
    video->m_llPosLast = 3000000; // 2.4 Mbit/s over 10 s
    AddUnit(*video, 3000000, 100000000);
    m_Root.CalculateBitrate(3000000, m_Settings);
    // The teletext record adds its default 64000 even though navigation excludes it, and the H.264
    // record adds nothing because it has no bitrate of its own.
    EXPECT_EQ(m_Root.m_dwBitrateHeader, 100 + 64000 + 2000000);
    EXPECT_EQ(m_Root.m_dwBitrate, 2400000u);
    EXPECT_DOUBLE_EQ(m_Root.m_dDuration, 10.0);
}

// One record's bitrate calculation: L = 10,000,000 bytes, the time stamps span 10 s up to position 10,000,000,
// so the time stamps' rate P is 8 Mbit/s and D_P 10 s; D_H is L x 8 / H.
struct BitrateCase
{
    // The rows below use designated initializers, which must follow the declaration order, so
    // moving a field breaks the tables. Fields with a default may be left out of a row.
    const char* name;
    std::function<SRStream*(SRRoot*)> make;
    UINT32 headerSum;
    UINT32 initMode = E_INIT_MODE_NORMAL;
    UINT32 rootType = E_STREAM_TYPE_TRANSPORT;
    // Runs after the record is registered and changes fields that the constructor doesn't take;
    // null means no change.
    std::function<void(SRStream&)> setup = nullptr;
    // Expected.
    UINT32 bitrate;
    double duration;
    BYTE unreliable;
    UINT32 recordBitrate = 0xFFFFFFFF; // unchecked
    UINT32 navigationMode = 1;
};

constexpr LONGLONG L = 10000000;
// Duration in seconds of L bytes at h bits per second: DH(8000000) is 10 and DH(2000000) is 40. h
// must not be 0.
constexpr double DH(double h)
{
    return L * 8.0 / h;
}

// Gives the record a time span that ends at byte L, by default 10 s. Returns the same pointer, so
// it can wrap a new expression.
SRStream* Timed(SRStream* s, REFERENCE_TIME span = 100000000)
{
    s->m_rtTimeFirst = 0;
    s->m_rtTimeLast = span;
    s->m_llPosLast = L;
    return s;
}

template <class T, class D> std::function<SRStream*(SRRoot*)> Video(std::function<void(D&)> fill = nullptr)
{
    // The descriptor is filled before the record is built, because the record receives it in its
    // constructor. fill is captured by value, as the returned function runs long after this call
    // has ended.
    return [fill](SRRoot* root)
    {
        D descriptor;
        if (fill)
            fill(descriptor);
        return Timed(new T(root, Pid(1, 0x100), descriptor));
    };
}

std::function<SRStream*(SRRoot*)> Audio(UINT32 bitrate = 192000)
{
    return [bitrate](SRRoot* root)
    { return Timed(new SRStreamAudio(root, Pid(1, 0x101), SRStreamAudio::KIND_MPEG_AUDIO, bitrate)); };
}

std::function<SRStream*(SRRoot*)> PES()
{
    return [](SRRoot* root) { return Timed(new SRStreamPES(root, Pid(1, 0x102))); };
}

// GOP time codes spanning the given time.
std::function<void(SRStream&)> Gop(REFERENCE_TIME span, std::function<void(SRStream&)> more = nullptr)
{
    return [span, more](SRStream& s)
    {
        // The cast is unchecked, so Gop belongs only in rows whose record is an SRStreamVES. The
        // time codes are set before the optional further step runs.
        auto& ves = static_cast<SRStreamVES&>(s);
        ves.m_rtGopTimeFirst = 0;
        ves.m_rtGopTimeLast = span;
        if (more)
            more(s);
    };
}

const std::function<void(SRStream&)> kJump = [](SRStream& s) { s.m_bTimeJump = 1; };

TEST(RecordBitrate, EachCodecChoosesBetweenTimeStampsAndHeaders)
{
    using VES = SPL_VES::VESStreamDetector;
    using H264 = SPL_H264::H264StreamDescriptor;
    auto vbrHrd = [](H264& d)
    {
        d.m_SPS.vui_parameters_present_flag = 1;
        d.m_SPS.nal_hrd_parameters_present_flag = 1;
        d.m_SPS.m_NalHrd.cbr_flag[0] = 0;
    };
    // In MPEG video a vbv_delay of 0xFFFF signals a variable bitrate, which widens the tolerance
    // between time stamps and header.
    auto vbvVariable = [](VES& d) { d.m_PictureHdr.vbv_delay = 0xFFFF; };
    // Most rows compare P = 8000000 with the header sum. PES far: 8000000 / 2000000 = 4 exceeds
    // its normal tolerance, so the header wins with DH = 40 s; simple mode allows 11 and keeps P.
    // H.264 near: 8000000 / 2800000 is about 2.86, within 3.5 but beyond 1.75. GOP time codes give
    // a third rate: 9 s yields 80000000 / 9 = 8888888.
    const BitrateCase cases[] = {
        // Audio: within a factor 2.75 the time stamps, else the header, flagged.
        {.name = "audio near",
         .make = Audio(),
         .headerSum = 7000000,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "audio equal is no match",
         .make = Audio(),
         .headerSum = 8000000,
         .bitrate = 8000000,
         .duration = DH(8000000),
         .unreliable = 1},
        {.name = "audio far",
         .make = Audio(),
         .headerSum = 2000000,
         .bitrate = 2000000,
         .duration = DH(2000000),
         .unreliable = 1},
        {.name = "audio, full sum, no estimate: nothing divides by 0",
         .make = Audio(),
         .headerSum = 0xFFFFFFFF,
         .bitrate = 0,
         .duration = 0,
         .unreliable = 1},
        {.name = "audio, full sum, its estimate",
         .make = Audio(),
         .headerSum = 0xFFFFFFFF,
         .setup = [](SRStream& s) { s.m_dwBitrateEstimate = 6000000; },
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        // PES: never flagged; the simple mode's tolerance is a factor 11.
        {.name = "PES far",
         .make = PES(),
         .headerSum = 2000000,
         .bitrate = 2000000,
         .duration = DH(2000000),
         .unreliable = 0},
        {.name = "PES far, simple mode",
         .make = PES(),
         .headerSum = 2000000,
         .initMode = E_INIT_MODE_SIMPLE,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        // VC-1 (as MPEG-4 and H.263): within a factor 11, flagged whatever is chosen.
        {.name = "VC-1 within 11",
         .make = Video<SRStreamVC1, SPL_VC1::VC1StreamDescriptor>(),
         .headerSum = 1000000,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 1,
         .recordBitrate = 500000},
        {.name = "VC-1 beyond 11",
         .make = Video<SRStreamVC1, SPL_VC1::VC1StreamDescriptor>(),
         .headerSum = 500000,
         .bitrate = 500000,
         .duration = DH(500000),
         .unreliable = 1},
        {.name = "VC-1 header unusable, no estimate",
         .make = Video<SRStreamVC1, SPL_VC1::VC1StreamDescriptor>(),
         .headerSum = 104857200,
         .bitrate = 3000,
         .duration = DH(3000),
         .unreliable = 1,
         .recordBitrate = 3000},
        // H.264: tolerance 3.5 without a bitrate of its own, 1.75 with one; never in its own bare stream.
        {.name = "H.264 near",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 2800000,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "H.264 near, own bitrate",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 2800000,
         .setup = [](SRStream& s) { s.m_dwBitrate = 5000; },
         .bitrate = 2800000,
         .duration = DH(2800000),
         .unreliable = 1},
        {.name = "H.264 bare stream",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 7000000,
         .rootType = E_STREAM_TYPE_H264_VIDEO,
         .bitrate = 7000000,
         .duration = DH(7000000),
         .unreliable = 1},
        {.name = "H.264 variable-rate HRD halves the sum",
         .make = Video<SRStreamH264, H264>(vbrHrd),
         .headerSum = 1200000,
         .bitrate = 600000,
         .duration = DH(600000),
         .unreliable = 1},
        {.name = "H.264 time jump",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 7000000,
         .setup = kJump,
         .bitrate = 7000000,
         .duration = DH(7000000),
         .unreliable = 1},
        {.name = "H.264 simple mode, factor 21",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 400000,
         .initMode = E_INIT_MODE_SIMPLE,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "H.264 simple mode, time jump",
         .make = Video<SRStreamH264, H264>(),
         .headerSum = 7000000,
         .initMode = E_INIT_MODE_SIMPLE,
         .setup = kJump,
         .bitrate = 7000000,
         .duration = DH(7000000),
         .unreliable = 0},
        // HEVC: its own bitrate, else its estimate, else (no analysis ran) the header sum; a factor 21.
        {.name = "HEVC, bitrate and estimate 0",
         .make = Video<SRStreamHEVC, SPL_HEVC::HEVCDescriptor>(),
         .headerSum = 3000000,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "HEVC, bitrate and estimate 0, no time stamps",
         .make = [](SRRoot* root) { return new SRStreamHEVC(root, Pid(1, 0x100), SPL_HEVC::HEVCDescriptor()); },
         .headerSum = 3000000,
         .bitrate = 3000000,
         .duration = DH(3000000),
         .unreliable = 1},
        {.name = "HEVC estimate",
         .make = Video<SRStreamHEVC, SPL_HEVC::HEVCDescriptor>(),
         .headerSum = 100,
         .setup = [](SRStream& s) { s.m_dwBitrateEstimate = 1000000; },
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "HEVC own bitrate far",
         .make = Video<SRStreamHEVC, SPL_HEVC::HEVCDescriptor>(),
         .headerSum = 100,
         .setup = [](SRStream& s) { s.m_dwBitrate = 100000; },
         .bitrate = 100000,
         .duration = DH(100000),
         .unreliable = 1},
        {.name = "HEVC own bitrate far, simple mode",
         .make = Video<SRStreamHEVC, SPL_HEVC::HEVCDescriptor>(),
         .headerSum = 100,
         .initMode = E_INIT_MODE_SIMPLE,
         .setup = [](SRStream& s) { s.m_dwBitrate = 100000; },
         .bitrate = 100000,
         .duration = DH(100000),
         .unreliable = 0},
        // MPEG video in a container: GOP time codes that agree with the time stamps win.
        {.name = "MPEG-2, GOPs and time stamps agree",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 7000000,
         .setup = Gop(100000000),
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "MPEG-2, GOPs within 15 % of the time stamps",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 7000000,
         .setup = Gop(90000000),
         .bitrate = 8888888,
         .duration = 9,
         .unreliable = 0},
        {.name = "MPEG-2, GOPs off, time jump",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 7000000,
         .setup = Gop(50000000, kJump),
         .bitrate = 7000000,
         .duration = DH(7000000),
         .unreliable = 1},
        {.name = "MPEG-2, GOPs off, time stamps near",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 4000000,
         .setup = Gop(20000000),
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "MPEG-2, no GOPs, variable rate: time stamps within 11",
         .make = Video<SRStreamVES, VES>(vbvVariable),
         .headerSum = 2000000,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "MPEG-2, header sum 0",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 0,
         .setup = kJump,
         .bitrate = 3000000,
         .duration = DH(3000000),
         .unreliable = 1,
         .recordBitrate = 3000000},
        {.name = "MPEG-2, sum below a tenth of the estimate",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 100,
         .setup =
             [](SRStream& s)
         {
             // A tenth of this estimate is 800000, far above the header sum of 100, so the
             // estimate takes the sum's place and is stored in the record. The result equals that
             // of the time stamps, 8000000 and 10 s; the raised unreliable flag tells the two
             // apart.
             s.m_dwBitrateEstimate = 8000000;
             s.m_bTimeJump = 1;
         },
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 1,
         .recordBitrate = 8000000},
        {.name = "MPEG-2 bare stream, GOPs within 6",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 2000000,
         .rootType = E_STREAM_TYPE_MPEG2_VIDEO,
         .setup = Gop(100000000),
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 1,
         .navigationMode = 2},
        {.name = "MPEG-2 bare stream, GOPs beyond 6",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 1000000,
         .rootType = E_STREAM_TYPE_MPEG2_VIDEO,
         .setup = Gop(100000000),
         .bitrate = 1000000,
         .duration = DH(1000000),
         .unreliable = 1},
        {.name = "MPEG-2 simple mode, time stamps within 21",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 500000,
         .initMode = E_INIT_MODE_SIMPLE,
         .bitrate = 8000000,
         .duration = 10,
         .unreliable = 0},
        {.name = "MPEG-2 simple mode, GOPs within 21",
         .make = Video<SRStreamVES, VES>(),
         .headerSum = 100000,
         .initMode = E_INIT_MODE_SIMPLE,
         .setup = Gop(400000000),
         .bitrate = 2000000,
         .duration = 40,
         .unreliable = 0},
    };
    for (const BitrateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DemuxerSettings settings;
        // A new root for each row, because a bitrate once decided is not calculated again.
        SRRoot root(&settings);
        root.m_dwType = c.rootType;
        root.m_bContainer = 1;
        root.m_dwBitrateHeader = c.headerSum;
        SRStream* s = c.make(&root);
        root.AddStream(s);
        if (c.setup)
            c.setup(*s);
        // Called on the record and not on the root, whose own calculation would form the header
        // sum anew and lose the value set above.
        s->CalculateBitrate(L, c.initMode);
        EXPECT_EQ(root.m_dwBitrate, c.bitrate);
        // The tolerance is relative, with a floor of 1e-6 for short or zero durations: 10 s may be
        // off by 1e-5.
        EXPECT_NEAR(root.m_dDuration, c.duration, 1e-6 * std::max(1.0, c.duration));
        EXPECT_EQ(root.m_bPtsUnreliable, c.unreliable);
        EXPECT_EQ(root.m_dwNavigationMode, c.navigationMode);
        if (c.recordBitrate != 0xFFFFFFFF)
        {
            EXPECT_EQ(s->m_dwBitrate, c.recordBitrate);
        }
        // A second calculation writes nothing: the first decides.
        const UINT32 decided = root.m_dwBitrate;
        // A result of 0 means that no bitrate has been decided, so the row with a full sum and no
        // estimate is left out here.
        if (decided != 0)
        {
            // Changes the input on purpose; a repeated calculation that still wrote its result
            // could then show up as a different bitrate.
            root.m_dwBitrateHeader = 12345;
            s->CalculateBitrate(L, c.initMode);
            EXPECT_EQ(root.m_dwBitrate, decided);
        }
    }
}
} // namespace
