// The carrier-bound streams of a transport stream's MPEG-4 SL PIDs: H.264 whose NAL units carry 4-byte length
// prefixes (ISO/IEC 14496-15) and AAC in ADTS frames, each over the SL carrier.
#pragma once

#include "containers/ps/PSPESStreamSL.h"
#include "containers/templates/StreamTemplates.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"

namespace SPL
{
using H264SLStreamTemplate = BaseStreamTemplate<SPL_H264::H264ParserProcessorNALU, SPL_PS::PSPESStreamSL>;
using AACSLStreamTemplate = AACStreamTemplate<SPL_PS::PSPESStreamSL>;

extern template class BaseStreamTemplate<SPL_H264::H264ParserProcessorNALU, SPL_PS::PSPESStreamSL>;
extern template class BaseStreamTemplate<ProcessorAAC, SPL_PS::PSPESStreamSL>;
} // namespace SPL
