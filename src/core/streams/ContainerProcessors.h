// The parser processors that run a container: the start-code scanner or packet parser of its format and its
// consumer over the core's container stream, one per container type.
#pragma once

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/ss/SSParserConsumer.h"
#include "core/streams/DPSProgramStream.h"
#include "core/streams/DSSSystemStream.h"
#include "core/streams/DStreamPVA.h"
#include "streamlib/ParserProcessor.h"

namespace DMX::STREAMS
{
using ProcessorDPS =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, DPSProgramStream>;
// MPEG-1 system streams share the program stream's start-code scanner.
using ProcessorDSS = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, DSSSystemStream>;
using ProcessorDPVA = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, DStreamPVA>;
} // namespace DMX::STREAMS
