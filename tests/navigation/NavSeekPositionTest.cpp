/*
 * Tests how a seek request given as time, frame or byte position is completed into the other
 * units, compared and reset. Request sets one field and its type; Calculate then fills in the rest
 * from frame duration and bitrate. The type decides which field counts for validity and change, so
 * the tests give the other fields misleading values.
 */
#include <gtest/gtest.h>

#include "navigation/NavSeekPosition.h"

namespace
{
using DMX::NavSeekData;
using DMX::NAV::NavSeekPosition;

// Only the field of the given type is set; a type that is none of the three leaves all of them
// unset.
NavSeekPosition Request(UINT32 type, LONGLONG value)
{
    NavSeekPosition p;
    p.Set(type, value);
    return p;
}

TEST(NavSeekPosition, CompletesEachUnitFromTheRequestedOne)
{
    struct Case
    {
        const char* name;
        NavSeekPosition request;
        LONG timePerFrame;
        LONG bitrate;
        // Expected values after Calculate. Times are in units of 100 ns, so 20000000 is 2 s:
        // 8000000 / 8 x 2 = 2000000 bytes and 20000000 / 400000 = 50 frames. In the long case
        // 2147483647 / 8 x 36000 s = 9663676411500 bytes, and the average frame size 10737418.2 is
        // cut to 10737418.
        LONGLONG position, time, frame, averageFrameSize;
    };
    // 8 Mbit/s at 25 fps: 40000 bytes a frame, 2 s = 2000000 bytes = 50 frames.
    const Case cases[] = {
        {"time", Request(NavSeekData::TYPE_TIME, 20000000), 400000, 8000000, 2000000, 20000000, 50, 40000},
        {"frame", Request(NavSeekData::TYPE_FRAME, 50), 400000, 8000000, 2000000, 20000000, 50, 40000},
        {"byte", Request(NavSeekData::TYPE_POSITION, 2000000), 400000, 8000000, 2000000, 20000000, 50, 40000},
        // Nothing to complete from: only the average frame size is set.
        {"time unset", NavSeekPosition(), 400000, 8000000, TIME_NOT_SET, TIME_NOT_SET, TIME_NOT_SET, 40000},
        // A zero bitrate never divides: time and frame keep what they held.
        {"byte at bitrate 0", Request(NavSeekData::TYPE_POSITION, 2000000), 400000, 0, 2000000, TIME_NOT_SET,
         TIME_NOT_SET, 0},
        {"time at frame duration 0", Request(NavSeekData::TYPE_TIME, 20000000), 0, 8000000, 2000000, 20000000,
         TIME_NOT_SET, 0},
        // 10 hours at the largest bitrate: bitrate x time leaves the 64-bit range, the result does not.
        {"long time", Request(NavSeekData::TYPE_TIME, 360000000000), 400000, 0x7FFFFFFF, 9663676411500, 360000000000,
         900000, 10737418},
        {"other type", Request(7, 5), 400000, 8000000, TIME_NOT_SET, TIME_NOT_SET, TIME_NOT_SET, 40000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Calculate changes the object in place, so it works on a copy of the constant case.
        NavSeekPosition p = c.request;
        p.Calculate(c.timePerFrame, c.bitrate);
        EXPECT_EQ(p.m_llPosition, c.position);
        EXPECT_EQ(p.m_llTime, c.time);
        EXPECT_EQ(p.m_llFrame, c.frame);
        EXPECT_EQ(p.m_llAverageFrameSize, c.averageFrameSize);
    }
}

TEST(NavSeekPosition, HoldsResultsBeyondTheRangeAtItsEdge)
{
    // Frame number times frame duration exceeds 64 bits, and both results stop at the largest
    // value instead of wrapping to a negative one.
    NavSeekPosition p = Request(NavSeekData::TYPE_FRAME, 0x7FFFFFFFFFFFFFFE);
    p.Calculate(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(p.m_llPosition, 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(p.m_llTime, 0x7FFFFFFFFFFFFFFF);
    // The lower edge: at 1 bit per second each byte lasts 80000000 time units, which takes the
    // time far below INT64_MIN.
    NavSeekPosition q = Request(NavSeekData::TYPE_POSITION, -0x7FFFFFFFFFFFFFFF);
    q.Calculate(1, 1);
    EXPECT_EQ(q.m_llTime, INT64_MIN);
}

TEST(NavSeekPosition, ValidAndChangedByTheFieldOfItsType)
{
    NavSeekPosition byteA = Request(NavSeekData::TYPE_POSITION, 100);
    NavSeekPosition byteB = Request(NavSeekData::TYPE_POSITION, 200);
    // Equal frames don't hide the differing byte positions, because the type is position.
    byteA.m_llFrame = byteB.m_llFrame = 3;
    EXPECT_TRUE(byteA.IsChanged(byteB));

    NavSeekPosition timeA = Request(NavSeekData::TYPE_TIME, 5);
    NavSeekPosition timeB = Request(NavSeekData::TYPE_TIME, 5);
    // The reverse: positions differ, but these are time requests with equal times.
    timeA.m_llPosition = 1;
    timeB.m_llPosition = 2;
    EXPECT_FALSE(timeA.IsChanged(timeB));

    // The number 5 is the same, yet a different type alone counts as a change. Two requests of the
    // unknown type 9 have no field to compare and count as unchanged.
    EXPECT_TRUE(Request(NavSeekData::TYPE_FRAME, 5).IsChanged(Request(NavSeekData::TYPE_TIME, 5)));
    EXPECT_FALSE(Request(9, 1).IsChanged(Request(9, 2)));

    EXPECT_FALSE(NavSeekPosition().IsValid());
    // Zero is a real target; only the unset value makes a request invalid.
    EXPECT_TRUE(Request(NavSeekData::TYPE_FRAME, 0).IsValid());
    NavSeekPosition frameUnset = Request(NavSeekData::TYPE_FRAME, TIME_NOT_SET);
    // A time that is set can't make up for the missing frame. An unknown type, by contrast, counts
    // as valid even with an unset value.
    frameUnset.m_llTime = 1;
    EXPECT_FALSE(frameUnset.IsValid());
    EXPECT_TRUE(Request(9, TIME_NOT_SET).IsValid());
}

TEST(NavSeekPosition, ResetForgetsTheRequest)
{
    NavSeekPosition p = Request(NavSeekData::TYPE_POSITION, 2000000);
    // Fills time, frame and average frame size first, so that Reset has every field to clear. The
    // average goes back to 0, the others to TIME_NOT_SET.
    p.Calculate(400000, 8000000);
    p.Reset();
    EXPECT_EQ(p.m_dwType, NavSeekData::TYPE_TIME);
    EXPECT_EQ(p.m_llPosition, TIME_NOT_SET);
    EXPECT_EQ(p.m_llTime, TIME_NOT_SET);
    EXPECT_EQ(p.m_llFrame, TIME_NOT_SET);
    EXPECT_EQ(p.m_llAverageFrameSize, 0);
}
} // namespace
