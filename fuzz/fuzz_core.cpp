// The demultiplexer core driven as the filter drives it, over any input: control bytes ahead of the data choose the
// stream-parser flag, the window sizes and, before each window, an operation (a PID or stream-id mapping with any
// content or code, an unmapping by a handle the core gave out, a bogus one or one left from an earlier connection,
// a time reset), and whether the core is stopped and connected afresh for a second run. Windows lie each in a heap
// buffer of exactly their length; every sample not marked as a copy must lie in its call's window, and each byte
// delivered is touched.
//   byte 0: bit 0 the stream-parser flag, bit 1 a second connection after Stop
//   byte 1: the window plan; bytes 2..7: the operations, one per window in turn; then the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "PullDriver.h"
#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPullCallback.h"
#include "filter/InputStreamReader.h"
#include "support/ScriptedAsyncReader.h"

namespace
{
constexpr size_t CONTROL_BYTES = 8;

class Output : public DMX::IDemuxerPinOutput
{
public:
    explicit Output(dump::PullDriver** driver) : m_pDriver(driver) {}
    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (pInfo == nullptr || (dwLength != 0 && pData == nullptr))
            __builtin_trap();
        if (pInfo->m_bCopy == 0 && dwLength != 0 && *m_pDriver != nullptr &&
            !(*m_pDriver)->CheckSample(pData, dwLength, pInfo->m_llPosition))
            __builtin_trap();
        volatile BYTE sum = 0;
        for (UINT32 i = 0; i < dwLength; ++i)
            sum = static_cast<BYTE>(sum + pData[i]);
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    bool IsPESOutput() override { return false; }
    bool IsConnected() override { return true; }
    HRESULT QuerySink() override { return 0; }

private:
    dump::PullDriver** m_pDriver;
};

class Filter : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&, const SPL::BaseStreamDescriptor*,
                                               UINT32) override
    {
        return NewOutput();
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return S_OK; }
    void Notify(UINT32) override {}
    Output* NewOutput()
    {
        m_Outputs.push_back(std::make_unique<Output>(&m_pDriver));
        return m_Outputs.back().get();
    }

    dump::PullDriver* m_pDriver = nullptr;

private:
    std::vector<std::unique_ptr<Output>> m_Outputs;
};

struct Mapping
{
    DMX::IDemuxerPinOutput* output;
    UINT64 handle;
    bool pid;
    WORD wPID;
};

// One operation before a window, chosen by op; values from the random source the input seeds.
void Operate(BYTE op, DMX::IDemuxerPull& core, Filter& filter, std::vector<Mapping>& mappings, std::mt19937& random)
{
    switch (op % 8)
    {
    case 1:
    {
        // Contents up to 4 (one past the last), PIDs past 0x1FFF, stream codes around the splice code.
        const UINT32 pid = random() % 0x2002;
        UINT64 handle = 0;
        DMX::IDemuxerPinOutput* output = filter.NewOutput();
        if (SUCCEEDED(core.MapPID(output, pid, random() % 5, 0, random() % 2 != 0 ? 25 : random() % 30, &handle,
                                  random() % 4)))
            mappings.push_back({output, handle, true, static_cast<WORD>(pid)});
        break;
    }
    case 2:
    {
        const UINT32 ids[] = {0xE0, 0xBD, 0xC0, 0xBA, 0xBB, 0x100, static_cast<UINT32>(random() % 0x101)};
        UINT64 handle = 0;
        DMX::IDemuxerPinOutput* output = filter.NewOutput();
        if (SUCCEEDED(core.MapStreamId(output, ids[random() % 7], random() % 16, 0x80 + random() % 4,
                                       random() % 3 == 0 ? 0 : random() % 8, 0, &handle)))
            mappings.push_back({output, handle, false, 0});
        break;
    }
    case 3:
    case 4:
        // A handle the core gave out (maybe unmapped already, maybe from an earlier connection), or a bogus one.
        if (!mappings.empty())
        {
            const Mapping& m = mappings[random() % mappings.size()];
            const UINT64 handle = op % 8 == 3 ? m.handle : m.handle ^ (UINT64{1} << (random() % 64));
            if (m.pid)
                core.UnmapPID(m.output, handle, m.wPID);
            else
                core.UnmapStreamId(m.output, handle);
        }
        break;
    case 5:
        core.ResetTime();
        break;
    default:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CONTROL_BYTES)
        return 0;
    const BYTE flags = data[0];
    const BYTE windowPlan = data[1];
    const BYTE* ops = data + 2;
    const std::vector<BYTE> input(data + CONTROL_BYTES, data + size);
    std::mt19937 random(static_cast<std::uint32_t>(size * 2654435761u) ^ windowPlan);

    DMX::DemuxerSettings settings;
    Filter filter;
    DMX::Demuxer* demuxer = DMX::Demuxer::Create(&settings, &filter, flags & 1);
    if (demuxer == nullptr)
        return 0;
    dump::PullDriver driver(demuxer);
    std::vector<Mapping> mappings;
    const int connections = (flags & 2) != 0 ? 2 : 1;
    for (int run = 0; run < connections; ++run)
    {
        kolbrin_test::ScriptedAsyncReader source(input);
        DMX::InputStreamReader reader;
        reader.SetReader(&source);
        if (SUCCEEDED(driver.Connect(&reader, L"/media/fuzz.ts")))
        {
            filter.m_pDriver = &driver;
            dump::PullDriver::Plan plan;
            const std::uint32_t fixed[] = {189, 1000, 4096, 65536};
            plan.nextBuffer = [&]() -> std::uint32_t
            {
                if ((windowPlan & 4) == 0)
                    return fixed[windowPlan & 3];
                return 1 + random() % 3000;
            };
            size_t windowIndex = 0;
            plan.before = [&](UINT64) { Operate(ops[windowIndex++ % 6], driver.Core(), filter, mappings, random); };
            plan.memory = dump::PullDriver::Memory::ExactHeap;
            driver.Run(input.data(), input.size(), plan);
            if (driver.Failed())
                __builtin_trap();
            filter.m_pDriver = nullptr;
            driver.Core().GetInfo(0);
            driver.Core().GetInfo(6);
            driver.Core().GetInfo(7);
        }
        // The handles of this connection stay in the list: stale for the next.
        driver.Stop();
        reader.SetReader(nullptr);
    }
    return 0;
}
