// Input: a control byte, then the data. The data runs through the transport stream container, with every PID
// stream and parser behind it, in chunks of a size the control byte chooses (packet size 188, 192 or 204 handed
// in, unannounced PES on or off); detection is asked about every few KiB and completed at a point the control
// byte chooses, also inside a PES packet; then the tree is reset, a PID stream may be unlinked, and the data runs
// again, as after a demultiplexer's initial parse.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"

namespace
{
using Processor =
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, SPL_TS::TSTransportStream>;

// Detection is asked about every few KiB, as a demultiplexer asks, and completed once the input passes completeAt.
void Feed(Processor& processor, const BYTE* data, UINT32 size, UINT32 chunk, UINT32 completeAt)
{
    UINT64 nextAsk = 0;
    bool completed = false;
    SPL::FeedWindowed(processor, data, size, SPL::FixedChunks{chunk}, SPL::FeedEnd::EndOfStream,
                      [&](UINT64 offset)
                      {
                          if (offset >= nextAsk)
                          {
                              processor.GetStream().IsDetectionComplete(false);
                              nextAsk = offset + 4096;
                          }
                          if (!completed && offset >= completeAt)
                          {
                              processor.GetStream().CompleteDetection();
                              completed = true;
                          }
                          return true;
                      });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const BYTE control = input[0];
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);
    const UINT32 chunk = 1 + ((control >> 3) & 0x0F) * 509u;
    static const BYTE sizes[4] = {188, 192, 204, 188};
    auto processor = std::make_unique<Processor>();
    processor->GetConsumer().SetPacketSize(sizes[control & 3]);
    SPL_TS::TSTransportStream& ts = processor->GetStream();
    if ((control & 4) != 0)
        ts.EnableUnannouncedPES();
    Feed(*processor, data, n, chunk, n / 2 + (control >> 7) * 94);
    ts.IsDetected(true);
    processor->Reset();
    if ((control & 0x80) != 0 && !ts.GetPIDStreamMap().empty())
        dynamic_cast<SPL::BaseRelation*>(ts.GetPIDStreamMap().begin()->second)->DetachAll();
    if ((control & 4) != 0)
        ts.EnableUnannouncedPES();
    Feed(*processor, data, n, chunk, 0);
    return 0;
}
