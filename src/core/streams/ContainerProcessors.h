// The parser processors that run a container: the start-code scanner or packet parser of its format and its
// consumer over the core's container stream, one per container type.
#pragma once

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "core/streams/DPSProgramStream.h"
#include "core/streams/DSSSystemStream.h"
#include "core/streams/DStreamPVA.h"
#include "core/streams/DTSTransportStream.h"
#include "streamlib/ParserProcessor.h"

namespace DMX::STREAMS
{
using ProcessorDPS =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, DPSProgramStream>;
// MPEG-1 system streams share the program stream's start-code scanner.
using ProcessorDSS = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, DSSSystemStream>;
using ProcessorDPVA = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, DStreamPVA>;
// The packet size the transport probe found goes into the consumer, which hands it to the parser.
using ProcessorDTS =
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, DTSTransportStream>;
} // namespace DMX::STREAMS
