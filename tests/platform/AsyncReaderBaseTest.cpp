/*
 * Checks the read, allocator and flush calls of an asynchronous reader, using a scripted reader
 * over a known byte pattern. Aligned reads get their position and length from the sample's times,
 * while plain reads take them as arguments; both zero what lies past the end of the source and
 * then answer S_FALSE. The pattern makes a misplaced byte visible, and a fill of 0xEE shows which
 * bytes were left alone. Requests are not queued, so the tests need no second thread.
 */
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CMemAllocator.h"
#include "support/LiveCounts.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestFiles.h"

namespace
{
using kolbrin_test::ScriptedAsyncReader;

std::vector<BYTE> Pattern(size_t n) { return kolbrin_test::PatternBytes(n); }

// For the test that creates an allocator on the heap; the others keep their objects on the stack.
class AsyncReaderBaseTest : public kolbrin_test::LiveCountsTest
{
};

// The times of an aligned read carry byte positions; the reader never writes outside the sample.
TEST(AsyncReaderBase, SyncReadAlignedTakesItsStretchFromTheSampleTimes)
{
    constexpr LONG kSize = 4096;
    struct Case
    {
        const char* name;
        LONG alignment;    // the reader's
        bool bTimed;
        LONGLONG start;    // bytes
        LONGLONG stop;     // bytes
        size_t offset;     // of the buffer from a 4096-aligned address
        std::optional<HRESULT> forced;
        HRESULT expected;
        LONG actual;       // actual length after the read (untouched: kSize)
    };
    // The source has 10000 bytes. A read of 8192 to 12288 therefore gets 1808 real bytes and 2288
    // zeros, and the actual length says 1808. Position, length and buffer address must all be
    // multiples of the alignment. A refused or failed read leaves the actual length at the kSize
    // the sample started with.
    const Case cases[] = {
        {"whole buffer", 512, true, 0, 4096, 0, {}, S_OK, 4096},
        {"aligned position", 512, true, 512, 4608, 0, {}, S_OK, 4096},
        {"shorter than the buffer", 512, true, 1024, 2048, 0, {}, S_OK, 1024},
        {"across the end", 512, true, 8192, 12288, 0, {}, S_FALSE, 10000 - 8192},
        {"past the end", 512, true, 12288, 16384, 0, {}, S_FALSE, 0},
        {"empty stretch", 512, true, 512, 512, 0, {}, S_OK, 0},
        {"no times", 512, false, 0, 0, 0, {}, VFW_E_SAMPLE_TIME_NOT_SET, kSize},
        {"misaligned position", 512, true, 100, 100 + 512, 0, {}, VFW_E_BADALIGN, kSize},
        {"misaligned length", 512, true, 0, 1000, 0, {}, VFW_E_BADALIGN, kSize},
        {"misaligned buffer", 512, true, 0, 512, 8, {}, VFW_E_BADALIGN, kSize},
        {"any position at alignment 1", 1, true, 100, 1100, 1, {}, S_OK, 1000},
        {"longer than the buffer", 512, true, 0, 8192, 0, {}, E_INVALIDARG, kSize},
        {"negative start", 1, true, -10, 100, 0, {}, E_INVALIDARG, kSize},
        {"stop before start", 1, true, 200, 100, 0, {}, E_INVALIDARG, kSize},
        {"read failure", 512, true, 0, 4096, 0, E_FAIL, E_FAIL, kSize},
    };
    const std::vector<BYTE> data = Pattern(10000);
    for (const Case& c : cases)
    {
        ScriptedAsyncReader reader(data);
        ASSERT_TRUE(reader.SetAlignment(c.alignment));
        reader.m_hrRead = c.forced;
        // Twice the sample's size, so that a buffer shifted by the offset still fits and has a
        // guard byte after it. The alignment to 4096 means that the offset alone decides whether
        // the address is aligned.
        alignas(4096) static BYTE memory[2 * kSize];
        std::memset(memory, 0xEE, sizeof(memory));
        BYTE* buffer = memory + c.offset;
        HRESULT hr = S_OK;
        CMediaSample sample(L"read", nullptr, &hr, buffer, kSize);
        if (c.bTimed)
        {
            // Sample times hold the byte position times UNITS. Position 512 already becomes
            // 5120000000, too large for 32 bits, hence the LONGLONG fields.
            REFERENCE_TIME start = c.start * UNITS, stop = c.stop * UNITS;
            sample.SetTime(&start, &stop);
        }
        EXPECT_EQ(reader.SyncReadAligned(&sample), c.expected) << c.name;
        EXPECT_EQ(sample.GetActualDataLength(), c.actual) << c.name;
        if (SUCCEEDED(c.expected))
        {
            // The stretch asked for, which is longer than the actual length when the read crosses
            // the end.
            const LONGLONG length = c.stop - c.start;
            for (LONG i = 0; i < c.actual; ++i)
                ASSERT_EQ(buffer[i], data[static_cast<size_t>(c.start + i)]) << c.name << " at " << i;
            for (LONGLONG i = c.actual; i < length; ++i)
                ASSERT_EQ(buffer[i], 0) << c.name << " at " << i; // the part past the end is zeroed
            for (LONGLONG i = length; i < kSize; ++i)
                ASSERT_EQ(buffer[i], 0xEE) << c.name << " at " << i; // nothing beyond the stretch
        }
        else
        {
            EXPECT_EQ(buffer[0], 0xEE) << c.name;
        }
        EXPECT_EQ(memory[c.offset + kSize], 0xEE) << c.name; // never past the sample
    }
}

TEST(AsyncReaderBase, SyncReadCountsAndZeroesTheRest)
{
    ScriptedAsyncReader reader(Pattern(100));
    BYTE buffer[40];
    EXPECT_EQ(reader.SyncRead(-1, 4, buffer), E_INVALIDARG);
    EXPECT_EQ(reader.SyncRead(0, -4, buffer), E_INVALIDARG);
    // A length of 0 succeeds before the pointer is looked at; with 4 bytes the same null pointer
    // is an error.
    EXPECT_EQ(reader.SyncRead(0, 0, nullptr), S_OK);
    EXPECT_EQ(reader.SyncRead(0, 4, nullptr), E_POINTER);
    EXPECT_TRUE(reader.m_Reads.empty()); // none of these reached the source
    std::memset(buffer, 0xEE, sizeof(buffer));
    // Bytes 80 to 120 are wanted and the source ends at 100: 20 bytes of pattern, then 20 zeros.
    EXPECT_EQ(reader.SyncRead(80, 40, buffer), S_FALSE);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 20), kolbrin_test::PatternBytes(20, 80));
    EXPECT_EQ(std::vector<BYTE>(buffer + 20, buffer + 40), std::vector<BYTE>(20, 0));
    EXPECT_EQ(reader.SyncRead(10, 40, buffer), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 40), kolbrin_test::PatternBytes(40, 10));
}

// The caller's allocator gets the request with the reader's alignment; its refusal stands; without one there is
// nothing to agree on.
TEST_F(AsyncReaderBaseTest, RequestAllocatorGivesThePreferredAllocatorTheRequest)
{
    ScriptedAsyncReader reader(Pattern(10));
    ASSERT_TRUE(reader.SetAlignment(512));
    EXPECT_FALSE(reader.SetAlignment(3));
    // The refused 3 has not replaced the 512 set before.
    EXPECT_EQ(reader.GetAlignment(), 512);
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(L"preferred", nullptr, &hr);
    allocator->AddRef();

    ALLOCATOR_PROPERTIES request = {512, 2048, 0, 0};
    // A non-null start value, so the null found after the refusal must have been written by the
    // call.
    IMemAllocator* actual = reinterpret_cast<IMemAllocator*>(1);
    EXPECT_EQ(reader.RequestAllocator(nullptr, &request, &actual), E_POINTER);
    EXPECT_EQ(actual, nullptr);
    ASSERT_EQ(reader.RequestAllocator(allocator, &request, &actual), S_OK);
    EXPECT_EQ(actual, static_cast<IMemAllocator*>(allocator));
    ALLOCATOR_PROPERTIES got{};
    allocator->GetProperties(&got);
    EXPECT_EQ(got.cBuffers, 512);
    EXPECT_EQ(got.cbBuffer, 2048);
    EXPECT_EQ(got.cbAlign, 512); // raised from 0
    // The allocator came back with a reference of its own, which the test releases after each
    // successful request.
    actual->Release();

    // An alignment above the reader's is kept; one of 0 at a reader of 1 becomes 1.
    request = {2, 4096, 4096, 0};
    ASSERT_EQ(reader.RequestAllocator(allocator, &request, &actual), S_OK);
    allocator->GetProperties(&got);
    EXPECT_EQ(got.cbAlign, 4096);
    actual->Release();
    // No alignment is set on this reader, so it works with 1.
    ScriptedAsyncReader plain(Pattern(10));
    request = {2, 100, 0, 0};
    // The same allocator can take new properties again because it has not been committed yet.
    ASSERT_EQ(plain.RequestAllocator(allocator, &request, &actual), S_OK);
    allocator->GetProperties(&got);
    EXPECT_EQ(got.cbAlign, 1);
    actual->Release();

    // A committed allocator refuses; the refusal is the answer, and no allocator of the reader's replaces it.
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(reader.RequestAllocator(allocator, &request, &actual), VFW_E_ALREADY_COMMITTED);
    // Nothing was handed out, so there is no reference to release.
    EXPECT_EQ(actual, nullptr);
    allocator->Decommit();
    allocator->Release();
}

TEST(AsyncReaderBase, QueuesNothingAndWaitsForNothing)
{
    ScriptedAsyncReader reader(Pattern(10));
    HRESULT hr = S_OK;
    CMediaSample sample(L"r", nullptr, &hr, nullptr, 0);
    EXPECT_EQ(reader.Request(&sample, 7), E_NOTIMPL);
    // Both results start with values other than null and 0, to show that WaitForNext clears them
    // even when it times out.
    IMediaSample* next = &sample;
    DWORD_PTR user = 9;
    const auto before = std::chrono::steady_clock::now();
    // INFINITE is the hardest case: as nothing is queued, a reader that honoured the time-out
    // would hang the test.
    EXPECT_EQ(reader.WaitForNext(INFINITE, &next, &user), VFW_E_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)); // at once, whatever the time-out
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(user, 0u);
    EXPECT_EQ(reader.WaitForNext(0, nullptr, nullptr), E_POINTER);

    EXPECT_FALSE(reader.IsFlushing());
    EXPECT_EQ(reader.BeginFlush(), S_OK);
    // The flushing state lasts from BeginFlush to EndFlush.
    EXPECT_TRUE(reader.IsFlushing());
    EXPECT_EQ(reader.EndFlush(), S_OK);
    EXPECT_FALSE(reader.IsFlushing());
}
} // namespace
