// The pull worker over the host's source: what it reads in each mode and alignment, where it starts and stops,
// how its runs end on errors, how it repositions, and that a stop ends it wherever it waits.
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/apullpin/RecordingPullPin.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "support/LiveCounts.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestLog.h"

namespace
{
using kolbrin::host::SourceFailure;
using kolbrin::host::SourceMode;
using kolbrin_test::Eventually;
using kolbrin_test::ProbeReader;
using kolbrin_test::PullSource;
using kolbrin_test::RecordingPullPin;
using kolbrin_test::Within;

constexpr REFERENCE_TIME kNoStop = std::numeric_limits<REFERENCE_TIME>::max();
constexpr LONG kBuffers = 8;
constexpr LONG kBufferSize = 4096;

struct NamedMode
{
    SourceMode mode;
    const char* name;
};
constexpr NamedMode kModes[] = {{SourceMode::File, "file"},
                                {SourceMode::GrowingFile, "growing file"},
                                {SourceMode::Memory, "memory"},
                                {SourceMode::GrowingMemory, "growing memory"}};

bool IsGrowing(SourceMode mode)
{
    return mode == SourceMode::GrowingFile || mode == SourceMode::GrowingMemory;
}

std::vector<BYTE> Pattern(size_t n, size_t from = 0)
{
    return kolbrin_test::PatternBytes(n, from);
}

// The worker with an allocator of its own, disconnected before either goes.
struct PullRun
{
    explicit PullRun(LONG cBuffers = kBuffers, LONG cbBuffer = kBufferSize) : pin(cBuffers, cbBuffer)
    {
        EXPECT_EQ(CMemAllocator::Create(L"pull test allocator", &pAlloc), S_OK);
    }
    ~PullRun()
    {
        Within("Disconnect", [this] { return pin.Disconnect(); });
        if (pAlloc != nullptr)
            pAlloc->Release();
    }
    PullRun(const PullRun&) = delete;
    PullRun& operator=(const PullRun&) = delete;

    HRESULT Connect(IUnknown* pUpstream) { return pin.Connect(pUpstream, pAlloc); }
    HRESULT Stop()
    {
        return Within("StopThread", [this] { return pin.StopThread(); });
    }
    LONG BufferSize()
    {
        ALLOCATOR_PROPERTIES props{};
        pin.GetAllocator()->GetProperties(&props);
        return props.cbBuffer;
    }

    RecordingPullPin pin;
    IMemAllocator* pAlloc = nullptr;
};

// The buffers lie one after the other from the first position, each with its times relative to that position,
// the first alone marked as a discontinuity, every one a whole buffer but the last.
void ExpectContiguous(const std::vector<kolbrin_test::PulledBuffer>& buffers, LONGLONG llFirst, LONG lSize,
                      REFERENCE_TIME rtRequested)
{
    LONGLONG llAt = llFirst;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const auto& b = buffers[i];
        SCOPED_TRACE("buffer " + std::to_string(i));
        EXPECT_EQ(b.llPosition, llAt);
        EXPECT_EQ(b.rtStart, (llAt - llFirst) * UNITS);
        EXPECT_EQ(b.rtStop, (llAt - llFirst + lSize) * UNITS);
        EXPECT_EQ(b.lSize, lSize);
        EXPECT_EQ(b.rtRequested, rtRequested);
        EXPECT_EQ(b.bDiscontinuity, i == 0);
        if (i + 1 < buffers.size())
        {
            EXPECT_EQ(b.lActual, lSize);
        }
        llAt += lSize;
    }
}

class PullPinTest : public kolbrin_test::LiveCountsTest
{
};

// Every mode at every alignment, a length that is a multiple of the buffer size and one that is not: the bytes
// handed over are the source's, exactly, and one end of stream follows; a short last buffer is logged as such, and
// a fixed source read to a whole buffer ends at the end test. bLines: the log is on and its lines are checked.
void CoverEveryModeAndAlignment(bool bLines)
{
    std::mutex linesLock;
    std::vector<std::string> lines;
    kolbrin::SetDebugOutputHook(
        [&](const wchar_t* text)
        {
            std::string line = kolbrin::WideToUtf8(text);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            std::lock_guard<std::mutex> lock(linesLock);
            lines.push_back(line);
        });
    for (const NamedMode& named : kModes)
        for (LONG lAlign : {1, 512, 65536})
            for (size_t cbLength : {size_t{200000}, size_t{262144}})
            {
                const SourceMode mode = named.mode;
                const std::string name = std::string(named.name) + ", alignment " + std::to_string(lAlign) + ", " +
                                         std::to_string(cbLength) + " bytes";
                SCOPED_TRACE(name);
                {
                    std::lock_guard<std::mutex> lock(linesLock);
                    lines.clear();
                }
                const std::vector<BYTE> bytes = Pattern(cbLength);
                PullSource source(mode, bytes, lAlign, 50000);
                PullRun run;
                EXPECT_EQ(run.Connect(source.Upstream()), S_OK);
                if (IsGrowing(mode))
                    source.Grow(30000);
                EXPECT_EQ(run.pin.StartThread(), S_OK);
                EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() >= 1; }));
                source.WaitForWriter();
                EXPECT_EQ(run.Stop(), S_OK);

                const LONG lSize = run.BufferSize();
                EXPECT_EQ(lSize, lAlign > kBufferSize ? lAlign : kBufferSize);
                EXPECT_EQ(run.pin.Bytes(), bytes);
                ExpectContiguous(run.pin.Buffers(), 0, lSize, 0);
                EXPECT_EQ(run.pin.EndOfStreams(), 1);
                EXPECT_TRUE(run.pin.EventsStartingWith("OnError").empty());
                EXPECT_TRUE(run.pin.EventsStartingWith("EC_ERRORABORT").empty());

                std::vector<std::string> seen;
                {
                    std::lock_guard<std::mutex> lock(linesLock);
                    seen = lines;
                }
                const auto rest = static_cast<LONG>(cbLength % static_cast<size_t>(lSize));
                const std::string reget = "CAdaptivePullPin::Process REGET pSample->GetActualDataLength() " +
                                          std::to_string(rest) + " != pSample->GetSize() " + std::to_string(lSize);
                const std::string atEnd = "CAdaptivePullPin::Process EOS tCurrent " + std::to_string(cbLength * UNITS) +
                                          " >= tAlignStop " + std::to_string(cbLength * UNITS);
                if (!bLines)
                    continue;
                if (rest != 0)
                {
                    EXPECT_EQ(kolbrin_test::LinesEndingWith(seen, reget).size(), 1u);
                }
                else if (!IsGrowing(mode))
                {
                    EXPECT_EQ(kolbrin_test::LinesEndingWith(seen, atEnd).size(), 1u);
                    EXPECT_TRUE(
                        kolbrin_test::LinesEndingWith(seen, "!= pSample->GetSize() " + std::to_string(lSize)).empty());
                }
            }
    kolbrin::SetDebugOutputHook({});
}

TEST_F(PullPinTest, CoversTheSourceExactlyInEveryModeAndAlignment)
{
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog("TRACE=1",
                                                                      []
                                                                      {
                                                                          CoverEveryModeAndAlignment(true);
                                                                          return ::testing::Test::HasFailure() ? 1 : 0;
                                                                      });
    if (!capture.bLoggerTooEarly)
    {
        EXPECT_EQ(capture.iExitCode, 0);
        return;
    }
    // The log of this process was set up before: the bytes are still checked, the lines cannot be.
    CoverEveryModeAndAlignment(false);
}

// A start inside the source is read from its position aligned down, each buffer handed with the requested start;
// a stop ends the reading at the first buffer that reaches its position aligned up.
TEST_F(PullPinTest, ReadsFromTheAlignedStartToTheAlignedStop)
{
    struct Case
    {
        LONG lAlign;
        LONGLONG llStart;
        LONGLONG llStop; // -1: none
        LONGLONG llFirst;
        size_t cBuffers; // 0: to the end of the source
    };
    const Case cases[] = {
        {1, 1000, -1, 1000, 0},   {512, 1000, -1, 512, 0},   {65536, 1000, -1, 0, 0},
        {1, 1000, 5000, 1000, 1}, {512, 1000, 5000, 512, 2}, {512, 1000, 4608, 512, 1},
    };
    const size_t cbLength = 100000;
    const std::vector<BYTE> bytes = Pattern(cbLength);
    for (const Case& c : cases)
    {
        SCOPED_TRACE("alignment " + std::to_string(c.lAlign) + ", start " + std::to_string(c.llStart) + ", stop " +
                     std::to_string(c.llStop));
        PullSource source(SourceMode::Memory, bytes, c.lAlign, 0);
        PullRun run;
        ASSERT_EQ(run.Connect(source.Upstream()), S_OK);
        const REFERENCE_TIME rtStop = c.llStop < 0 ? kNoStop : c.llStop * UNITS;
        EXPECT_EQ(run.pin.Seek(c.llStart * UNITS, rtStop, TRUE), S_OK);
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() >= 1; }));
        EXPECT_EQ(run.Stop(), S_OK);

        const LONG lSize = run.BufferSize();
        const auto buffers = run.pin.Buffers();
        ExpectContiguous(buffers, c.llFirst, lSize, c.llStart * UNITS);
        const std::vector<BYTE> bytesRead = run.pin.Bytes();
        if (c.cBuffers == 0)
        {
            EXPECT_EQ(bytesRead, Pattern(cbLength - static_cast<size_t>(c.llFirst), static_cast<size_t>(c.llFirst)));
        }
        else
        {
            EXPECT_EQ(buffers.size(), c.cBuffers);
            EXPECT_EQ(bytesRead, Pattern(c.cBuffers * static_cast<size_t>(lSize), static_cast<size_t>(c.llFirst)));
        }
        EXPECT_EQ(run.pin.EndOfStreams(), 1);
    }
}

// Every run that ends on an error of the source or of a delivery reports it, tells the graph and ends the stream
// once; a delivery refused for a flush ends the run quietly; with nobody downstream wanting more the run ends at
// once with end of stream.
TEST_F(PullPinTest, EndsEachFailedRunWithTheErrorAnAbortAndOneEndOfStream)
{
    struct Case
    {
        const char* name;
        SourceFailure failure;
        int nThrowAtRead;
        int nFailDelivery; // the delivery that fails, counted from 1; 0 none
        HRESULT hrDelivery;
        bool bWanted;
        HRESULT hrError; // S_OK: the run ends without one
        int nEndOfStreams;
        size_t cBuffers;
    };
    const Case cases[] = {
        {"read error", {SourceFailure::Kind::ReadTouching, 10000, E_FAIL}, 0, 0, S_OK, true, E_FAIL, 1, 2},
        {"exception in the read", {}, 3, 0, S_OK, true, E_UNEXPECTED, 1, 2},
        {"length fails before the first buffer",
         {SourceFailure::Kind::NthLength, 1, E_OUTOFMEMORY},
         0,
         0,
         S_OK,
         true,
         E_OUTOFMEMORY,
         1,
         0},
        {"length fails in the loop",
         {SourceFailure::Kind::NthLength, 2, E_OUTOFMEMORY},
         0,
         0,
         S_OK,
         true,
         E_OUTOFMEMORY,
         1,
         0},
        {"length fails after a buffer",
         {SourceFailure::Kind::NthLength, 3, E_OUTOFMEMORY},
         0,
         0,
         S_OK,
         true,
         E_OUTOFMEMORY,
         1,
         1},
        {"delivery fails", {}, 0, 2, E_UNEXPECTED, true, E_UNEXPECTED, 1, 2},
        {"delivery refused while flushing", {}, 0, 2, S_FALSE, true, S_OK, 0, 2},
        {"nobody wants more", {}, 0, 0, S_OK, false, S_OK, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PullSource source(SourceMode::Memory, Pattern(100000), 512, 0);
        ProbeReader probe(source.Reader(), c.nThrowAtRead);
        PullRun run;
        ASSERT_EQ(run.Connect(&probe), S_OK);
        source.Filter()->InjectFailure(c.failure);
        run.pin.SetWanted(c.bWanted);
        if (c.nFailDelivery != 0)
            run.pin.OnReceive([&c](int n) { return n == c.nFailDelivery ? c.hrDelivery : S_OK; });
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually([&] { return probe.Drains() >= 1; })) << "the run did not end";
        EXPECT_EQ(run.Stop(), S_OK);

        EXPECT_EQ(run.pin.Buffers().size(), c.cBuffers);
        std::vector<std::string> expected;
        if (c.hrError != S_OK)
            expected = {RecordingPullPin::Code("OnError", c.hrError),
                        RecordingPullPin::Code("EC_ERRORABORT", c.hrError)};
        for (int i = 0; i < c.nEndOfStreams; ++i)
            expected.push_back("EndOfStream");
        std::vector<std::string> ends;
        for (const std::string& event : run.pin.Events())
            if (event.rfind("Receive", 0) != 0)
                ends.push_back(event);
        EXPECT_EQ(ends, expected);
        EXPECT_EQ(run.pin.Disconnect(), S_OK);
        EXPECT_EQ(probe.RefCount(), 1u);
    }
}

// An end of stream answering S_FALSE has the worker read again from the positions the hook stored; one that fails
// ends the run rather than read the data again and again.
TEST_F(PullPinTest, ReadsAgainFromTheStoredPositionsWhenEndOfStreamAsksForMore)
{
    struct Case
    {
        const char* name;
        LONG lAlign;
        HRESULT hrFirstEnd;
        std::vector<LONGLONG> secondPass; // the positions read after the first end of stream
    };
    const Case cases[] = {
        {"backward step, alignment 512", 512, S_FALSE, {19968, 24064, 28160}},
        {"backward step, alignment 1", 1, S_FALSE, {20000, 24096, 28192}},
        {"end of stream fails", 512, E_FAIL, {}},
    };
    const size_t cbLength = 100000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PullSource source(SourceMode::Memory, Pattern(cbLength), c.lAlign, 0);
        ProbeReader probe(source.Reader());
        PullRun run;
        ASSERT_EQ(run.Connect(&probe), S_OK);
        run.pin.OnEndOfStream(
            [&c](RecordingPullPin& pin, int n)
            {
                if (n > 1 || c.hrFirstEnd != S_FALSE)
                    return n == 1 ? c.hrFirstEnd : S_OK;
                EXPECT_EQ(pin.Seek(20000 * UNITS, 30000 * UNITS, FALSE), S_OK);
                return S_FALSE;
            });
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually([&] { return probe.Drains() >= 1; })) << "the run did not end";
        EXPECT_EQ(run.Stop(), S_OK);

        const LONG lSize = run.BufferSize();
        const auto buffers = run.pin.Buffers();
        const size_t cFirst = (cbLength + static_cast<size_t>(lSize) - 1) / static_cast<size_t>(lSize);
        ASSERT_EQ(buffers.size(), cFirst + c.secondPass.size());
        ExpectContiguous({buffers.begin(), buffers.begin() + static_cast<std::ptrdiff_t>(cFirst)}, 0, lSize, 0);
        std::vector<LONGLONG> second;
        for (size_t i = cFirst; i < buffers.size(); ++i)
        {
            second.push_back(buffers[i].llPosition);
            EXPECT_EQ(buffers[i].rtRequested, 20000 * UNITS);
            EXPECT_EQ(buffers[i].bDiscontinuity, i == cFirst);
        }
        EXPECT_EQ(second, c.secondPass);
        EXPECT_EQ(run.pin.EventsStartingWith("OnSeek"), c.hrFirstEnd == S_FALSE
                                                            ? std::vector<std::string>{"OnSeek start 20000 stop 30000"}
                                                            : std::vector<std::string>{});
        EXPECT_EQ(run.pin.EndOfStreams(), c.hrFirstEnd == S_FALSE ? 2 : 1);
        EXPECT_TRUE(run.pin.EventsStartingWith("EC_ERRORABORT").empty());
    }
}

// A seek with the worker stopped only stores and runs the hook; with the worker running (in a read that waits for
// data, or for a buffer that downstream holds until the flush) or waiting after the end of data it flushes,
// pauses, stores, runs the hook and starts the worker again, which reads from the new start.
TEST_F(PullPinTest, SeekRepositionsAccordingToTheWorkersState)
{
    enum class State
    {
        NoThread,
        WaitingForData,
        WaitingForBuffer,
        AfterTheEnd
    };
    struct Case
    {
        const char* name;
        State state;
        std::vector<std::string> seek; // the events from the seek to the first buffer after it
    };
    const std::string stored = "OnSeek start 20000 stop " + std::to_string(kNoStop / UNITS);
    const Case cases[] = {
        {"no thread", State::NoThread, {stored, "Receive 19968"}},
        {"running, waiting for data",
         State::WaitingForData,
         {"BeginFlush", "EndFlush start 0", stored, "Receive 19968"}},
        {"running, waiting for a buffer",
         State::WaitingForBuffer,
         {"BeginFlush", "EndFlush start 0", stored, "Receive 19968"}},
        {"waiting after the end of data",
         State::AfterTheEnd,
         {"BeginFlush", "EndFlush start 0", stored, "Receive 19968"}},
    };
    const size_t cbLength = 50000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SourceMode mode = c.state == State::WaitingForData ? SourceMode::GrowingMemory : SourceMode::Memory;
        PullSource source(mode, Pattern(cbLength), 512, cbLength);
        PullRun run;
        ASSERT_EQ(run.Connect(source.Upstream()), S_OK);
        const size_t cFull = cbLength / kBufferSize;
        run.pin.SetHold(c.state == State::WaitingForBuffer);
        if (c.state != State::NoThread)
        {
            EXPECT_EQ(run.pin.StartThread(), S_OK);
            EXPECT_TRUE(Eventually(
                [&]
                {
                    switch (c.state)
                    {
                    case State::NoThread:
                        break;
                    case State::WaitingForData:
                        // Every whole buffer present is in; the next read waits for bytes that do not come.
                        return run.pin.Receives() == static_cast<int>(cFull);
                    case State::WaitingForBuffer:
                        return run.pin.Receives() == kBuffers;
                    case State::AfterTheEnd:
                        return run.pin.EndOfStreams() == 1;
                    }
                    return false;
                }));
        }
        run.pin.ClearRecords();
        run.pin.SetHold(false);
        EXPECT_EQ(Within("Seek", [&] { return run.pin.Seek(20000 * UNITS, kNoStop, TRUE); }), S_OK);
        EXPECT_EQ(run.pin.GetStart(), 20000 * UNITS);
        EXPECT_EQ(run.pin.ThreadExists(), c.state != State::NoThread);
        if (c.state == State::NoThread)
        {
            EXPECT_EQ(run.pin.StartThread(), S_OK);
        }
        if (mode == SourceMode::GrowingMemory)
            source.Filter()->EndGrowing();
        EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() >= 1; }));
        EXPECT_EQ(run.Stop(), S_OK);

        std::vector<std::string> events = run.pin.Events();
        events.resize(std::min(events.size(), c.seek.size()));
        EXPECT_EQ(events, c.seek);
        EXPECT_EQ(run.pin.Bytes(), Pattern(cbLength - 19968, 19968));
        EXPECT_EQ(run.pin.EndOfStreams(), 1);
        EXPECT_TRUE(run.pin.EventsStartingWith("OnError").empty());
        EXPECT_TRUE(run.pin.EventsStartingWith("EC_ERRORABORT").empty());
    }
}

// Stop ends the worker wherever it waits: for a buffer that downstream holds, for bytes a growing source has not
// got yet, or in an end of stream that keeps asking for more; none of these is an error of the run.
TEST_F(PullPinTest, StopEndsTheWorkerWhereverItWaits)
{
    enum class Wait
    {
        ForABuffer,
        ForBytes,
        InEndOfStream
    };
    struct Case
    {
        const char* name;
        Wait wait;
        SourceMode mode;
        LONG lAlign;
    };
    const Case cases[] = {
        {"in GetBuffer, every buffer held", Wait::ForABuffer, SourceMode::Memory, 512},
        {"in a read of growing memory", Wait::ForBytes, SourceMode::GrowingMemory, 512},
        {"in a read of a growing file", Wait::ForBytes, SourceMode::GrowingFile, 512},
        // Alignment 1 leaves the stretch from 5000 to 5000 empty: no buffer is ever asked for.
        {"end of stream asking for more of nothing", Wait::InEndOfStream, SourceMode::Memory, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PullSource source(c.mode, Pattern(100000), c.lAlign, 10000);
        PullRun run(4, kBufferSize);
        ASSERT_EQ(run.Connect(source.Upstream()), S_OK);
        switch (c.wait)
        {
        case Wait::ForABuffer:
            run.pin.SetHold(true);
            break;
        case Wait::ForBytes:
            break;
        case Wait::InEndOfStream:
            EXPECT_EQ(run.pin.Seek(5000 * UNITS, 5000 * UNITS, TRUE), S_OK);
            run.pin.OnEndOfStream([](RecordingPullPin&, int) { return S_FALSE; });
            break;
        }
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually(
            [&]
            {
                switch (c.wait)
                {
                case Wait::ForABuffer:
                    return run.pin.Receives() == 4;
                case Wait::ForBytes:
                    return run.pin.Receives() == 2;
                case Wait::InEndOfStream:
                    return run.pin.EndOfStreams() >= 3;
                }
                return false;
            }));
        EXPECT_EQ(run.Stop(), S_OK);
        EXPECT_FALSE(run.pin.ThreadExists());
        EXPECT_EQ(run.pin.StopThread(), S_FALSE);
        EXPECT_TRUE(run.pin.EventsStartingWith("EC_ERRORABORT").empty());
        if (c.wait != Wait::InEndOfStream)
        {
            EXPECT_EQ(run.pin.EndOfStreams(), 0);
        }
        run.pin.ReleaseHeld();
    }
}

// Connecting takes an IAsyncReader whose length can be had, once; the thread's commands need a connection and a
// thread; every reference taken is given back.
TEST_F(PullPinTest, ConnectsOnlyToAReaderWhoseLengthCanBeHad)
{
    PullSource source(SourceMode::Memory, Pattern(1000), 1, 0);
    {
        PullRun run;
        EXPECT_EQ(run.pin.StartThread(), E_UNEXPECTED);
        EXPECT_EQ(run.pin.PauseThread(), E_UNEXPECTED);
        EXPECT_EQ(run.pin.StopThread(), S_FALSE);
        EXPECT_EQ(run.Connect(static_cast<IBaseFilter*>(source.Filter())), E_NOINTERFACE) << "a filter is no reader";
        EXPECT_EQ(run.pin.GetReader(), nullptr);

        ProbeReader probe(source.Reader());
        source.Filter()->InjectFailure({SourceFailure::Kind::NthLength, 1, E_FAIL});
        EXPECT_EQ(run.Connect(&probe), E_FAIL);
        EXPECT_EQ(run.pin.GetReader(), nullptr);
        EXPECT_EQ(run.pin.GetAllocator(), nullptr);
        EXPECT_EQ(probe.RefCount(), 1u);
        source.Filter()->InjectFailure({});

        EXPECT_EQ(run.Connect(&probe), S_OK);
        EXPECT_EQ(run.pin.GetReader(), &probe);
        EXPECT_EQ(run.pin.GetStart(), 0);
        EXPECT_EQ(run.pin.GetStop(), kNoStop);
        EXPECT_EQ(run.Connect(source.Upstream()), VFW_E_ALREADY_CONNECTED);
        // Start, pause and start again, then stop: each run reads the source anew.
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() == 1; }));
        EXPECT_EQ(Within("PauseThread", [&] { return run.pin.PauseThread(); }), S_OK);
        EXPECT_EQ(run.pin.StartThread(), S_OK);
        EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() == 2; }));
        EXPECT_EQ(run.Stop(), S_OK);
        EXPECT_EQ(run.pin.Bytes().size(), 2000u);
        EXPECT_EQ(run.pin.Disconnect(), S_OK);
        EXPECT_EQ(probe.RefCount(), 1u);
    }
}

// A source that estimates its length beyond what a reference time holds (about 922 GB) is read like any other:
// the duration and the aligned stop stand at the largest time instead of wrapping below the start.
TEST_F(PullPinTest, ReadsASourceLongerThanAReferenceTimeHolds)
{
    for (LONG lAlign : {1, 512, 65536})
    {
        SCOPED_TRACE("alignment " + std::to_string(lAlign));
        kolbrin_test::ScriptedAsyncReader reader(Pattern(10000));
        reader.SetAlignment(lAlign);
        reader.m_llTotal = 1000000000000LL; // 1 TB, of which the first bytes are there
        reader.m_llAvailable = 1000000000000LL;
        {
            PullRun run;
            ASSERT_EQ(run.Connect(&reader), S_OK);
            EXPECT_EQ(run.pin.StartThread(), S_OK);
            EXPECT_TRUE(Eventually([&] { return run.pin.EndOfStreams() >= 1; }));
            EXPECT_EQ(run.Stop(), S_OK);
            EXPECT_EQ(run.pin.Bytes(), Pattern(10000));
            EXPECT_EQ(run.pin.EndOfStreams(), 1);
        }
        EXPECT_EQ(reader.RefCount(), 1u);
    }
}
} // namespace
