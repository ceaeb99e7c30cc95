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

#include "CoreHarness.h"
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

using fuzz::Core;

// A mapped PID: its sink from the dispatcher, on an output of the
// application's.
void Map(Core& core, DMX::STREAMS::DTSTransportStream& ts, WORD pid, UINT32 content)
{
    const SPL::StreamKey key(0x7FFF, 0, 0, pid, 1);
    core.filter.m_Outputs.push_back(std::make_unique<fuzz::CheckingOutput>());
    DMX::IDataDispatcherCallback* sink = core.dispatcher.CreateCallback(key, core.filter.m_Outputs.back().get());
    auto* stream = new DMX::STREAMS::DTSStreamPIDTS(pid, 0x7FFF, 0, sink, 0, content);
    ts.AddChild(stream);
    ts.AddStream(stream);
}

// The filter's windows (flushed now and then); detection asked now and then and completed once the windows
// pass completeAt.
void Feed(Processor& p, Core& core, const BYTE* data, UINT32 size, std::mt19937& rng, UINT32 completeAt)
{
    bool completed = false;
    fuzz::FeedWindows(p, core, data, size, rng,
                      [&]
                      {
                          p.GetStream().IsDetectionComplete(false);
                          if (!completed && core.filter.m_pWindow >= data + completeAt)
                          {
                              p.GetStream().CompleteDetection();
                              completed = true;
                          }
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
    return 0;
}
