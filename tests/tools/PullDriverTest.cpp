// The filter's input side around the demultiplexer core: the windows it presents (more than 188 bytes, the
// unconsumed tail again at the head of the next, the last one whatever its length), the time reset at connection
// and at --reset-at, the end of the input, and the two faults it catches: a sample outside its call's window and a
// long window the core leaves whole twice. Then the real core over a generated transport stream under several
// window plans, in the input's memory and in exactly sized heap windows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PullDriver.h"
#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPullCallback.h"
#include "filter/InputStreamReader.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "support/StubDemuxerPull.h"
#include "support/TestStreams.h"

namespace
{
using dump::PullDriver;

// A core that records what the driver does and consumes by a rule of the test's.
class ScriptedCore : public kolbrin_test::StubDemuxerPull
{
public:
    // The tests read data only while ProcessData runs, in onWindow; after the run they work from
    // position and length alone.
    struct Window
    {
        LONGLONG position;
        UINT32 length;
        const BYTE* data;
    };
    // By default whole 188-byte packets are taken and the rest is left: of 500 bytes 376 are
    // consumed and 124 come again, and a window under 188 bytes is left whole.
    std::function<UINT32(const Window&)> consume = [](const Window& w) { return w.length - w.length % 188; };
    std::function<void(const Window&)> onWindow;
    std::vector<Window> windows;
    std::vector<std::string> calls;
    bool* released = nullptr;

    // The object deletes itself, so a test creates it with new and hands it to the driver. The
    // flag behind released must outlive it.
    void Release() override
    {
        if (released != nullptr)
            *released = true;
        delete this;
    }
    HRESULT CompleteConnect(DMX::IInputStreamReader*, const wchar_t*) override
    {
        calls.push_back("connect");
        return S_OK;
    }
    // pdwLength carries the window's length in and the consumed count out, so the length is
    // recorded before it is overwritten. The window is stored before the hooks run, so a hook
    // finds the current one at the back of windows.
    HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength) override
    {
        const Window w{llPosition, *pdwLength, pData};
        windows.push_back(w);
        if (onWindow)
            onWindow(w);
        *pdwLength = consume(w);
        return S_OK;
    }
    void Stop() override { calls.push_back("stop"); }
    // The number is how many windows came before the reset, which fixes its place among them:
    // "reset 0" precedes the first window.
    void ResetTime() override { calls.push_back("reset " + std::to_string(windows.size())); }
    UINT32 CheckPlayBackward() override
    {
        calls.push_back("end " + std::to_string(windows.size()));
        return 0;
    }
    HRESULT SetStreamTypeOverride(WORD wType, WORD wReplacement) override
    {
        calls.push_back("override " + std::to_string(wType) + "=" + std::to_string(wReplacement));
        return S_OK;
    }
};

// 131 is odd, so the bytes repeat only after 256: 7, 138, 13 and so on. A window taken from the
// wrong place differs from the input unless it is off by a multiple of 256.
std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(i * 131 + 7);
    return bytes;
}

// Buffers of the sizes given, the last repeated.
std::function<std::uint32_t()> Buffers(std::vector<std::uint32_t> sizes)
{
    // The counter is shared because copying a std::function copies its closure, and every copy
    // must go on in the same sequence.
    auto next = std::make_shared<size_t>(0);
    // {700, 333} gives 700, 333, 333 and so on. The list must not be empty, since size() - 1 would
    // wrap and the index would run past the end.
    return [sizes, next] { return sizes[std::min(sizes.size() - 1, (*next)++)]; };
}

TEST(PullDriver, WindowsPresentTheTailAgainAndEndWithTheLastPieceAndCheckPlayBackward)
{
    struct Case
    {
        const char* name;
        size_t size;
        std::vector<std::uint32_t> buffers;
        PullDriver::Memory memory;
    };
    // The tiny buffers need several reads before a window can pass 188 bytes: 1 + 50 + 0 + 100 +
    // 100 = 251, with an empty read on the way. The empty list leaves the plan's own nextBuffer in
    // place.
    const Case cases[] = {
        {"189-byte buffers", 5000, {189}, PullDriver::Memory::Input},
        {"tiny buffers", 3000, {1, 50, 0, 100}, PullDriver::Memory::Input},
        {"one buffer", 4000, {}, PullDriver::Memory::Input},
        {"last piece of 100 bytes", 188 * 20 + 100, {188 * 5}, PullDriver::Memory::ExactHeap},
        {"heap windows", 10000, {700, 333}, PullDriver::Memory::ExactHeap},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> input = Pattern(c.size);
        auto* core = new ScriptedCore;
        bool released = false;
        core->released = &released;
        bool sameBytes = true;
        core->onWindow = [&](const ScriptedCore::Window& w)
        {
            // The result is gathered in one flag, so that a wrong window gives one failure at the
            // end and not one for each window after it.
            sameBytes = sameBytes && std::memcmp(w.data, input.data() + w.position, w.length) == 0;
            const bool inInput = w.data == input.data() + w.position;
            EXPECT_EQ(inInput, c.memory == PullDriver::Memory::Input);
        };
        {
            // The inner scope ends the driver's life, and with it the core's, before released is
            // checked. Everything that reads core has to stay inside it.
            PullDriver driver(core);
            ASSERT_EQ(driver.Connect(nullptr, L"source", {{6, 0x81}}), S_OK);
            PullDriver::Plan plan;
            if (!c.buffers.empty())
                plan.nextBuffer = Buffers(c.buffers);
            plan.memory = c.memory;
            EXPECT_EQ(driver.Run(input.data(), input.size(), plan), 0u);
            EXPECT_FALSE(driver.Failed()) << driver.Failure();
            ASSERT_FALSE(core->windows.empty());
            // The whole list is compared, so it also proves that overrides reach the core before
            // the connection, that the time is reset once before any window, and that Run does not
            // call Stop. 0x81 appears as 129.
            const std::vector<std::string> calls = {"override 6=129", "connect", "reset 0",
                                                    "end " + std::to_string(core->windows.size())};
            EXPECT_EQ(core->calls, calls);
            LONGLONG next = 0;
            for (size_t i = 0; i < core->windows.size(); ++i)
            {
                const auto& w = core->windows[i];
                EXPECT_EQ(w.position, next) << "window " << i;
                if (i + 1 < core->windows.size())
                {
                    EXPECT_GT(w.length, 188u) << "window " << i;
                }
                // This repeats the default consume rule and has to change with it. A window of 189
                // bytes at 0 puts the next one at 188, so the one byte left is seen again.
                next = w.position + (w.length - w.length % 188);
            }
            // The last window may be short and partly unconsumed, but it has to reach the input's
            // end, or trailing bytes were never shown to the core.
            EXPECT_EQ(static_cast<size_t>(core->windows.back().position + core->windows.back().length), c.size);
            EXPECT_TRUE(sameBytes);
        }
        EXPECT_TRUE(released);
    }
}

TEST(PullDriver, ResetDropsTheTailAndReadsOnAtTheByte)
{
    const std::vector<BYTE> input = Pattern(20000);
    auto* core = new ScriptedCore;
    // Taking half leaves a tail after every window longer than one byte, so the reset has
    // unconsumed bytes to drop.
    core->consume = [](const ScriptedCore::Window& w) { return w.length / 2; };
    PullDriver driver(core);
    ASSERT_EQ(driver.Connect(nullptr, L"source"), S_OK);
    PullDriver::Plan plan;
    plan.nextBuffer = Buffers({1000});
    // 7777 is a multiple of neither the 1000-byte buffer nor 188, so a reset rounded to a buffer
    // or a packet would be noticed.
    plan.resetAt = 7777;
    UINT64 resetAt = 0;
    plan.onReset = [&](UINT64 at) { resetAt = at; };
    driver.Run(input.data(), input.size(), plan);
    EXPECT_EQ(resetAt, 7777u);
    size_t after = 0;
    // This finds the first window at or past the reset byte; its index is also the number of
    // windows before the reset.
    while (after < core->windows.size() && core->windows[after].position < 7777)
        ++after;
    ASSERT_LT(after, core->windows.size());
    EXPECT_EQ(core->windows[after].position, 7777);
    // Without overrides, calls starts with "connect" and "reset 0", which makes the reset in
    // mid-input the third entry.
    EXPECT_EQ(core->calls[2], "reset " + std::to_string(after));
}

TEST(PullDriver, FailsOnASampleOutsideItsWindowAndOnALongWindowLeftWholeTwice)
{
    // 3 MiB leaves room for two windows over the limit when nothing is consumed: buffers of 300000
    // bytes add up to 1200000 after four and 1500000 after five.
    const std::vector<BYTE> input = Pattern(3u << 20);
    {
        auto* core = new ScriptedCore;
        PullDriver driver(core);
        // In the window, at its position: fine; one byte before it, or at the wrong position: a failure.
        core->onWindow = [&](const ScriptedCore::Window& w)
        {
            EXPECT_TRUE(driver.CheckSample(w.data + 10, 20, w.position + 10));
            EXPECT_TRUE(driver.CheckSample(w.data, w.length, w.position));
            // The first window starts at the input's first byte, so there is no byte before it to
            // offer.
            if (w.position > 0)
            {
                EXPECT_FALSE(driver.CheckSample(w.data - 1, 20, w.position - 1));
            }
        };
        // The plan's fields are given by position, so a change to their order in PullDriver::Plan
        // has to be followed here.
        driver.Run(input.data(), 100000, PullDriver::Plan{Buffers({4000}), {}, {}, PullDriver::NO_RESET, {}, {}});
        EXPECT_TRUE(driver.Failed());
        EXPECT_NE(driver.Failure().find("not in its window"), std::string::npos) << driver.Failure();
        // Outside any call: no window at all.
        EXPECT_FALSE(driver.CheckSample(input.data(), 1, 0));
    }
    // A core that consumes nothing: windows up to 1 MiB may grow; one over it left whole once is waited out, twice
    // is a hang.
    struct Case
    {
        const char* name;
        int consumeAtLongWindow; // from this long window on the core takes everything; 0: never
        bool fails;
    };
    for (const Case c : {Case{"never consumed", 0, true}, Case{"consumed at the second", 2, false}})
    {
        SCOPED_TRACE(c.name);
        auto* core = new ScriptedCore;
        int longWindows = 0;
        core->consume = [&](const ScriptedCore::Window& w)
        {
            // Windows within the limit are left whole in both cases, even after a long one was
            // taken. In the second case 1500000 and then 1200000 bytes are consumed, and the
            // remaining 445728 stay unconsumed to the end without counting as a hang.
            if (w.length <= PullDriver::LONGEST_STUCK_WINDOW)
                return 0u;
            ++longWindows;
            return c.consumeAtLongWindow != 0 && longWindows >= c.consumeAtLongWindow ? w.length : 0u;
        };
        PullDriver driver(core);
        PullDriver::Plan plan;
        plan.nextBuffer = Buffers({300000});
        driver.Run(input.data(), input.size(), plan);
        EXPECT_EQ(driver.Failed(), c.fails) << driver.Failure();
        if (c.fails)
        {
            EXPECT_NE(driver.Failure().find("left whole twice"), std::string::npos) << driver.Failure();
            // Exactly two shows that the driver gives up at the second long window and offers no
            // third.
            EXPECT_EQ(longWindows, 2);
        }
        else
        {
            EXPECT_EQ(core->windows.back().position + core->windows.back().length, static_cast<LONGLONG>(input.size()));
        }
    }
}

// Outputs that check every sample against the driver's window and count what reaches them.
class CheckingCallback : public DMX::IDemuxerPullCallback
{
public:
    struct Output : DMX::IDemuxerPinOutput
    {
        // This points at the callback's driver member and not at a driver, because the outputs are
        // made during Connect, before that member is set. While it is null, samples are counted
        // but not checked.
        PullDriver** driver;
        long long bytes = 0;
        long long timed = 0;
        int eos = 0;
        HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
        {
            // A sample marked as a copy does not lie in the window, so only the others are
            // checked. The result is not used here: a failed check shows in the driver's Failed().
            if (pInfo->m_bCopy == 0 && *driver != nullptr)
                (*driver)->CheckSample(pData, dwLength, pInfo->m_llPosition);
            bytes += dwLength;
            timed += pInfo->m_rtStreamTime != TIME_NOT_SET ? 1 : 0;
            return S_OK;
        }
        HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
        HRESULT EndOfStream() override
        {
            // Repeated calls are counted and not suppressed, so the test can tell that the core
            // ends each output exactly once.
            ++eos;
            return S_OK;
        }
        bool IsPESOutput() override { return false; }
        bool IsConnected() override { return true; }
        HRESULT QuerySink() override { return 0; }
    };
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey&,
                                               const SPL::BaseStreamDescriptor*, UINT32) override
    {
        // The map owns the output and the core gets a plain pointer, so the callback has to
        // outlive the core. The name is also the key by which the plans' results are compared.
        auto& output = outputs[pszName];
        output = std::make_unique<Output>();
        output->driver = &driver;
        return output.get();
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return E_NOTIMPL; }
    void Notify(UINT32) override {}

    PullDriver* driver = nullptr;
    std::map<std::wstring, std::unique_ptr<Output>> outputs;
};

TEST(PullDriver, TheCoreDeliversTheSameUnderEveryWindowPlanInItsWindows)
{
    const std::string path = kolbrin_test::GeneratedStream("ts_mpeg2_mp2.ts");
    if (path.empty())
        GTEST_SKIP() << "no generated stream";
    kolbrin::FileAsyncReader* source = nullptr;
    ASSERT_EQ(kolbrin::FileAsyncReader::Open(kolbrin::Utf8ToWide(path).c_str(), &source), S_OK);
    LONGLONG total = 0;
    LONGLONG available = 0;
    ASSERT_EQ(source->Length(&total, &available), S_OK);
    // The core reads through the reader while it connects; the run then feeds it the same bytes
    // from this copy.
    std::vector<BYTE> file(static_cast<size_t>(total));
    ASSERT_EQ(source->SyncRead(0, static_cast<LONG>(file.size()), file.data()), S_OK);
    struct Plan
    {
        const char* name;
        std::vector<std::uint32_t> buffers;
        PullDriver::Memory memory;
    };
    const Plan plans[] = {
        {"65536", {65536}, PullDriver::Memory::Input},
        {"189", {189}, PullDriver::Memory::Input},
        {"odd heap windows", {1000, 7, 40000, 189}, PullDriver::Memory::ExactHeap},
    };
    // For each output name, the bytes and the number of timed samples under the first plan, which
    // the later plans must match.
    std::map<std::wstring, std::pair<long long, long long>> first;
    for (const Plan& p : plans)
    {
        SCOPED_TRACE(p.name);
        // Settings, callback and reader are declared before the driver, so they are destroyed
        // after it and the core never outlives what it was given.
        DMX::DemuxerSettings settings;
        CheckingCallback callback;
        DMX::InputStreamReader reader;
        reader.SetReader(source);
        PullDriver driver(DMX::Demuxer::Create(&settings, &callback, 0));
        ASSERT_EQ(driver.Connect(&reader, kolbrin::Utf8ToWide(path).c_str()), S_OK);
        callback.driver = &driver;
        PullDriver::Plan plan;
        plan.nextBuffer = Buffers(p.buffers);
        plan.memory = p.memory;
        EXPECT_EQ(driver.Run(file.data(), file.size(), plan), 0u);
        EXPECT_FALSE(driver.Failed()) << driver.Failure();
        EXPECT_EQ(driver.Core().GetInfo(2), 3u);
        driver.Stop();
        // The stream type the core reports is back to 0 once stopped, so the check for 3 has to
        // come before Stop.
        EXPECT_EQ(driver.Core().GetInfo(2), 0u);
        callback.driver = nullptr;
        ASSERT_EQ(callback.outputs.size(), 2u);
        std::map<std::wstring, std::pair<long long, long long>> seen;
        for (const auto& [name, output] : callback.outputs)
        {
            EXPECT_EQ(output->eos, 1);
            EXPECT_GT(output->bytes, 0);
            seen[name] = {output->bytes, output->timed};
        }
        // The first plan is compared with itself and passes; its counts are only tested by the
        // plans after it.
        if (first.empty())
            first = seen;
        EXPECT_EQ(seen, first);
    }
    source->Release();
}
} // namespace
