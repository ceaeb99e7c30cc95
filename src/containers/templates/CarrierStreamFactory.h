// The one maker of the streams that carry an elementary stream: a plain carrier, or the carrier-bound stream
// of its format with the parser of that format behind it. Detection builds the streams it decided through it,
// cloning builds the copies of a tree's streams through it, and the transport stream's SL PIDs their streams;
// each caller says, by its own rules, which kind it wants, with which skip and which descriptor.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"

namespace SPL_PS
{
class PSPESStream;
class PSPESStreamSL;
} // namespace SPL_PS
namespace SPL_SS
{
class SSESStream;
}
namespace SPL_PVA
{
class PVAEStream;
}

namespace SPL
{
enum class StreamKind : BYTE
{
    Plain,       // the carrier alone: its payload goes to no parser
    MPEGVideo,   // MPEG-1/2 video
    MPEGAudio,   // MPEG audio
    AAC,         // AAC in ADTS frames
    LATM,        // AAC in LOAS/LATM
    AC3,         // AC-3 and E-AC-3
    DTS,         // DTS
    H264,        // H.264 (length-prefixed NAL units over the SL carrier)
    HEVC,        // HEVC
    MPEG4Visual, // MPEG-4 Part 2 visual
    VC1,         // VC-1
    LPCM,        // LPCM of the kind LPCMKind names
    AES3,        // AES3 (SMPTE 302M)
};

// Which header an LPCM stream reads in front of its samples.
enum class LPCMKind : BYTE
{
    DVD,  // the DVD sub-stream header
    HDMV, // the Blu-ray header
};

struct StreamRecipe
{
    StreamKind kind = StreamKind::Plain;
    StreamKey key;
    // Copied into the carrier; none when null.
    const BaseStreamDescriptor* descriptor = nullptr;
    // Leading payload bytes of every packet that do not reach the parser (a sub-stream header).
    UINT32 skip = 0;
    LPCMKind lpcm = LPCMKind::DVD;
    // H.264 and HEVC: the descriptor whose parameter sets the parser starts with (a stream that sends them
    // once only is parsed from its first picture); none when null.
    const BaseStreamDescriptor* parameterSets = nullptr;
};

// The stream of the recipe over the carrier, or null when the carrier has no stream of that kind (LATM is
// carried in program streams and transport PIDs only; the SL carrier has only AAC and H.264). A DTS stream's
// elementary stream keeps an unmarked copy of the descriptor as its own. Throws std::bad_alloc when the stream
// cannot be made.
template <class Carrier> Carrier* MakeCarrierStream(const StreamRecipe& recipe);

extern template SPL_PS::PSPESStream* MakeCarrierStream<SPL_PS::PSPESStream>(const StreamRecipe&);
extern template SPL_PS::PSPESStreamSL* MakeCarrierStream<SPL_PS::PSPESStreamSL>(const StreamRecipe&);
extern template SPL_SS::SSESStream* MakeCarrierStream<SPL_SS::SSESStream>(const StreamRecipe&);
extern template SPL_PVA::PVAEStream* MakeCarrierStream<SPL_PVA::PVAEStream>(const StreamRecipe&);
} // namespace SPL
