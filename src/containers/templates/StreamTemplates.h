// The carrier-bound streams of every elementary-stream format over the carriers of program streams, MPEG-1
// system streams and PVA files, each with the in-place processor of its format (LPCM and AES3 are their own
// processors).
#pragma once

#include "containers/ps/PSPESStream.h"
#include "containers/pva/PVAEStream.h"
#include "containers/ss/SSESStream.h"
#include "containers/templates/BaseStreamTemplate.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/aac/AACStream.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/aes3/AES3Stream.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSParserConsumer.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStream.h"
#include "streamlib/formats/lpcm/LPCMStream.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpa/AESStream.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"
#include "streamlib/formats/vc1/VC1Stream.h"

namespace SPL
{
using ProcessorVES = ParserProcessorInPlace<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream>;
using ProcessorAES = ParserProcessorInPlace<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>;
using ProcessorAAC = ParserProcessorInPlace<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream>;
using ProcessorLATM =
    ParserProcessorInPlace<SPL_AAC::AACLatmParser, SPL_AAC::AACLatmParserConsumer, SPL_AAC::AACLATMStream>;
using ProcessorAC3 = ParserProcessorInPlace<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>;
using ProcessorDTS = ParserProcessorInPlace<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream>;
using ProcessorH264 =
    ParserProcessorInPlace<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, SPL_H264::H264Stream>;
using ProcessorMPEG4 =
    ParserProcessorInPlace<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, SPL_MPEG4::MPEG4Stream>;
using ProcessorVC1 = ParserProcessorInPlace<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>;
// HEVC units are found with the H.264 start-code scanner.
using ProcessorHEVC =
    ParserProcessorInPlace<SPL_H264::H264Parser, SPL_HEVC::HEVCParserConsumer, SPL_HEVC::HEVCStream>;

// An alias names the very same type as the BaseStreamTemplate it stands for, so the instantiations
// listed below serve it too. PayloadStartBytes is 0 for this processor, so a payload start is
// passed on at once, however short.
template <class Carrier>
using VESStreamTemplate = BaseStreamTemplate<ProcessorVES, Carrier>;
// Built like the video stream above; only the processor differs, and with it the type that
// GetElementaryStream() returns.
template <class Carrier>
using AESStreamTemplate = BaseStreamTemplate<ProcessorAES, Carrier>;
// The SL carrier uses this alias as well, as AACSLStreamTemplate; that instantiation is declared
// in SLStreamTemplates.h and not in the list below.
template <class Carrier>
using AACStreamTemplate = BaseStreamTemplate<ProcessorAAC, Carrier>;
// As a private_stream_1 sub-stream this one is built with a skip of 4. If the first chunk of a
// packet brings 3 bytes, all 3 are skipped, nothing is delivered, and 1 more byte is dropped from
// the next chunk.
template <class Carrier>
using AC3StreamTemplate = BaseStreamTemplate<ProcessorAC3, Carrier>;
// The factory builds this through MakeDTS, which gives the elementary stream its own descriptor.
// DTS found as a private_stream_1 sub-stream does not use it: that goes into a plain carrier.
template <class Carrier>
using DTSStreamTemplate = BaseStreamTemplate<ProcessorDTS, Carrier>;
// For H.264 with start codes. Length-prefixed units need the other processor, in
// H264SLStreamTemplate. The factory reaches the parser's consumer through GetParserProcessor() to
// hand it parameter sets, so a replacement processor must offer GetConsumer() too.
template <class Carrier>
using H264StreamTemplate = BaseStreamTemplate<ProcessorH264, Carrier>;
// The factory passes this one a descriptor but no parameter sets; a recipe's parameterSets is not
// looked at for it.
template <class Carrier>
using MPEG4StreamTemplate = BaseStreamTemplate<ProcessorMPEG4, Carrier>;
// Its processor shares VESParser with MPEG-1/2 video and differs in consumer and stream, so a
// change to that parser affects both formats.
template <class Carrier>
using VC1StreamTemplate = BaseStreamTemplate<ProcessorVC1, Carrier>;
// The processor is itself the stream, so GetElementaryStream() and GetParserProcessor() return the
// same object. It reads its header at the payload start only, hence a start shorter than
// LPCMHdr::HEADER_SIZE is held back until the rest arrives.
template <class Carrier>
using LPCMStreamTemplate = BaseStreamTemplate<SPL_LPCM::LPCMStream, Carrier>;
// Holds back a short payload start as LPCM does, here up to AES3Hdr::HEADER_SIZE. If the packet
// ends first, the bytes held are handed over as they are, still flagged as a payload start, so the
// processor can be given less than a whole header.
template <class Carrier>
using AES3StreamTemplate = BaseStreamTemplate<SPL_AES3::AES3Stream, Carrier>;
// Shares H264Parser with the H.264 stream, so a change to that scanner reaches both. Like H.264,
// it can be given parameter sets by the factory.
template <class Carrier>
using HEVCStreamTemplate = BaseStreamTemplate<ProcessorHEVC, Carrier>;
// LATM is carried in program streams (and transport PIDs) only.
using LATMStreamTemplatePS = BaseStreamTemplate<ProcessorLATM, SPL_PS::PSPESStream>;

// Keeps every unit that includes this header from instantiating these classes itself; the
// definitions are in StreamTemplates.cpp. A new format needs a line in both lists, besides its
// alias and its case in the factory.
#define KOLBRIN_STREAM_TEMPLATES(Carrier)                                                                           \
    extern template class BaseStreamTemplate<ProcessorVES, Carrier>;                                                \
    extern template class BaseStreamTemplate<ProcessorAES, Carrier>;                                                \
    extern template class BaseStreamTemplate<ProcessorAAC, Carrier>;                                                \
    extern template class BaseStreamTemplate<ProcessorAC3, Carrier>;                                                \
    extern template class BaseStreamTemplate<ProcessorDTS, Carrier>;                                                \
    extern template class BaseStreamTemplate<ProcessorH264, Carrier>;                                               \
    extern template class BaseStreamTemplate<ProcessorHEVC, Carrier>;                                               \
    extern template class BaseStreamTemplate<ProcessorMPEG4, Carrier>;                                              \
    extern template class BaseStreamTemplate<ProcessorVC1, Carrier>;                                                \
    extern template class BaseStreamTemplate<SPL_LPCM::LPCMStream, Carrier>;                                        \
    extern template class BaseStreamTemplate<SPL_AES3::AES3Stream, Carrier>;
// The macro is undefined after its last use because StreamTemplates.cpp defines the same name with
// a different body, which would otherwise be an invalid redefinition.
KOLBRIN_STREAM_TEMPLATES(SPL_PS::PSPESStream)
KOLBRIN_STREAM_TEMPLATES(SPL_SS::SSESStream)
KOLBRIN_STREAM_TEMPLATES(SPL_PVA::PVAEStream)
#undef KOLBRIN_STREAM_TEMPLATES
extern template class BaseStreamTemplate<ProcessorLATM, SPL_PS::PSPESStream>;
} // namespace SPL
