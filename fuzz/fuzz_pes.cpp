// Input: a chunking byte, then the data. Every header record reads the data from its first byte (libFuzzer's
// exactly sized copy ends where the data ends), then the program-stream, MPEG-1 and PVA parses run over it in
// chunks, their carriers following packets across the chunk ends.
#include <cstddef>
#include <cstdint>

#include "containers/ps/PSHdrSysPack.h"
#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSPackHeader.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/pva/PVAEStream.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/ss/SSESStream.h"
#include "containers/ss/SSParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"

namespace
{
// Chunks of 1 + step bytes; what the processor did not process is presented again with more data.
template <class P>
void Feed(const BYTE* data, UINT32 size, UINT32 step)
{
    P processor;
    SPL::FeedWindowed(processor, data, size, SPL::FixedChunks{step + 1}, SPL::FeedEnd::EndOfStream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const UINT32 step = input[0] * 7u;
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);

    SPL_PS::PSPesPacket pes;
    for (const bool strict : {true, false})
        if (pes.Read(data, n, strict) && pes.IsValid() && pes.IsPTSValid())
            (void)pes.GetPTS();
    SPL_PS::PSPackHeader pack;
    pack.Read(data, n);
    SPL_PS::PSHdrSysPack sys;
    if (sys.Read(data, n) && sys.m_bStreamCount > SPL_PS::PSHdrSysPack::MAX_STREAMS)
        __builtin_trap();
    SPL_SS::SSHdrPack ssPack;
    ssPack.Read(data, n);
    SPL_SS::SSHdrPacket ssPacket;
    if (ssPacket.Read(data, n) && ssPacket.GetHeaderSize() > n)
        __builtin_trap();
    SPL_PVA::PVAHdr pva;
    pva.Read(data, n);

    Feed<SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer,
                              SPL_PS::PSPESStream>>(data, n, step);
    Feed<SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSESStream>>(data, n,
                                                                                                          step);
    Feed<SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAEStream>>(data, n, step);
    return 0;
}
