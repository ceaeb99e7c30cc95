/*
 * Checks how StreamKey compares, orders and prints, and how the neighbouring time helpers convert
 * and reset. The last constructor argument sets a key's kind, 0 for a stream-id key and 1 for a
 * PID key, and that kind decides which fields take part in a comparison. Sid and Pid build the two
 * kinds for the table-driven cases. A failing row reports its keys or byte value through the
 * streamed message. Keys of different kinds may be tested for equality, but ordering them trips a
 * check.
 */
#include <map>

#include <gtest/gtest.h>

#include "platform/Check.h"
#include "streamlib/PairTimePosition.h"
#include "streamlib/StreamKey.h"

namespace
{
using SPL::StreamKey;

// The PID stays 0 here and the stream ids stay 0 in Pid, so each helper varies just the fields
// that its kind compares.
StreamKey Sid(UINT32 program, BYTE sid, BYTE sub = 0) { return StreamKey(program, sid, sub, 0, 0); }
StreamKey Pid(UINT32 program, UINT32 pid) { return StreamKey(program, 0, 0, pid, 1); }

TEST(StreamKey, EqualityIsDecidedByTheLeftKeysKind)
{
    // Both keys hold PID 0x100 but differ in program and stream id, so swapping the operands
    // changes the answer: this equality is not symmetric.
    const StreamKey pidKey(1, 0xE0, 0, 0x100, 1);
    const StreamKey sidKey(2, 0xC0, 0, 0x100, 0);
    EXPECT_TRUE(pidKey == sidKey); // the PID key on the left compares PIDs only
    EXPECT_FALSE(sidKey == pidKey); // the stream-id key compares program, stream_id, sub-stream id
    EXPECT_TRUE(Sid(0, 0xBD, 0x80) == StreamKey(0, 0xBD, 0x80, 77, 0));
    EXPECT_TRUE(Pid(1, 0x100) == Pid(9, 0x100));
}

TEST(StreamKey, OrderWithinEachKind)
{
    struct Case
    {
        StreamKey a, b;
        bool less;
    };
    const Case cases[] = {
        {Sid(1, 0xE0), Sid(2, 0xC0), true},
        {Sid(2, 0xC0), Sid(1, 0xE0), false},
        {Sid(1, 0xC0), Sid(1, 0xE0), true},
        {Sid(0, 0xBD, 0x80), Sid(0, 0xBD, 0x81), true},
        {Sid(0, 0xBD, 0x81), Sid(0, 0xBD, 0x80), false},
        {Sid(0, 0xBD, 0x80), Sid(0, 0xBD, 0x80), false},
        {Pid(9, 0x100), Pid(1, 0x101), true}, // only the PID counts
        {Pid(1, 0x101), Pid(9, 0x100), false},
        {Sid(0x7FFFFFFF, 0), Sid(0x80000000u, 0), true}, // compared unsigned
    };
    for (const Case& c : cases)
    {
        // Both texts appear in one message, so each ToString call gets its own buffer; a shared
        // one would be overwritten.
        char a[SPL::STREAM_KEY_TEXT_SIZE], b[SPL::STREAM_KEY_TEXT_SIZE];
        EXPECT_EQ(c.a < c.b, c.less) << c.a.ToString(a) << " < " << c.b.ToString(b);
    }
}

TEST(StreamKey, MapsKeepSubStreamsApartAndPidKeysTogether)
{
    std::map<StreamKey, int> sids;
    sids[Sid(0, 0xBD, 0x80)] = 1;
    sids[Sid(0, 0xBD, 0x81)] = 2;
    EXPECT_EQ(sids.size(), 2u);
    // Neither PID key orders before the other, so the map treats them as one entry and the second
    // assignment replaces the first value.
    std::map<StreamKey, int> pids;
    pids[StreamKey(0, 0xBD, 0x80, 0x200, 1)] = 1;
    pids[StreamKey(0, 0xBD, 0x81, 0x200, 1)] = 2;
    EXPECT_EQ(pids.size(), 1u);
}

#if KOLBRIN_CHECKS_ENABLED
TEST(StreamKeyDeathTest, OrderAcrossKindsIsRefused)
{
    // The cast discards the comparison's result, which is of no interest: the process must die
    // while computing it.
    EXPECT_DEATH((void)(Pid(1, 0x100) < Sid(1, 0xE0)), "check failed");
}
#endif

TEST(StreamKey, ToStringTexts)
{
    struct Case
    {
        StreamKey key;
        const char* text;
    };
    // The sub-stream id is printed when it is not 0, as 0x80 gives "SubSID 128", and is left out
    // for 0xE0 with sub-stream 0.
    const Case cases[] = {
        {StreamKey(), "Prog 2147483647, SID 0"},
        {StreamKey(0, 0xBD, 0x80, 0, 0), "Prog 0, SID 189, SubSID 128"},
        {StreamKey(5, 0, 0, 0x100, 1), "Prog 5, PID 256"},
        {StreamKey(0, 0xE0, 0, 0, 0), "Prog 0, SID 224"},
        {StreamKey(0xFFFFFFFFu, 0, 0, 0x1FFF, 1), "Prog -1, PID 8191"}, // signed decimal
    };
    for (const Case& c : cases)
    {
        char text[SPL::STREAM_KEY_TEXT_SIZE];
        EXPECT_STREQ(c.key.ToString(text), c.text);
    }
}

TEST(StreamKey, StreamIdPredicates)
{
    struct Range
    {
        bool (*test)(BYTE);
        const char* name;
        int first, last;
    };
    const Range ranges[] = {
        {SPL::IsMPEGAudioStreamId, "audio", 0xC0, 0xDF},   {SPL::IsMPEGVideoStreamId, "video", 0xE0, 0xEF},
        {SPL::IsPrivateStream2Id, "private2", 0xBF, 0xBF}, {SPL::IsSubpictureSubStreamId, "subp", 0x20, 0x3F},
        {SPL::IsAC3SubStreamId, "ac3", 0x80, 0x87},        {SPL::IsDTSSubStreamId, "dts", 0x88, 0x8F},
        {SPL::IsLPCMSubStreamId, "lpcm", 0xA0, 0xAF},
    };
    // The bounds are inclusive, and the counter is an int because a BYTE would wrap from 255 to 0
    // and never end the loop.
    for (const Range& r : ranges)
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(r.test(static_cast<BYTE>(b)), b >= r.first && b <= r.last) << r.name << " " << b;

    const int known[][2] = {{0x20, 0x3F}, {0x60, 0x7F}, {0x80, 0x87}, {0xC0, 0xC7},
                            {0x88, 0x8F}, {0xA0, 0xAF}, {0xB0, 0xBF}};
    for (int b = 0; b < 256; ++b)
    {
        bool expected = false;
        for (const auto& k : known)
            expected = expected || (b >= k[0] && b <= k[1]);
        EXPECT_EQ(SPL::IsKnownSubStreamId(static_cast<BYTE>(b)), expected) << b;
    }
    EXPECT_FALSE(SPL::IsKnownSubStreamId(0x40));
    EXPECT_FALSE(SPL::IsKnownSubStreamId(0x90));
    EXPECT_TRUE(SPL::IsKnownSubStreamId(0xC7));
    EXPECT_FALSE(SPL::IsKnownSubStreamId(0xC8));

    EXPECT_TRUE(Sid(0, 0xC3).IsMPEGAudio());
    EXPECT_TRUE(Sid(0, 0xE1).IsMPEGVideo());
    EXPECT_TRUE(Sid(0, 0xBD).IsPrivateStream1());
    EXPECT_TRUE(Sid(0, 0xBE).IsPadding());
    EXPECT_TRUE(Sid(0, 0xBF).IsPrivateStream2());
    EXPECT_FALSE(Sid(0, 0xBD).IsPrivateStream2());
}

TEST(PTSToReferenceTime, ConversionAndSaturation)
{
    struct Case
    {
        LONGLONG pts, rt;
    };
    // A 90 kHz count becomes 100 ns units as pts * 1000 / 9 with the fraction dropped: 1 gives
    // 111.1, stored as 111. The smallest 64-bit value comes back unchanged, since scaling it would
    // leave the range.
    const Case cases[] = {
        {90000, 10000000},
        {1, 111},
        {0, 0},
        {0x1FFFFFFFF, 0xDE38E38DC9},     // no masking to 33 bits and no wrap
        {0x200000000, 0xDE38E38E38},
        {-90000, -10000000},
        {TIME_NOT_SET, TIME_NOT_SET},     // an unset time stays unset
        {static_cast<LONGLONG>(0x8000000000000000ull), static_cast<LONGLONG>(0x8000000000000000ull)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SPL::PTSToReferenceTime(c.pts), c.rt) << c.pts;
}

TEST(PairTimePosition, SetOnlyWithBothValues)
{
    SPL::PairTimePosition p;
    EXPECT_FALSE(p.IsSet());
    p.m_rtTime = 5;
    EXPECT_FALSE(p.IsSet());
    // Position 0 is a real position, so zero must not be taken for unset.
    p.m_llPosition = 0;
    EXPECT_TRUE(p.IsSet());
    p.Reset();
    EXPECT_EQ(p.m_llPosition, TIME_NOT_SET);
    EXPECT_EQ(p.m_rtTime, TIME_NOT_SET);
}
} // namespace
