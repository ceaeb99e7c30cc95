// Input: a control byte (packet size 188, 192 or 204; mapped mode; where
// detection is completed), two bytes of a PID, a seed byte (window sizes), then
// the data. The data runs through the core's transport stream with its PID
// streams, carriers and detectors and the real dispatcher, in windows of seeded
// sizes as the filter keeps them; besides what the PMTs make, PID 0 and the PMT
// PID 0x1000 are mapped as PSI sections and the chosen PID as whole packets and
// as payload. Detection is asked about every few KiB and completed inside the
// data; then the tree is reset and the data runs again, as after the initial
// parse. Every sample goes to an output that checks it lies inside the window
// being processed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CheckingOutput.h"
#include "FilterWindows.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "core/DataDispatcher.h"
#include "core/IDemuxerPullCallback.h"
#include "core/SRRoot.h"
#include "core/streams/DTSStreamPIDTS.h"
#include "core/streams/DTSTransportStream.h"
#include "streamlib/ParserProcessor.h"

namespace
{
using Output = fuzz::CheckingOutput;
using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                       DMX::STREAMS::DTSTransportStream>;

class Filter : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&,
                                               const SPL::BaseStreamDescriptor* pDescriptor, UINT32) override
    {
        return NewOutput(pDescriptor);
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return S_OK; }
    void Notify(UINT32) override {}

    Output* NewOutput(const SPL::BaseStreamDescriptor* pDescriptor = nullptr)
    {
        m_Outputs.push_back(std::make_unique<Output>());
        // The MPEG video deliverer may send the sequence header detection stored
        // ahead of the first unit.
        if (const auto* ves = dynamic_cast<const SPL_VES::VESStreamDetector*>(pDescriptor))
            m_Outputs.back()->m_Header.assign(ves->GetData(), ves->GetData() + ves->GetDataSize());
        return m_Outputs.back().get();
    }
    void SetWindow(const BYTE* data, UINT32 size)
    {
        for (auto& o : m_Outputs)
        {
            o->m_pChunk = data;
            o->m_dwChunk = size;
        }
    }

    std::vector<std::unique_ptr<Output>> m_Outputs;
};

struct Core
{
    DMX::DemuxerSettings settings;
    Filter filter;
    DMX::SRRoot root{&settings};
    DMX::DataDispatcher dispatcher{&settings, &filter, &root, 0};
};

// A mapped PID: its sink from the dispatcher, on an output of the
// application's.
void Map(Core& core, DMX::STREAMS::DTSTransportStream& ts, WORD pid, UINT32 content)
{
    const SPL::StreamKey key(0x7FFF, 0, 0, pid, 1);
    DMX::IDataDispatcherCallback* sink = core.dispatcher.CreateCallback(key, core.filter.NewOutput());
    auto* stream = new DMX::STREAMS::DTSStreamPIDTS(pid, 0x7FFF, 0, sink, 0, content);
    ts.AddChild(stream);
    ts.AddStream(stream);
}

// The filter's windows; detection asked every 4 KiB and completed once the input passes completeAt.
void Feed(Processor& p, Core& core, const BYTE* data, UINT32 size, std::mt19937& rng, UINT32 completeAt)
{
    UINT32 nextAsk = 0;
    bool completed = false;
    fuzz::FeedFilterWindows(
        p, data, size, rng, 65536, [&](const BYTE* window, UINT32 n) { core.filter.SetWindow(window, n); },
        [&](UINT32 position)
        {
            if (position >= nextAsk)
            {
                p.GetStream().IsDetectionComplete(false);
                nextAsk = position + 4096;
            }
            if (!completed && position >= completeAt)
            {
                p.GetStream().CompleteDetection();
                completed = true;
            }
            return false;
        });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 4 || size > 0x100000)
        return 0;
    const BYTE control = input[0];
    const WORD pid = static_cast<WORD>(((input[1] << 8) | input[2]) & 0x1FFF);
    std::mt19937 rng(input[3]);
    const BYTE* data = input + 4;
    const UINT32 n = static_cast<UINT32>(size - 4);
    static const BYTE sizes[4] = {188, 192, 204, 188};

    Core core;
    auto processor = std::make_unique<Processor>();
    processor->GetConsumer().SetPacketSize(sizes[control & 3]);
    DMX::STREAMS::DTSTransportStream& ts = processor->GetStream();
    ts.SetStreamFactory(&core.dispatcher, (control & 4) != 0 ? 1 : 0);
    ts.SetStreamTypeOverride({{0x95, 0x0F}, {0x06, 0x81}});
    Map(core, ts, 0, DMX::STREAMS::DTSStreamPIDTS::CONTENT_SECTIONS);
    Map(core, ts, 0x1000, DMX::STREAMS::DTSStreamPIDTS::CONTENT_SECTIONS);
    Map(core, ts, pid, DMX::STREAMS::DTSStreamPIDTS::CONTENT_PACKETS);
    Map(core, ts, pid, DMX::STREAMS::DTSStreamPIDTS::CONTENT_PAYLOAD);
    Feed(*processor, core, data, n, rng, n / 8 * ((control >> 3) & 7));
    processor->Reset();
    core.dispatcher.ResetTime();
    Feed(*processor, core, data, n, rng, n + 1);
    processor->EndOfStream();
    return 0;
}
