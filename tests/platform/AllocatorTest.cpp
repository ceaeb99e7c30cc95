/*
 * Drives the buffer allocators, their samples and the virtual memory functions from outside and
 * checks their answers against tables and fixed values. The allocator tests share one path: create
 * and AddRef, SetProperties, Commit, GetBuffer, Release of the samples, Decommit, final Release.
 * The order matters: Commit needs properties, GetBuffer needs a commit, and a decommit stays
 * pending until the last sample is back. A committed allocator also holds a reference to itself,
 * which the finished decommit drops, so a test without Decommit would leak the object. Blocking is
 * tested with a second thread and a time-out.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CBaseAllocator.h"
#include "platform/CMemAllocator.h"
#include "platform/MediaGuids.h"
#include "platform/VirtualMemory.h"
#include "support/LiveCounts.h"

namespace
{
using namespace std::chrono_literals;
// Base of the tests that create allocators on the heap, where a missing Release or Decommit would
// leave an object alive.
class AllocatorTest : public kolbrin_test::LiveCountsTest
{
};

constexpr auto kLong = std::chrono::seconds(10); // a wait that must succeed, generous for a loaded machine
// A slow machine cannot make these checks fail: a thread that has not started yet times out just
// as a blocked one does.
constexpr auto kShort = 50ms;                    // a wait that must not end: long enough to show it blocks

// The arguments follow the field order of the structure, so Props(2, 1000, 512, 16) asks for two
// buffers of 1000 bytes, aligned to 512, with 16 bytes before each.
ALLOCATOR_PROPERTIES Props(LONG count, LONG size, LONG align, LONG prefix) { return {count, size, align, prefix}; }

// An allocator with no buffers of its own, as a sub-allocator is: the base's rules alone.
class BareAllocator : public CBaseAllocator
{
public:
    // With bEvent FALSE there is no wait object, and GetBuffer answers VFW_E_TIMEOUT at once when
    // no sample is free.
    explicit BareAllocator(BOOL bEvent = TRUE) : CBaseAllocator(L"bare", nullptr, nullptr, bEvent) {}

protected:
    void Free() override {}
};

// Made with one reference for the test; the test's Release at the end must destroy it (the live-object count
// of the fixture shows it).
CMemAllocator* NewMemAllocator()
{
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(L"test", nullptr, &hr);
    // EXPECT and not ASSERT, here and in the helpers below: a fatal assertion returns without a
    // value, which a function with a result cannot do.
    EXPECT_EQ(hr, S_OK);
    allocator->AddRef();
    return allocator;
}

// A CMemAllocator with the properties set and committed; the actual properties in *actual when asked for.
CMemAllocator* NewCommitted(LONG count, LONG size, LONG align = 1, LONG prefix = 0,
                            ALLOCATOR_PROPERTIES* actual = nullptr)
{
    CMemAllocator* allocator = NewMemAllocator();
    ALLOCATOR_PROPERTIES props = Props(count, size, align, prefix), got{};
    // Properties go first, because Commit refuses with VFW_E_SIZENOTSET while they are unset.
    EXPECT_EQ(allocator->SetProperties(&props, &got), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    if (actual != nullptr)
        *actual = got;
    return allocator;
}

// Hands out one sample with a reference the caller must release. Flags of 0 let GetBuffer block,
// so call this while a sample is known to be free; otherwise the test thread itself would wait.
// The result is null if the call fails.
IMediaSample* Get(IMemAllocator* allocator)
{
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    return sample;
}

LONG FreeCount(IMemAllocator* allocator)
{
    // Starts at -1, so a call that fails without writing cannot pass for an empty free list.
    LONG free = -1;
    EXPECT_EQ(allocator->GetFreeCount(&free), S_OK);
    return free;
}

TEST(VirtualMemory, BlocksStartOnTheGranularityAndAreZeroFilled)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GT(info.dwPageSize, 0u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    // One byte, one byte more than a 4096-byte page, and 196613 bytes, which is three granules and
    // a little: none is a multiple of the page or the granularity.
    for (SIZE_T size : {SIZE_T{1}, SIZE_T{4097}, SIZE_T{3 * 65536 + 5}})
    {
        auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 65536, 0u) << size;
        // Samples the block instead of reading all of it: for 4097 bytes it looks at offsets 0,
        // 997, 1994, 2991 and 3988.
        for (SIZE_T i = 0; i < size; i += 997)
            EXPECT_EQ(block[i], 0) << size;
        // The last byte asked for must be writable.
        block[size - 1] = 1;
        // The refused call must leave the block in place, or the proper release on the next line
        // would fail.
        EXPECT_FALSE(VirtualFree(block, size, MEM_RELEASE)); // a size is for decommitting, which is not offered
        EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE)); // released once
    }
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // Reserving without committing is refused here, though Windows itself allows it.
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
}

TEST_F(AllocatorTest, SetPropertiesAnswersByAlignmentStateAndOutstandingSamples)
{
    enum class State
    {
        Fresh,
        Committed,
        SampleOut // decommitted while a sample is still out
    };
    struct Case
    {
        const char* name;
        bool bMem; // CMemAllocator, else the base's rules alone
        State state;
        ALLOCATOR_PROPERTIES request;
        HRESULT expected;
        // Also checked for refusals: an empty entry means that the call must set all four fields
        // to zero.
        ALLOCATOR_PROPERTIES actual;
    };
    // CMemAllocator rounds size plus prefix up to the alignment and then takes the prefix off
    // again: 1000 + 16 = 1016 becomes 1024, which leaves 1008 usable bytes. Without a prefix 1000
    // becomes 1024. The size past 31 bits, 0x7FFFFFF0, would round to 0x80000000 at alignment
    // 4096, which no longer fits a LONG. An alignment of 131072 is a power of two but twice the
    // granularity at which blocks start, so CMemAllocator refuses it while the base accepts it and
    // rounds nothing.
    const Case cases[] = {
        {"alignment 0", true, State::Fresh, Props(2, 1000, 0, 0), VFW_E_BADALIGN, {}},
        {"alignment 3", true, State::Fresh, Props(2, 1000, 3, 0), VFW_E_BADALIGN, {}},
        {"alignment -4", true, State::Fresh, Props(2, 1000, -4, 0), VFW_E_BADALIGN, {}},
        {"alignment above the granularity", true, State::Fresh, Props(2, 1000, 131072, 0), VFW_E_BADALIGN, {}},
        {"alignment 1", true, State::Fresh, Props(2, 1000, 1, 0), S_OK, Props(2, 1000, 1, 0)},
        {"size rounded to the alignment", true, State::Fresh, Props(2, 1000, 512, 0), S_OK, Props(2, 1024, 512, 0)},
        {"size and prefix rounded together", true, State::Fresh, Props(2, 1000, 512, 16), S_OK,
         Props(2, 1008, 512, 16)},
        {"alignment of the granularity", true, State::Fresh, Props(1, 1, 65536, 0), S_OK, Props(1, 65536, 65536, 0)},
        {"count 0 is taken (Commit refuses it)", true, State::Fresh, Props(0, 4096, 1, 0), S_OK, Props(0, 4096, 1, 0)},
        {"negative size", true, State::Fresh, Props(2, -1, 1, 0), E_INVALIDARG, {}},
        {"negative prefix", true, State::Fresh, Props(2, 100, 1, -1), E_INVALIDARG, {}},
        {"size past 31 bits", true, State::Fresh, Props(1, 0x7FFFFFF0, 4096, 0), E_INVALIDARG, {}},
        {"committed", true, State::Committed, Props(2, 1000, 1, 0), VFW_E_ALREADY_COMMITTED, {}},
        {"sample out after decommit", true, State::SampleOut, Props(2, 1000, 1, 0), VFW_E_BUFFERS_OUTSTANDING, {}},
        {"base: alignment 0", false, State::Fresh, Props(2, 1000, 0, 0), VFW_E_BADALIGN, {}},
        {"base: alignment 6", false, State::Fresh, Props(2, 1000, 6, 0), VFW_E_BADALIGN, {}},
        {"base: any power of two, sizes as asked", false, State::Fresh, Props(2, 1000, 131072, 7), S_OK,
         Props(2, 1000, 131072, 7)},
    };
    for (const Case& c : cases)
    {
        CBaseAllocator* allocator = nullptr;
        if (c.bMem)
            allocator = NewMemAllocator();
        else
        {
            allocator = new BareAllocator();
            allocator->AddRef();
        }
        IMediaSample* out = nullptr;
        // The rows that need a commit or a sample all use CMemAllocator, since the base allocator
        // makes no samples for Get to fetch.
        if (c.state != State::Fresh)
        {
            ALLOCATOR_PROPERTIES props = Props(2, 64, 1, 0), actual{};
            ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK) << c.name;
            ASSERT_EQ(allocator->Commit(), S_OK) << c.name;
            if (c.state == State::SampleOut)
            {
                out = Get(allocator);
                // Succeeds although the sample is out; the allocator is then no longer committed
                // but still has its buffers, which is why the answer is VFW_E_BUFFERS_OUTSTANDING
                // and not VFW_E_ALREADY_COMMITTED.
                ASSERT_EQ(allocator->Decommit(), S_OK) << c.name;
            }
        }
        ALLOCATOR_PROPERTIES request = c.request;
        // Filled with -1, so the zeros expected after a refusal prove that the call wrote them.
        ALLOCATOR_PROPERTIES actual{-1, -1, -1, -1};
        EXPECT_EQ(allocator->SetProperties(&request, &actual), c.expected) << c.name;
        EXPECT_EQ(actual.cBuffers, c.actual.cBuffers) << c.name;
        EXPECT_EQ(actual.cbBuffer, c.actual.cbBuffer) << c.name;
        EXPECT_EQ(actual.cbAlign, c.actual.cbAlign) << c.name;
        EXPECT_EQ(actual.cbPrefix, c.actual.cbPrefix) << c.name;
        if (c.expected == S_OK)
        {
            ALLOCATOR_PROPERTIES got{};
            EXPECT_EQ(allocator->GetProperties(&got), S_OK);
            EXPECT_EQ(got.cbBuffer, c.actual.cbBuffer) << c.name;
        }
        if (out != nullptr)
            out->Release(); // completes the decommit
        // The committed row needs this before the final Release, because the allocator's reference
        // to itself would otherwise keep it alive.
        allocator->Decommit();
        allocator->Release();
    }
}

TEST_F(AllocatorTest, CommitNeedsPropertiesAndGetBufferACommit)
{
    CMemAllocator* allocator = NewMemAllocator();
    // A pointer that is never followed; it shows that a failing GetBuffer sets the result to null.
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET); // nothing set
    ALLOCATOR_PROPERTIES props = Props(0, 4096, 1, 0), actual{};
    // A count of 0 passes here and is caught at the commit below.
    ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET); // no buffers
    props = Props(2, 4096, 1, 0);
    ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    // The second commit must not allocate again: the free count after it is 2, not 4.
    EXPECT_EQ(allocator->Commit(), S_OK); // once is enough
    EXPECT_EQ(FreeCount(allocator), 2);
    EXPECT_EQ(allocator->Decommit(), S_OK);
    // The second decommit must not drop another reference. The test holds just one, so the
    // GetBuffer below would otherwise reach a destroyed object.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    allocator->Release();

    // The base's Alloc checks and makes nothing; without a wait object GetBuffer does not wait for a sample.
    auto* bare = new BareAllocator(FALSE);
    bare->AddRef();
    props = Props(1, 10, 1, 0);
    ASSERT_EQ(bare->SetProperties(&props, &actual), S_OK);
    ASSERT_EQ(bare->Commit(), S_OK);
    // The commit succeeded but the free list is empty, so a caller that cannot wait gets a
    // time-out at once.
    EXPECT_EQ(bare->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_TIMEOUT);
    EXPECT_EQ(bare->SetNotify(nullptr), E_NOTIMPL); // made without the release callback
    bare->Decommit();
    bare->Release();
}

// Every buffer starts on the alignment after its prefix, buffers do not overlap, and the memory starts zeroed.
TEST_F(AllocatorTest, MemAllocatorLaysOutAlignedBuffersAfterTheirPrefix)
{
    struct Case
    {
        LONG align;
        LONG prefix;
        LONG size;
    };
    // The last case shows the arithmetic: 5000 + 100 = 5100 rounds up to 8192, so each buffer
    // offers 8092 bytes behind its prefix of 100. At alignment 1 nothing is rounded, and a prefix
    // of 3 puts starts at least 103 bytes apart.
    for (const Case c : {Case{1, 0, 100}, Case{1, 3, 100}, Case{512, 0, 4096}, Case{512, 16, 1000},
                         Case{4096, 0, 65536}, Case{4096, 100, 5000}})
    {
        ALLOCATOR_PROPERTIES actual{};
        CMemAllocator* allocator = NewCommitted(5, c.size, c.align, c.prefix, &actual);
        std::vector<IMediaSample*> samples;
        std::vector<std::uintptr_t> starts;
        // Takes out all five at once, so that they are five different samples and can be compared
        // for overlap.
        for (int i = 0; i < 5; ++i)
        {
            IMediaSample* sample = Get(allocator);
            ASSERT_NE(sample, nullptr);
            BYTE* data = nullptr;
            ASSERT_EQ(sample->GetPointer(&data), S_OK);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % static_cast<std::uintptr_t>(c.align), 0u)
                << c.align << "/" << c.prefix;
            EXPECT_EQ(sample->GetSize(), actual.cbBuffer);
            EXPECT_GE(actual.cbBuffer, c.size);
            // Starts below zero because the prefix lies directly before the pointer the sample
            // gives out and belongs to the same buffer.
            for (LONG k = -c.prefix; k < actual.cbBuffer; k += 61)
                EXPECT_EQ(data[k], 0);
            starts.push_back(reinterpret_cast<std::uintptr_t>(data));
            samples.push_back(sample);
        }
        EXPECT_EQ(FreeCount(allocator), 0);
        // The order in which the samples come out is left open. Once sorted, comparing neighbours
        // is enough to rule out an overlap between any two buffers.
        std::sort(starts.begin(), starts.end());
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], static_cast<std::uintptr_t>(actual.cbBuffer + c.prefix));
        for (IMediaSample* sample : samples)
            sample->Release();
        EXPECT_EQ(FreeCount(allocator), 5);
        allocator->Decommit();
        allocator->Release();
    }
}

// Samples are recycled: what one use set is gone when the sample comes out again.
TEST_F(AllocatorTest, TheLastReleaseResetsTheSampleForItsNextUse)
{
    // A single buffer, so the next GetBuffer can only return the sample that was just released.
    CMemAllocator* allocator = NewCommitted(1, 256, 1, 0);

    IMediaSample* sample = Get(allocator);
    REFERENCE_TIME start = 10, stop = 20;
    LONGLONG mediaStart = 5, mediaStop = 6;
    EXPECT_EQ(sample->SetTime(&start, &stop), S_OK);
    EXPECT_EQ(sample->SetMediaTime(&mediaStart, &mediaStop), S_OK);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    EXPECT_EQ(sample->SetMediaType(&type), S_OK);
    // A second reference, to tell an ordinary Release from the last one: the flags must survive
    // the first and the free count must stay 0.
    sample->AddRef();
    EXPECT_EQ(sample->Release(), 1u); // not the last: nothing happens
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(FreeCount(allocator), 0);
    EXPECT_EQ(sample->Release(), 0u);
    EXPECT_EQ(FreeCount(allocator), 1);

    IMediaSample* again = Get(allocator);
    EXPECT_EQ(again, sample); // the one sample, recycled
    EXPECT_EQ(again->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(again->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(again->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(again->IsPreroll(), S_FALSE);
    EXPECT_EQ(again->IsDiscontinuity(), S_FALSE);
    // Starts as a non-null value to show that GetMediaType clears it when no type is set.
    AM_MEDIA_TYPE* got = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(again->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    again->Release();
    allocator->Decommit();
    allocator->Release();
}

// Tests a sample by itself, on the stack, with no allocator and over a buffer the test owns. The
// steps build on one another: later checks rely on the times, length and pointer left by earlier
// ones.
TEST(MediaSample, TimesFlagsLengthAndTypeFollowTheirRules)
{
    BYTE buffer[100] = {};
    HRESULT hr = S_OK;
    CMediaSample sample(L"s", nullptr, &hr, buffer, 100);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sample.GetSize(), 100);
    // Until a length is set, the whole buffer counts as data.
    EXPECT_EQ(sample.GetActualDataLength(), 100);

    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(sample.GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME s = 100, e = 200;
    EXPECT_EQ(sample.SetTime(&s, &e), S_OK);
    EXPECT_EQ(sample.GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 200);
    EXPECT_EQ(sample.SetTime(&s, nullptr), S_OK);
    EXPECT_EQ(sample.GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    // With a start but no stop, the stop is given as start + 1, here 100 + 1, together with a
    // success code that tells the two cases apart.
    EXPECT_EQ(stop, 101);
    EXPECT_EQ(sample.SetTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample.GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    // No time is set at this point, so E_POINTER also shows that the pointer is checked before the
    // state.
    EXPECT_EQ(sample.GetTime(nullptr, &stop), E_POINTER);

    LONGLONG m0 = 0, m1 = 0, ms = 7, me = 9;
    EXPECT_EQ(sample.GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample.SetMediaTime(&ms, &me), S_OK);
    EXPECT_EQ(sample.GetMediaTime(&m0, &m1), S_OK);
    EXPECT_EQ(m0, 7);
    EXPECT_EQ(m1, 9);
    EXPECT_EQ(sample.SetMediaTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample.GetMediaTime(&m0, &m1), VFW_E_MEDIA_TIME_NOT_SET);

    struct Length
    {
        LONG length;
        HRESULT expected;
    };
    // Both ends of the range 0 to 100 are valid. 42 comes last, so the check after the loop reads
    // a value that was accepted.
    for (const Length c : {Length{0, S_OK}, Length{100, S_OK}, Length{101, VFW_E_BUFFER_OVERFLOW},
                           Length{-1, VFW_E_BUFFER_OVERFLOW}, Length{42, S_OK}})
        EXPECT_EQ(sample.SetActualDataLength(c.length), c.expected) << c.length;
    EXPECT_EQ(sample.GetActualDataLength(), 42);

    EXPECT_EQ(sample.SetPointer(buffer + 10, -1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample.GetSize(), 100);
    // A new buffer also resets the actual length: it was 42 and becomes the new size of 50.
    EXPECT_EQ(sample.SetPointer(buffer + 10, 50), S_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(sample.GetPointer(&data), S_OK);
    EXPECT_EQ(data, buffer + 10);
    EXPECT_EQ(sample.GetSize(), 50);
    EXPECT_EQ(sample.GetActualDataLength(), 50);

    EXPECT_EQ(sample.IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample.SetSyncPoint(TRUE), S_OK);
    EXPECT_EQ(sample.IsSyncPoint(), S_OK);
    EXPECT_EQ(sample.IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample.IsPreroll(), S_FALSE);
    EXPECT_EQ(sample.SetSyncPoint(FALSE), S_OK);
    EXPECT_EQ(sample.IsSyncPoint(), S_FALSE);

    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_DOLBY_AC3;
    BYTE format[3] = {1, 2, 3};
    type.cbFormat = 3;
    type.pbFormat = format;
    EXPECT_EQ(sample.SetMediaType(&type), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(sample.GetMediaType(&got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->subtype, MEDIASUBTYPE_DOLBY_AC3);
    ASSERT_EQ(got->cbFormat, 3u);
    EXPECT_NE(got->pbFormat, format); // a copy of its own
    EXPECT_EQ(got->pbFormat[2], 3);
    // The caller owns the returned structure and its format block, and this frees both.
    DeleteMediaType(got);
    EXPECT_EQ(sample.SetMediaType(nullptr), S_OK);
    EXPECT_EQ(sample.GetMediaType(&got), S_FALSE);

    IMediaSample* asked = nullptr;
    EXPECT_EQ(sample.QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&asked)), S_OK);
    EXPECT_EQ(asked, static_cast<IMediaSample*>(&sample));
    // Gives back the reference QueryInterface added; the refused request below adds none.
    asked->Release();
    EXPECT_EQ(sample.QueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&asked)), E_NOINTERFACE);

    HRESULT bad = S_OK;
    // A constructor cannot return a code, so the failure comes through bad, and the object remains
    // usable with a size of 0.
    CMediaSample negative(L"n", nullptr, &bad, buffer, -5);
    EXPECT_EQ(bad, VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(negative.GetSize(), 0);
}

// The thread waiting for a buffer is woken by the decommit and told so.
TEST_F(AllocatorTest, AGetBufferWaiterWakesAtDecommit)
{
    CMemAllocator* allocator = NewCommitted(1, 64, 1, 0);
    // Takes the one buffer, so the free list is empty and the next GetBuffer has to wait.
    IMediaSample* held = Get(allocator);

    auto waiter = std::async(std::launch::async, [allocator] {
        IMediaSample* sample = nullptr;
        return allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    });
    EXPECT_EQ(waiter.wait_for(kShort), std::future_status::timeout) << "GetBuffer did not wait";
    // Still pending because held is out, yet the waiter must be woken now and not when that sample
    // returns.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    ASSERT_EQ(waiter.wait_for(kLong), std::future_status::ready) << "the decommit did not wake the waiter";
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);

    // A returning sample wakes a waiter too, which then takes it.
    ASSERT_EQ(allocator->Commit(), S_OK); // calls off the pending decommit
    auto taker = std::async(std::launch::async, [allocator] {
        IMediaSample* sample = nullptr;
        const HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        // The sample must go back before the Decommit at the end, or that decommit would stay
        // pending.
        if (sample != nullptr)
            sample->Release();
        return hr;
    });
    EXPECT_EQ(taker.wait_for(kShort), std::future_status::timeout);
    held->Release();
    ASSERT_EQ(taker.wait_for(kLong), std::future_status::ready) << "the release did not wake the waiter";
    EXPECT_EQ(taker.get(), S_OK);
    allocator->Decommit();
    allocator->Release();
}

// Counts the returns and shows that it is called without the allocator's lock: another thread can take the lock
// (GetFreeCount) while the callback runs.
class NotifyCounter final : public IMemAllocatorNotifyCallbackTemp
{
public:
    // Takes no reference on the allocator. The allocator already holds one on this object, and a
    // second one the other way would keep the allocator alive past the test.
    explicit NotifyCounter(IMemAllocator* allocator) : m_pAllocator(allocator) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IMemAllocatorNotifyCallbackTemp>(this, IID_IMemAllocatorNotifyCallbackTemp, riid,
                                                                  ppv);
    }
    ULONG AddRef() override { return ++m_cRef; }
    // Just counts and deletes nothing, as the object lives on the test's stack; the count of 1 it
    // starts with stands for the test.
    ULONG Release() override { return --m_cRef; }
    HRESULT NotifyRelease() override
    {
        // Asks from another thread because a critical section lets its owner in again: the same
        // call made here would succeed even with the lock held.
        auto other = std::async(std::launch::async, [this] {
            LONG free = 0;
            return m_pAllocator->GetFreeCount(&free);
        });
        if (other.wait_for(kLong) == std::future_status::ready)
            ++m_nOutsideLock;
        ++m_nCalls;
        return S_OK;
    }
    // Atomic, as the callback runs on whichever thread returns a sample.
    std::atomic<ULONG> m_cRef{1};
    std::atomic<int> m_nCalls{0};
    std::atomic<int> m_nOutsideLock{0};
    IMemAllocator* m_pAllocator;
};

// A decommit while samples are out completes when the last comes back, on the thread that returns it; the
// allocator, whose only reference then is its own, goes with it (the fixture's live count shows it).
TEST_F(AllocatorTest, ADecommitCompletesAtTheLastReleaseOnAnotherThread)
{
    CMemAllocator* allocator = NewMemAllocator();
    NotifyCounter counter(allocator);
    EXPECT_EQ(allocator->SetNotify(&counter), S_OK);
    EXPECT_EQ(counter.m_cRef, 2u);
    ALLOCATOR_PROPERTIES props = Props(3, 4096, 1, 0), actual{};
    ASSERT_EQ(allocator->SetProperties(&props, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    std::vector<IMediaSample*> samples = {Get(allocator), Get(allocator)};
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(FreeCount(allocator), 1); // one at home, two out: the buffers stay
    // Taken after the decommit, so the comparisons below show just what the two following steps
    // change.
    const LONG objects = CBaseObject::ObjectsActive();
    allocator->Release(); // the test lets go; the pending decommit keeps it
    EXPECT_EQ(CBaseObject::ObjectsActive(), objects);

    std::thread([&samples] {
        // One sample is still out after this, so the decommit stays pending.
        samples[0]->Release();
        samples[1]->Release(); // the decommit completes here, and the allocator goes
    }).join();
    // Falls by exactly one: the samples that go with the allocator are not counted as objects.
    EXPECT_EQ(CBaseObject::ObjectsActive(), objects - 1);
    EXPECT_EQ(counter.m_nCalls, 2);
    // The callback calls into the allocator on the last return too, so it must run before the
    // allocator drops its own reference.
    EXPECT_EQ(counter.m_nOutsideLock, 2);
    EXPECT_EQ(counter.m_cRef, 1u); // the allocator gave its reference back when it went
}

// A commit while the decommit waits for samples calls the decommit off: the buffers stay, and the reference the
// decommit would have dropped now belongs to the commit.
TEST_F(AllocatorTest, ACommitDuringAPendingDecommitKeepsTheBuffers)
{
    CMemAllocator* allocator = NewCommitted(2, 64, 1, 0);
    IMediaSample* out = Get(allocator);
    BYTE* data = nullptr;
    out->GetPointer(&data);
    // Marks the buffer. New memory starts zeroed, so finding this byte later shows that the buffer
    // was kept.
    data[0] = 0x5A;
    EXPECT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    out->Release(); // would have completed the decommit
    EXPECT_EQ(FreeCount(allocator), 2);
    // Takes both samples, since either may be the one that carries the marked buffer.
    IMediaSample* a = Get(allocator);
    IMediaSample* b = Get(allocator);
    BYTE* pa = nullptr;
    BYTE* pb = nullptr;
    a->GetPointer(&pa);
    b->GetPointer(&pb);
    EXPECT_TRUE(pa == data || pb == data); // the same buffers, not freed and made anew
    EXPECT_EQ(data[0], 0x5A);
    // Both go back first, so the decommit below completes at once and the final Release destroys
    // the allocator.
    a->Release();
    b->Release();
    allocator->Decommit();
    allocator->Release();
}
} // namespace
