/*
 * Exercises a sequential byte buffer and a subclass that also records which 64-bit position each
 * appended run of bytes came from. Data enters at the write pointer and leaves at the read
 * pointer, and consumed space at the front becomes usable again only when the rest is moved down.
 * The tests follow sizes, pointers and the run table through clamped, refused and repeated calls.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BufferBlocked.h"

namespace
{
TEST(BufferSequential, CommitSkipCompactAndClamps)
{
    SPL::BufferSequential b(16);
    EXPECT_EQ(b.GetCapacity(), 16u);
    EXPECT_EQ(b.GetFreeSize(), 16u);
    std::memset(b.GetWritePtr(), 'x', 10);
    EXPECT_EQ(b.Commit(10), 10u);
    EXPECT_EQ(b.Commit(10), 6u); // clamped to the free size
    EXPECT_EQ(b.GetDataSize(), 16u);
    b.Skip(4);
    b.Skip(0);
    EXPECT_EQ(b.GetDataSize(), 12u);
    EXPECT_EQ(b.GetFreeSize(), 0u); // the skipped bytes are free only after compacting
    EXPECT_EQ(b.Compact(), 12u);
    EXPECT_EQ(b.GetFreeSize(), 4u);
    b.Skip(100); // clamped to the data size
    EXPECT_EQ(b.GetDataSize(), 0u);
    b.Reset();
    EXPECT_EQ(b.GetReadPtr(), b.GetWritePtr());
    EXPECT_EQ(b.Compact(), 0u); // empty: read = write = begin
    EXPECT_EQ(b.GetFreeSize(), 16u);
}

TEST(BufferSequential, AllocateKeepsDataOnlyAtTheSameCapacityAndGrowKeepsIt)
{
    SPL::BufferSequential b(8);
    std::memcpy(b.GetWritePtr(), "abcdefgh", 8);
    b.Commit(8);
    EXPECT_TRUE(b.Allocate(8));
    EXPECT_EQ(b.GetDataSize(), 8u);
    b.Skip(2);
    // Only the six unread bytes move to the larger block; the two skipped ones are gone.
    EXPECT_TRUE(b.Grow(32));
    EXPECT_EQ(b.GetCapacity(), 32u);
    ASSERT_EQ(b.GetDataSize(), 6u);
    EXPECT_EQ(std::memcmp(b.GetReadPtr(), "cdefgh", 6), 0);
    EXPECT_TRUE(b.Allocate(16));
    EXPECT_EQ(b.GetDataSize(), 0u);
    b.Free();
    EXPECT_EQ(b.GetCapacity(), 0u);
    EXPECT_EQ(b.GetReadPtr(), nullptr);
    // Deleting through the base type frees what a subclass owns (checked by the sanitizer build).
    SPL::BufferSequential* blocked = new SPL::BufferBlocked(64);
    static_cast<SPL::BufferBlocked*>(blocked)->Append(0, reinterpret_cast<const BYTE*>("abc"), 3);
    delete blocked;
}

TEST(BufferBlocked, RunTableFollowsConsumption)
{
    SPL::BufferBlocked b(64);
    std::vector<BYTE> bytes(30, 0);
    b.Append(1000, bytes.data(), 10);
    b.Append(5000, bytes.data(), 20);
    struct Case
    {
        INT32 offset;
        LONGLONG position;
    };
    // The first run covers offsets 0 to 9 and the second 10 to 29, so offset 10 jumps to 5000.
    // Offset 30 lies one past the data and yields 0.
    for (const Case& c : {Case{0, 1000}, Case{9, 1009}, Case{10, 5000}, Case{29, 5019}, Case{30, 0}})
        EXPECT_EQ(b.GetPosition(c.offset), c.position) << c.offset;
    b.Consume(0);
    EXPECT_EQ(b.GetDataSize(), 30u);
    EXPECT_EQ(b.GetRunCount(), 2u);
    // Takes the first run's 10 bytes and 2 of the second, which then starts at 5002 with 18 bytes
    // left.
    b.Consume(12);
    ASSERT_EQ(b.GetRunCount(), 1u);
    EXPECT_EQ(b.GetRun(0).position, 5002);
    EXPECT_EQ(b.GetRun(0).size, 18);
    EXPECT_EQ(b.GetPosition(0), 5002);
    EXPECT_EQ(b.GetDataSize(), 18u);
    b.Consume(100); // more than the runs hold: all gone
    EXPECT_EQ(b.GetRunCount(), 0u);
    EXPECT_EQ(b.GetDataSize(), 0u);
}

TEST(BufferBlocked, AppendCompactsWhenConsumedSpaceMakesRoomAndDropsWhatNeverFits)
{
    SPL::BufferBlocked b(16);
    const BYTE bytes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    b.Append(0, bytes, 12);
    b.Consume(8);
    // The four unread bytes, 8 to 11, move to the front and the new ones follow, so offset 4 holds
    // the first new byte and maps to position 100.
    b.Append(100, bytes, 10); // only 4 free at the end, 12 after compacting
    ASSERT_EQ(b.GetDataSize(), 14u);
    EXPECT_EQ(b.GetReadPtr()[0], 8);
    EXPECT_EQ(b.GetReadPtr()[4], 0);
    EXPECT_EQ(b.GetPosition(4), 100);
    // With 14 of 16 bytes unread, even compacting leaves room for 2. The append is refused whole
    // and adds no run.
    b.Append(200, bytes, 16); // larger than what can ever be free: dropped
    EXPECT_EQ(b.GetDataSize(), 14u);
    EXPECT_EQ(b.GetRunCount(), 2u);
    b.Clear();
    EXPECT_EQ(b.GetDataSize(), 0u);
    EXPECT_EQ(b.GetRunCount(), 0u);
}

TEST(BufferBlocked, ManyAppendsAndConsumesKeepRunsInOrder)
{
    SPL::BufferBlocked b(256);
    const BYTE bytes[8] = {};
    for (int i = 0; i < 1000; ++i)
    {
        b.Append(i * 100, bytes, 8);
        // Consuming 5 of 8 bytes leaves runs cut in the middle, and three rounds add 6 unread
        // bytes net. Emptying above 200 keeps the unread data at 208 or less after the next
        // append, so it fits into 256.
        b.Consume(i % 3 == 0 ? 8 : 5);
        if (b.GetDataSize() > 200)
            b.Consume(static_cast<INT32>(b.GetDataSize()));
        if (b.GetRunCount() != 0)
        {
            EXPECT_EQ(b.GetPosition(0), b.GetRun(0).position);
        }
    }
    // Run sizes must add up to the buffered size; a run trimmed wrongly would show as a difference
    // here.
    INT32 covered = 0;
    for (size_t i = 0; i < b.GetRunCount(); ++i)
        covered += b.GetRun(i).size;
    EXPECT_EQ(static_cast<UINT32>(covered), b.GetDataSize());
}
} // namespace
