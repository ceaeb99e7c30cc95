// The receive window between the input pin and the core: a generated file read through the host's source into the
// input's own allocator, buffer by buffer as the pull worker reads it, and handed by the real input pin to a core
// that only records what it is given and answers a consumed count of the case's choosing. The bytes the core takes
// must be the file's, each once and in order, at the positions they lie at; a core that never lets the window
// shrink loses it with an error line instead of stopping the reads for good.
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/CSequentialAllocator.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinInput.h"
#include "host/FilterGraph.h"
#include "host/SourceFilter.h"
#include "platform/AsyncReader.h"
#include "platform/Format.h"
#include "support/StubDemuxerPull.h"
#include "support/TestLog.h"
#include "support/TestStreams.h"

namespace
{
using DMX::DemuxerFilter;
using kolbrin::host::FilterGraph;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceMode;
using kolbrin::host::SourceOptions;

constexpr LONG kBufferSize = 65536;
constexpr LONG kBuffers = 4;

// The consumed count the core answers for a window (position, length).
using Consume = std::function<UINT32(LONGLONG, UINT32)>;

// What the core was given: the bytes it took, the position each call should have had, and how it was called.
struct CoreRecord
{
    std::vector<BYTE> taken;
    LONGLONG llFirstPosition = -1;
    LONGLONG llNext = -1;
    int iCalls = 0;
    int iOutOfOrder = 0;
};

class FakeCore final : public kolbrin_test::StubDemuxerPull
{
public:
    FakeCore(std::shared_ptr<CoreRecord> record, Consume consume)
        : m_Record(std::move(record)), m_Consume(std::move(consume))
    {
    }

    HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength) override
    {
        CoreRecord& r = *m_Record;
        ++r.iCalls;
        if (r.llFirstPosition < 0)
            r.llFirstPosition = llPosition;
        if (r.llNext >= 0 && llPosition != r.llNext)
            ++r.iOutOfOrder;
        const UINT32 dwLength = *pdwLength;
        const UINT32 dwAnswer = m_Consume(llPosition, dwLength);
        const UINT32 dwTaken = std::min(dwAnswer, dwLength);
        r.taken.insert(r.taken.end(), pData, pData + dwTaken);
        r.llNext = llPosition + dwTaken;
        *pdwLength = dwAnswer;
        return S_OK;
    }

private:
    std::shared_ptr<CoreRecord> m_Record;
    Consume m_Consume;
};

// One run: the source's bytes, its alignment, the requested start and the core's answers.
struct WindowRun
{
    std::vector<BYTE> bytes;
    LONG lAlignment = 1;
    LONGLONG llStart = 0;
    Consume consume;
};

struct Outcome
{
    CoreRecord record;
    int iCallsBeforeEnd = 0;
    bool bEnded = false; // the reads and end of data finished in time
    LONG lFreeAfterStop = -1;
};

// Connects a source over the bytes to a filter whose core is the fake, then reads the source from the aligned-down
// start to its end into the input's allocator as the pull worker does, each buffer through the input pin, then
// ends the data and stops. A read that does not finish in time is ended by decommitting the allocator.
Outcome Drive(const WindowRun& run)
{
    Outcome out;
    auto record = std::make_shared<CoreRecord>();
    HRESULT hr = S_OK;
    auto* pFilter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
    static_cast<IBaseFilter*>(pFilter)->AddRef();
    pFilter->ReplaceDemuxer(new FakeCore(record, run.consume));
    FilterGraph* pGraph = nullptr;
    FilterGraph::Create(&pGraph);
    pGraph->AddFilter(pFilter, L"Demultiplexer");
    SourceOptions options;
    options.mode = SourceMode::Memory;
    options.bytes = run.bytes;
    options.lAlignment = run.lAlignment;
    options.strName = L"window.ts";
    SourceFilter* pSource = nullptr;
    EXPECT_EQ(SourceFilter::Create(options, &pSource), S_OK);
    pGraph->AddFilter(pSource, L"Source");
    auto* pInput = static_cast<DMX::DemuxerPinInput*>(pFilter->GetPin(0));
    EXPECT_EQ(pGraph->ConnectDirect(pSource->GetPin(0), pInput, nullptr), S_OK);

    DMX::CSequentialAllocator* pAllocator = pFilter->GetInputAllocator();
    IAsyncReader* pReader = nullptr;
    pSource->GetPin(0)->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
    EXPECT_NE(pAllocator, nullptr);
    EXPECT_NE(pReader, nullptr);
    if (pAllocator != nullptr && pReader != nullptr)
    {
        ALLOCATOR_PROPERTIES request{kBuffers, kBufferSize, run.lAlignment, 0};
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(pAllocator->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(pAllocator->Commit(), S_OK);
        const auto llSize = static_cast<LONGLONG>(run.bytes.size());
        const LONGLONG llAlign = run.lAlignment;
        const LONGLONG llEnd = (llSize + llAlign - 1) / llAlign * llAlign;
        auto reads = std::async(std::launch::async,
                                [&]
                                {
                                    for (LONGLONG llPos = run.llStart / llAlign * llAlign; llPos < llSize;
                                         llPos += kBufferSize)
                                    {
                                        IMediaSample* pSample = nullptr;
                                        if (pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0) != S_OK)
                                            return false;
                                        REFERENCE_TIME tStart = llPos * UNITS;
                                        REFERENCE_TIME tStop = std::min(llPos + kBufferSize, llEnd) * UNITS;
                                        pSample->SetTime(&tStart, &tStop);
                                        const HRESULT hrRead = pReader->SyncReadAligned(pSample);
                                        const HRESULT hrReceive =
                                            SUCCEEDED(hrRead) ? pInput->Receive(pSample, tStart, run.llStart * UNITS)
                                                              : hrRead;
                                        pSample->Release();
                                        if (hrReceive != S_OK)
                                            return false;
                                    }
                                    out.iCallsBeforeEnd = record->iCalls;
                                    CAutoLock streaming(pFilter->GetStreamingLock());
                                    return pFilter->EndOfStream() == S_OK;
                                });
        if (reads.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            pAllocator->Decommit();
        out.bEnded = reads.get();
        // The input's Stop: the decommit, then the window emptied, which gives every buffer back.
        pAllocator->AddRef();
        pInput->Inactive();
        pAllocator->GetFreeCount(&out.lFreeAfterStop);
        pAllocator->Release();
    }
    if (pReader != nullptr)
        pReader->Release();
    pGraph->Teardown();
    pGraph->Release();
    static_cast<IBaseFilter*>(pSource)->Release();
    static_cast<IBaseFilter*>(pFilter)->Release();
    out.record = *record;
    return out;
}

std::vector<BYTE> GeneratedBytes(const std::string& name)
{
    const std::string path = kolbrin_test::GeneratedStream(name);
    return path.empty() ? std::vector<BYTE>() : kolbrin_test::ReadFile(path);
}

// Consumes all but the last n bytes of each window (nothing of a shorter one).
Consume AllBut(UINT32 n)
{
    return [n](LONGLONG, UINT32 len) { return len > n ? len - n : 0; };
}

TEST(ReceiveWindow, EveryByteReachesTheCoreOnceInOrder)
{
    const std::vector<BYTE> file = GeneratedBytes("vob_mpeg2_ac3_lpcm_dvdsub.vob");
    if (file.empty())
        GTEST_SKIP() << "no generated stream";
    ASSERT_GT(file.size(), 3u * kBuffers * kBufferSize / 2) << "the region must wrap";
    const auto llSize = static_cast<LONGLONG>(file.size());
    const std::vector<BYTE> first188(file.begin(), file.begin() + 188);
    const std::vector<BYTE> first189(file.begin(), file.begin() + 189);
    // Not a multiple of the alignment, so that the last buffer is short.
    const std::vector<BYTE> shortTail(file.begin(), file.end() - 50);
    const auto llShort = static_cast<LONGLONG>(shortTail.size());
    struct Case
    {
        const char* what;
        WindowRun run;
        // Bytes the core leaves at the end; calls before the end of data (-1: not checked).
        LONGLONG llLeft;
        int iCallsBeforeEnd;
    };
    const Case cases[] = {
        {"all of each window", {file, 1, 0, AllBut(0)}, 0, -1},
        {"a 188-byte window waits for the end", {first188, 1, 0, AllBut(0)}, 0, 0},
        {"a 189-byte window is processed", {first189, 1, 0, AllBut(0)}, 0, 1},
        {"100 bytes kept across buffers and wraps", {file, 1, 0, AllBut(100)}, 100, -1},
        {"an odd remainder kept, aligned reads", {file, 512, 0, AllBut(1001)}, 1001, -1},
        {"a count above the length", {file, 1, 0, [](LONGLONG, UINT32 len) { return len + 5000; }}, 0, -1},
        {"a start at byte 1000, alignment 512", {file, 512, 1000, AllBut(0)}, 0, -1},
        {"a start in the last block", {file, 512, llSize - 100, AllBut(0)}, 0, 0},
        {"a start past a short last buffer's end", {shortTail, 512, llShort + 30, AllBut(0)}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Outcome out = Drive(c.run);
        EXPECT_TRUE(out.bEnded);
        const auto llFrom = std::min<LONGLONG>(c.run.llStart, static_cast<LONGLONG>(c.run.bytes.size()));
        const auto llTo = static_cast<LONGLONG>(c.run.bytes.size()) - c.llLeft;
        const std::vector<BYTE> expected(c.run.bytes.begin() + llFrom, c.run.bytes.begin() + llTo);
        EXPECT_EQ(out.record.taken.size(), expected.size());
        EXPECT_TRUE(out.record.taken == expected) << "the bytes taken differ from the file's";
        EXPECT_EQ(out.record.iOutOfOrder, 0);
        if (!expected.empty())
        {
            EXPECT_EQ(out.record.llFirstPosition, llFrom);
        }
        if (c.iCallsBeforeEnd >= 0)
        {
            EXPECT_EQ(out.iCallsBeforeEnd, c.iCallsBeforeEnd);
        }
        EXPECT_EQ(out.lFreeAfterStop, kBuffers) << "every buffer back after Stop";
    }
}

TEST(ReceiveWindow, AWindowThatCannotShrinkIsDroppedWithAnError)
{
    const std::vector<BYTE> file = GeneratedBytes("vob_mpeg2_ac3_lpcm_dvdsub.vob");
    if (file.empty())
        GTEST_SKIP() << "no generated stream";
    struct Case
    {
        const char* what;
        Consume consume;
    };
    const Case cases[] = {
        {"a core that consumes nothing", [](LONGLONG, UINT32) { return 0u; }},
        {"a core that keeps over half the region", AllBut(kBuffers * kBufferSize / 2 + 1000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog(
            "ERROR=1",
            [&]
            {
                const Outcome out = Drive({file, 1, 0, c.consume});
                return out.bEnded && out.lFreeAfterStop == kBuffers ? 0 : 1;
            });
        if (capture.bLoggerTooEarly)
            GTEST_SKIP() << "the process-wide logger was built before this test";
        EXPECT_EQ(capture.iExitCode, 0) << "the reads must end and every buffer come back";
        bool bDropped = false;
        for (const std::string& line : capture.lines)
            bDropped = bDropped || line.find("Receive window dropped") != std::string::npos;
        EXPECT_TRUE(bDropped) << "no error line for the dropped window";
    }
}
} // namespace
