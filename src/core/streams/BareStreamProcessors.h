// The parser processors that run a bare elementary stream: the parser and consumer of its format over the core's
// stream object, one per input type (the MPEG-1 and MPEG-2 video types share one).
#pragma once

#include "core/streams/DH264Stream.h"
#include "core/streams/DMPEG4Stream.h"
#include "core/streams/DStreamAudioOnly.h"
#include "core/streams/DStreamH263.h"
#include "core/streams/DStreamHEVC.h"
#include "core/streams/DVC1Stream.h"
#include "core/streams/DVESStream.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/h263/H263Parser.h"
#include "streamlib/formats/h263/H263ParserConsumer.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"

namespace DMX::STREAMS
{
using ProcessorDVES = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, DVESStream>;
using ProcessorDH264 = SPL::ParserProcessor<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, DH264Stream>;
using ProcessorDMPEG4 = SPL::ParserProcessor<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, DMPEG4Stream>;
// VC-1 units are found with the MPEG video start-code scanner.
using ProcessorDVC1 = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, DVC1Stream>;
using ProcessorDH263 = SPL::ParserProcessor<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, DStreamH263>;
// HEVC units are found with the H.264 start-code scanner.
using ProcessorDHEVC = SPL::ParserProcessor<SPL_H264::H264Parser, SPL_HEVC::HEVCParserConsumer, DStreamHEVC>;
using ProcessorDAESOnly = SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, DStreamAESOnly>;
using ProcessorDAC3Only = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, DStreamAC3Only>;
using ProcessorDAACOnly = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, DStreamAACOnly>;
} // namespace DMX::STREAMS
