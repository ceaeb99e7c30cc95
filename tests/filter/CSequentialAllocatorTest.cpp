#include "filter/CSequentialAllocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/TestLog.h"

namespace
{
using DMX::CSequentialAllocator;

constexpr LONG kNoLimit = 188; // a window of this many bytes or fewer waits for the next buffer

// An allocator with the test's reference, committed with the given properties.
struct Allocator
{
    CSequentialAllocator* p = nullptr;

    Allocator()
    {
        HRESULT hr = S_OK;
        p = new CSequentialAllocator(nullptr, &hr);
        p->AddRef();
    }
    // As at Stop: the window's references keep the decommit pending until the window is reset.
    ~Allocator()
    {
        p->Decommit();
        p->Reset();
        p->Release();
    }
    HRESULT Commit(LONG count, LONG size, LONG align = 1)
    {
        ALLOCATOR_PROPERTIES request{count, size, align, 0};
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = p->SetProperties(&request, &actual);
        return FAILED(hr) ? hr : p->Commit();
    }
    LONG FreeCount() const
    {
        LONG n = -1;
        p->GetFreeCount(&n);
        return n;
    }
    DWORD Valid() const
    {
        DWORD n = 0;
        p->GetValid(&n);
        return n;
    }
};

std::vector<BYTE> Source(size_t length)
{
    std::vector<BYTE> bytes(length);
    uint32_t x = 0x12345678;
    for (BYTE& b : bytes)
    {
        x = x * 1664525u + 1013904223u;
        b = static_cast<BYTE>(x >> 24);
    }
    return bytes;
}

// What the core saw of one call.
struct Call
{
    LONGLONG position;
    LONG length;
    bool bDataMatches;
};

// How much of a window (its position, its length) the core consumes.
using Consume = std::function<LONG(LONGLONG, LONG)>;

// Drives the allocator as the filter's input does: the pull thread reads the source into each buffer it gets, and
// the filter's receive adds it to the window, hands the core what lies past the requested start, and advances by
// what the core consumed.
class WindowDriver
{
public:
    WindowDriver(CSequentialAllocator& allocator, const std::vector<BYTE>& source, Consume consume)
        : m_Allocator(allocator), m_Source(source), m_Consume(std::move(consume))
    {
    }

    // Reads from byte readFrom to the source's end, the core's data starting at byte requested. The first
    // failure ends the run.
    HRESULT Run(LONGLONG readFrom, LONGLONG requested)
    {
        ALLOCATOR_PROPERTIES props{};
        m_Allocator.GetProperties(&props);
        const auto end = static_cast<LONGLONG>(m_Source.size());
        for (LONGLONG pos = readFrom; pos < end;)
        {
            IMediaSample* pSample = nullptr;
            HRESULT hr = m_Allocator.GetBuffer(&pSample, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            const LONG n = static_cast<LONG>(std::min<LONGLONG>(props.cbBuffer, end - pos));
            BYTE* pData = nullptr;
            pSample->GetPointer(&pData);
            std::memcpy(pData, m_Source.data() + pos, static_cast<size_t>(n));
            pSample->SetActualDataLength(n);
            hr = Receive(pSample, pos, requested);
            pSample->Release();
            if (FAILED(hr))
                return hr;
            pos += n;
        }
        return S_OK;
    }

    HRESULT Receive(IMediaSample* pSample, LONGLONG start, LONGLONG requested)
    {
        DWORD u = 0;
        m_Allocator.GetValid(&u);
        m_Allocator.AddBuffer(pSample);
        DWORD m = 0;
        BYTE* w = m_Allocator.GetValid(&m);
        const auto k = static_cast<LONG>(std::min<LONGLONG>(requested > start ? requested - start : 0, m));
        const LONG available = static_cast<LONG>(m) - k;
        if (available <= kNoLimit)
            return k != 0 ? m_Allocator.Advance(k) : S_OK;
        const LONGLONG position = start - u + k;
        const bool bMatches = std::memcmp(w + k, m_Source.data() + position, static_cast<size_t>(available)) == 0;
        calls.push_back({position, available, bMatches});
        return m_Allocator.Advance(m_Consume(position, available) + k);
    }

    // The core's calls: every one saw the source's bytes at its position, and each started where the bytes
    // consumed before it ended, except after a dropped window (the bytes lost counted in dropped).
    void ExpectSeamless(LONGLONG firstPosition, LONGLONG* dropped = nullptr) const
    {
        LONGLONG expected = firstPosition;
        LONGLONG lost = 0;
        for (size_t i = 0; i < calls.size(); ++i)
        {
            EXPECT_TRUE(calls[i].bDataMatches) << "call " << i << " at " << calls[i].position;
            if (dropped == nullptr)
            {
                EXPECT_EQ(calls[i].position, expected) << "call " << i;
            }
            else if (calls[i].position > expected)
                lost += calls[i].position - expected;
            expected = calls[i].position + m_Consume(calls[i].position, calls[i].length);
        }
        if (dropped != nullptr)
            *dropped = lost;
    }

    std::vector<Call> calls;

private:
    CSequentialAllocator& m_Allocator;
    const std::vector<BYTE>& m_Source;
    Consume m_Consume;
};

// Runs the body on a thread of its own; when it has not ended within the bound the allocator is decommitted, which
// ends any wait in GetBuffer, and the run counts as hung.
HRESULT RunBounded(Allocator& allocator, const std::function<HRESULT()>& body)
{
    auto result = std::async(std::launch::async, body);
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return result.get();
    allocator.p->Decommit();
    result.wait();
    ADD_FAILURE() << "the run hung";
    return E_FAIL;
}

Consume WholePackets() { return [](LONGLONG, LONG n) { return n / 188 * 188; }; }
Consume AllBut(LONG keep) { return [keep](LONGLONG, LONG n) { return n > keep ? n - keep : 0; }; }

TEST(CSequentialAllocator, PropertiesAreRoundedToTheAlignmentWithoutPrefix)
{
    struct Case
    {
        const char* name;
        ALLOCATOR_PROPERTIES request;
        HRESULT hrSet;
        ALLOCATOR_PROPERTIES actual;
        HRESULT hrCommit;
    };
    const Case cases[] = {
        {"size rounded up, prefix answered as 0", {4, 1000, 512, 16}, S_OK, {4, 1024, 512, 0}, S_OK},
        {"byte alignment", {2, 189, 1, 0}, S_OK, {2, 189, 1, 0}, S_OK},
        {"granularity", {1, 1, 65536, 0}, S_OK, {1, 65536, 65536, 0}, S_OK},
        {"no buffers", {0, 512, 512, 0}, S_OK, {0, 512, 512, 0}, VFW_E_SIZENOTSET},
        {"alignment not a power of two", {2, 100, 3, 0}, VFW_E_BADALIGN, {}, VFW_E_SIZENOTSET},
        {"alignment 0", {2, 100, 0, 0}, VFW_E_BADALIGN, {}, VFW_E_SIZENOTSET},
        {"alignment beyond the granularity", {2, 100, 131072, 0}, VFW_E_BADALIGN, {}, VFW_E_SIZENOTSET},
        {"negative count", {-1, 100, 1, 0}, E_INVALIDARG, {}, VFW_E_SIZENOTSET},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Allocator a;
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual{-1, -1, -1, -1};
        EXPECT_EQ(a.p->SetProperties(&request, &actual), c.hrSet);
        EXPECT_EQ(actual.cBuffers, c.actual.cBuffers);
        EXPECT_EQ(actual.cbBuffer, c.actual.cbBuffer);
        EXPECT_EQ(actual.cbAlign, c.actual.cbAlign);
        EXPECT_EQ(actual.cbPrefix, 0);
        EXPECT_EQ(a.p->Commit(), c.hrCommit);
        if (SUCCEEDED(c.hrCommit))
        {
            EXPECT_EQ(a.FreeCount(), c.actual.cBuffers);
        }
    }
}

TEST(CSequentialAllocator, RefusesNewPropertiesWhileCommittedOrWhileBuffersAreOut)
{
    Allocator a;
    ASSERT_EQ(a.Commit(2, 512), S_OK);
    ALLOCATOR_PROPERTIES request{4, 512, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(a.p->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(a.p->SetProperties(&request, nullptr), E_POINTER);
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(a.p->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    a.p->Decommit();
    EXPECT_EQ(a.p->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    pSample->Release();
    EXPECT_EQ(a.p->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(a.p->Commit(), S_OK);
    EXPECT_EQ(a.FreeCount(), 4);
}

TEST(CSequentialAllocator, FindsTheSampleOfAnAddressOnlyInsideTheBuffers)
{
    constexpr LONG kCount = 3;
    constexpr LONG kSize = 1000;
    Allocator a;
    ASSERT_EQ(a.Commit(kCount, kSize), S_OK);
    IMediaSample* pFirst = nullptr;
    ASSERT_EQ(a.p->GetBuffer(&pFirst, nullptr, nullptr, 0), S_OK);
    BYTE* region = nullptr;
    pFirst->GetPointer(&region);
    pFirst->Release();
    struct Case
    {
        const char* name;
        LONGLONG offset;
        LONG index; // what IndexOf answers
        LONG sample; // the buffer FindSample names, -1 for none
    };
    const Case cases[] = {
        {"region start", 0, 0, 0},
        {"last byte of a buffer", kSize - 1, 0, 0},
        {"first byte of the next", kSize, 1, 1},
        {"last byte of the last buffer", kCount * kSize - 1, kCount - 1, kCount - 1},
        {"region end", kCount * kSize, kCount, -1},
        {"before the region", -1, 0, -1},
        {"far past the region", 10 * kCount * kSize, kCount, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BYTE* address = region + c.offset;
        EXPECT_EQ(a.p->IndexOf(address), c.index);
        CMediaSample* pSample = a.p->FindSample(address);
        if (c.sample < 0)
        {
            EXPECT_EQ(pSample, nullptr);
            continue;
        }
        ASSERT_NE(pSample, nullptr);
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        EXPECT_EQ(pData, region + c.sample * kSize);
    }
    EXPECT_EQ(a.p->FindSample(nullptr), nullptr);
}

// The core first sees the source once more than 188 bytes lie past the requested start; a start inside the
// first buffer (read from the aligned-down position) skips the bytes before it.
TEST(CSequentialAllocator, CoreIsFirstCalledWithMoreThan188BytesAtTheRequestedStart)
{
    struct Case
    {
        const char* name;
        LONG size;
        LONG align;
        LONGLONG readFrom;
        LONGLONG requested;
        size_t sourceLength;
        LONGLONG firstPosition; // -1: the core is never called
        LONG firstLength;
        DWORD validAtEnd; // the window left when the source ends, with the core taking whole packets
    };
    const Case cases[] = {
        {"188 bytes wait for the next buffer", 188, 1, 0, 0, 188 * 4, 0, 376, 0},
        {"189 bytes are processed", 189, 1, 0, 0, 189 * 4, 0, 189, 4 * 189 % 188},
        {"seek to 1000 at alignment 512", 65536, 512, 512, 1000, 200000, 1000, 65536 - 488,
         (200000 - 1000) % 188},
        {"seek into the last block", 1024, 512, 512, 1000, 1100, -1, 0, 100},
        {"seek past the data of the last block", 1024, 512, 512, 1000, 900, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> source = Source(c.sourceLength);
        Allocator a;
        ASSERT_EQ(a.Commit(4, c.size, c.align), S_OK);
        WindowDriver driver(*a.p, source, WholePackets());
        ASSERT_EQ(RunBounded(a, [&] { return driver.Run(c.readFrom, c.requested); }), S_OK);
        if (c.firstPosition < 0)
        {
            EXPECT_TRUE(driver.calls.empty());
        }
        else
        {
            ASSERT_FALSE(driver.calls.empty());
            EXPECT_EQ(driver.calls[0].position, c.firstPosition);
            EXPECT_EQ(driver.calls[0].length, c.firstLength);
            driver.ExpectSeamless(c.firstPosition);
        }
        DWORD valid = 0;
        const BYTE* w = a.p->GetValid(&valid);
        ASSERT_EQ(valid, c.validAtEnd);
        EXPECT_EQ(std::memcmp(w, source.data() + source.size() - valid, valid), 0);
        a.p->Reset();
        EXPECT_EQ(a.Valid(), 0u);
        EXPECT_EQ(a.FreeCount(), 4);
    }
}

// Whatever the core leaves, the window it sees next continues the source without a seam, across the region's
// end as well; once the window is reset every buffer is free again.
TEST(CSequentialAllocator, WindowContinuesTheSourceAcrossBuffersAndTheRegionEnd)
{
    struct Case
    {
        const char* name;
        LONG count;
        LONG size;
        size_t sourceLength;
        Consume consume;
    };
    const Case cases[] = {
        {"whole packets, buffers no multiple of 188", 4, 1000, 50000, WholePackets()},
        {"all but 100 bytes", 4, 65536, 65536 * 10 + 777, AllBut(100)},
        {"half of each window", 8, 4096, 200000, [](LONGLONG, LONG n) { return n / 2; }},
        {"everything", 3, 512, 10000, [](LONGLONG, LONG n) { return n; }},
        {"buffers shorter than a packet: windows left at the region's end", 5, 100, 20000, WholePackets()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> source = Source(c.sourceLength);
        Allocator a;
        ASSERT_EQ(a.Commit(c.count, c.size), S_OK);
        WindowDriver driver(*a.p, source, c.consume);
        ASSERT_EQ(RunBounded(a, [&] { return driver.Run(0, 0); }), S_OK);
        ASSERT_FALSE(driver.calls.empty());
        driver.ExpectSeamless(0);
        DWORD valid = 0;
        const BYTE* w = a.p->GetValid(&valid);
        EXPECT_EQ(std::memcmp(w, source.data() + source.size() - valid, valid), 0);
        a.p->Reset();
        EXPECT_EQ(a.FreeCount(), c.count);
    }
}

// With buffers of 65536 bytes and a core that leaves 100 bytes of each: after the region's last buffer the 100
// bytes move to the end of buffer 0, buffer 1 is handed out next, and buffer 0 stays out until the window passes.
TEST(CSequentialAllocator, TailAtTheRegionEndMovesBeforeTheNextBuffer)
{
    constexpr LONG kCount = 4;
    constexpr LONG kSize = 65536;
    const std::vector<BYTE> source = Source(kCount * kSize + kSize);
    Allocator a;
    ASSERT_EQ(a.Commit(kCount, kSize), S_OK);
    WindowDriver driver(*a.p, source, AllBut(100));
    BYTE* region = nullptr;
    for (LONG i = 0; i < kCount; ++i)
    {
        IMediaSample* pSample = nullptr;
        ASSERT_EQ(a.p->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        if (i == 0)
            region = pData;
        EXPECT_EQ(pData, region + i * kSize);
        std::memcpy(pData, source.data() + i * kSize, kSize);
        ASSERT_EQ(driver.Receive(pSample, LONGLONG{i} * kSize, 0), S_OK);
        pSample->Release();
    }
    DWORD valid = 0;
    BYTE* w = a.p->GetValid(&valid);
    EXPECT_EQ(valid, 100u);
    EXPECT_EQ(w, region + kSize - 100);
    EXPECT_EQ(std::memcmp(w, source.data() + kCount * kSize - 100, 100), 0);
    EXPECT_EQ(a.FreeCount(), kCount - 1);
    EXPECT_EQ(a.p->FindSample(w), a.p->FindSample(region));

    IMediaSample* pNext = nullptr;
    ASSERT_EQ(a.p->GetBuffer(&pNext, nullptr, nullptr, 0), S_OK);
    BYTE* pData = nullptr;
    pNext->GetPointer(&pData);
    EXPECT_EQ(pData, region + kSize);
    std::memcpy(pData, source.data() + kCount * kSize, kSize);
    a.p->AddBuffer(pNext);
    pNext->Release();
    EXPECT_EQ(a.FreeCount(), kCount - 2);
    ASSERT_EQ(a.p->Advance(150), S_OK);
    EXPECT_EQ(a.FreeCount(), kCount - 1) << "buffer 0, passed, is free again";
    driver.ExpectSeamless(0);
}

// A core that keeps more than half the region cannot have its tail moved: the window is dropped with the bytes
// it held, and the run goes on from the next buffer instead of waiting for ever.
TEST(CSequentialAllocator, TailOverHalfTheRegionIsDroppedNotWaitedFor)
{
    struct Case
    {
        const char* name;
        LONG keep;
        bool bDrops;
    };
    const Case cases[] = {
        {"half the region moves", 2000, false},
        {"over half is dropped", 2100, true},
        {"a core that consumes nothing", 1 << 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> source = Source(40000);
        Allocator a;
        ASSERT_EQ(a.Commit(4, 1000), S_OK);
        WindowDriver driver(*a.p, source, AllBut(c.keep));
        ASSERT_EQ(RunBounded(a, [&] { return driver.Run(0, 0); }), S_OK);
        ASSERT_FALSE(driver.calls.empty());
        LONGLONG dropped = 0;
        driver.ExpectSeamless(0, &dropped);
        EXPECT_EQ(dropped > 0, c.bDrops) << dropped;
        EXPECT_GT(driver.calls.back().position, 30000) << "the run went on to the source's end";
        a.p->Reset();
        EXPECT_EQ(a.FreeCount(), 4);
    }
}

TEST(CSequentialAllocator, ConsumedCountOutsideTheWindowIsBounded)
{
    struct Case
    {
        const char* name;
        LONG n;
        DWORD validAfter;
    };
    const Case cases[] = {
        {"more than the window", 5000, 0},
        {"negative", -5, 1500},
        {"the whole window", 1500, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Allocator a;
        ASSERT_EQ(a.Commit(4, 1000), S_OK);
        for (LONG length : {1000, 500})
        {
            IMediaSample* pSample = nullptr;
            ASSERT_EQ(a.p->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
            pSample->SetActualDataLength(length);
            a.p->AddBuffer(pSample);
            pSample->Release();
        }
        ASSERT_EQ(a.Valid(), 1500u);
        EXPECT_EQ(a.p->Advance(c.n), S_OK);
        EXPECT_EQ(a.Valid(), c.validAfter);
        EXPECT_EQ(a.FreeCount(), c.validAfter == 0 ? 4 : 2);
    }
}

// Stop decommits while the pull thread waits for a buffer downstream holds: the wait ends with
// VFW_E_NOT_COMMITTED, and the region lives until the last sample comes back, which gives the memory and the
// commit's reference back.
TEST(CSequentialAllocator, DecommitWakesAWaiterAndCompletesAtTheLastRelease)
{
    Allocator a;
    ASSERT_EQ(a.Commit(2, 512), S_OK);
    IMediaSample* held[2] = {};
    for (IMediaSample*& pSample : held)
        ASSERT_EQ(a.p->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    BYTE* region = nullptr;
    held[0]->GetPointer(&region);

    auto waiter = std::async(std::launch::async,
                             [&]
                             {
                                 IMediaSample* pSample = nullptr;
                                 return a.p->GetBuffer(&pSample, nullptr, nullptr, 0);
                             });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(a.p->Decommit(), S_OK);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);

    held[1]->Release();
    EXPECT_NE(a.p->FindSample(region), nullptr) << "a decommit with samples out is pending";
    held[0]->Release();
    EXPECT_EQ(a.p->FindSample(region), nullptr) << "the last release frees the region";
    EXPECT_EQ(a.FreeCount(), 2);
    EXPECT_EQ(a.p->AddRef(), 2u) << "the commit's reference is given back";
    a.p->Release();
}

// At Stop output samples may still point into the window's buffers: the window is reset, their bytes stay valid
// until they are released, and the next commit allocates afresh.
TEST(CSequentialAllocator, SamplesHeldDownstreamOutliveStopAndFreeTheRegion)
{
    const std::vector<BYTE> source = Source(5000);
    Allocator a;
    ASSERT_EQ(a.Commit(4, 1000), S_OK);
    WindowDriver driver(*a.p, source, AllBut(300));
    ASSERT_EQ(RunBounded(a, [&] { return driver.Run(0, 0); }), S_OK);
    DWORD valid = 0;
    BYTE* w = a.p->GetValid(&valid);
    ASSERT_EQ(valid, 300u);
    CMediaSample* pOutput = a.p->FindSample(w); // an output sample's reference on its input buffer
    ASSERT_NE(pOutput, nullptr);
    pOutput->AddRef();

    a.p->Decommit();
    a.p->Reset();
    EXPECT_EQ(a.Valid(), 0u);
    EXPECT_EQ(std::memcmp(w, source.data() + source.size() - 300, 300), 0);
    IMediaSample* pSample = nullptr;
    EXPECT_EQ(a.p->GetBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(a.FreeCount(), 3);
    pOutput->Release();
    EXPECT_EQ(a.p->FindSample(w), nullptr);

    ASSERT_EQ(a.p->Commit(), S_OK);
    WindowDriver again(*a.p, source, WholePackets());
    ASSERT_EQ(RunBounded(a, [&] { return again.Run(0, 0); }), S_OK);
    again.ExpectSeamless(0);
}

TEST(CSequentialAllocator, LogsRefusedAlignmentsAndDroppedWindows)
{
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog(
        "ERROR=1",
        []
        {
            Allocator a;
            ALLOCATOR_PROPERTIES request{4, 1000, 3, 0};
            ALLOCATOR_PROPERTIES actual{};
            if (a.p->SetProperties(&request, &actual) != VFW_E_BADALIGN || a.Commit(4, 1000) != S_OK)
                return 1;
            const std::vector<BYTE> source = Source(5000);
            WindowDriver driver(*a.p, source, AllBut(2100));
            if (driver.Run(0, 0) != S_OK)
                return 2;
            a.p->Advance(static_cast<LONG>(a.Valid()) + 10);
            return 0;
        });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    for (const char* text : {"Alignment requested 0x3 not a power of 2!",
                             "Invalid alignment 0x3 requested - granularity = 0x10000",
                             "Receive window dropped (its tail does not fit before it): 2100 bytes lost"})
        EXPECT_EQ(kolbrin_test::LinesEndingWith(capture.lines, text).size(), 1u) << text;
    EXPECT_EQ(kolbrin_test::LinesEndingWith(capture.lines, "Advance(1010) outside the window - valid 1000").size(), 1u);
}
} // namespace
