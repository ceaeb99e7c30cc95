// Input: a control byte, then the data. The data runs through the program-stream, MPEG-1 system-stream or PVA
// container (low two bits) in chunks of a size the control byte chooses, the container asked every few KiB
// whether detection is done; then detection is completed, the streams are cloned into a second container, a
// stream may be unlinked, and the data runs again through both, as after a demultiplexer's initial parse.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ss/SSSystemStream.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"

namespace
{
// Asked about as often as a demultiplexer asks: every detector's decision re-runs over all it holds.
template <class P> void Feed(P& processor, const BYTE* data, UINT32 size, UINT32 chunk)
{
    UINT64 nextAsk = 0;
    SPL::FeedWindowed(processor, data, size, SPL::FixedChunks{chunk}, SPL::FeedEnd::EndOfStream,
                      [&](UINT64 offset)
                      {
                          if (offset >= nextAsk)
                          {
                              processor.GetStream().IsDetected(false);
                              nextAsk = offset + 4096;
                          }
                          return true;
                      });
}

template <class Parser, class Consumer, class Container, bool Clone>
void Run(const BYTE* data, UINT32 size, UINT32 chunk, bool unlink)
{
    using Processor = SPL::ParserProcessor<Parser, Consumer, Container>;
    auto processor = std::make_unique<Processor>();
    Feed(*processor, data, size, chunk);
    Container& container = processor->GetStream();
    container.IsDetected(true);
    container.CompleteDetection();
    auto clone = std::make_unique<Processor>();
    if constexpr (Clone)
        container.CloneStreams(&clone->GetStream());
    processor->Reset();
    if (unlink && !container.GetStreams().empty())
        container.GetStreams().begin()->second->DetachAll();
    Feed(*processor, data, size, chunk);
    Feed(*clone, data, size, chunk);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const BYTE control = input[0];
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);
    const UINT32 chunk = 1 + ((control >> 2) & 0x1F) * 257u;
    const bool unlink = (control & 0x80) != 0;
    switch (control & 3)
    {
    case 1:
        Run<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream, false>(data, n, chunk,
                                                                                                    unlink);
        break;
    case 2:
        Run<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream, true>(data, n, chunk, unlink);
        break;
    default:
        Run<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream, true>(
            data, n, chunk, unlink);
        break;
    }
    return 0;
}
