// Elementary-stream type codes: what a container decides for each stream it meets, before the stream detector
// confirms it from the payload (or, for a few codes, instead of it). Also the descriptor kinds to which a
// transport stream's ES_info loops are reduced.
#pragma once

#include "platform/Types.h"

namespace SPL
{
enum E_ESType : UINT32
{
    ES_TYPE_NONE = 0,            // no type chosen at the PMT level: the PES level decides
    ES_TYPE_MPEG_VIDEO = 1,      // MPEG-1/2 video
    ES_TYPE_MPEG_AUDIO = 2,      // MPEG-1/2 audio
    ES_TYPE_AC3 = 3,             // AC-3, also E-AC-3
    ES_TYPE_DTS = 4,
    ES_TYPE_DTS_86 = 5,          // DTS from stream_type 0x86: the detector marks its descriptor
    ES_TYPE_AAC_ADTS = 6,
    ES_TYPE_AAC_LATM = 7,
    ES_TYPE_PRIVATE_1 = 8,       // private_stream_1 of a program stream, split by sub-stream id
    ES_TYPE_PRIVATE_2 = 9,       // private_stream_2, delivered without an elementary-stream parser
    ES_TYPE_PADDING = 10,        // recognised, nothing is built for it
    ES_TYPE_MPEG4_VISUAL = 11,
    ES_TYPE_H264 = 12,
    ES_TYPE_HEVC = 14,
    ES_TYPE_AES3 = 16,           // SMPTE 302M, registration "BSSD"
    ES_TYPE_VC1 = 20,
    ES_TYPE_LPCM_HDMV = 21,      // payload starts with the 4-byte Blu-ray LPCM header
    ES_TYPE_LPCM_DVD = 22,       // payload starts with the DVD LPCM header
    ES_TYPE_SUBTITLING = 23,     // decided without payload
    ES_TYPE_TELETEXT = 24,       // decided without payload
    ES_TYPE_SPLICE_INFO = 25,    // decided without payload
    ES_TYPE_VIDEO_DETECT = 26,   // video of a format to be found from the payload
    ES_TYPE_AUDIO_DETECT = 27,   // audio of a format to be found from the payload
    ES_TYPE_STREAM_TYPE_90 = 29, // decided without payload
    ES_TYPE_AC3_VARIANT = 30,    // AC-3 requested for stream_type 0x83; detected as 3, descriptor variant 2
    ES_TYPE_PRIVATE_1_UNKNOWN = 31, // a private_stream_1 sub-stream of no known kind: ignored
};

// The code a program stream (or, with mpeg1, an MPEG-1 system stream) requests for the detector of a new
// stream_id; ES_TYPE_NONE: the container makes no detector. An MPEG-1 system stream knows audio and video only.
UINT32 StreamIdESType(BYTE stream_id, bool mpeg1);

// What TSTablePMTDescriptors records of a descriptor loop (tags per ISO/IEC 13818-1 and ETSI EN 300 468).
enum E_PMTDescriptorKind : UINT32
{
    PMT_DESC_REG_AC3 = 0,             // registration "AC-3"
    PMT_DESC_REG_EAC3 = 1,            // registration "EAC3"
    PMT_DESC_REG_DTS = 2,             // registration "DTS1", "DTS2" or "DTS3"
    PMT_DESC_REG_BSSD = 3,            // registration "BSSD" (SMPTE 302M)
    PMT_DESC_REG_VC1 = 4,             // registration "VC-1"
    PMT_DESC_REG_HDMV = 5,            // registration "HDMV"
    PMT_DESC_REG_HDMV_LPCM = 6,       // "HDMV" whose byte 7 is 0x80 (Blu-ray LPCM), recorded beside kind 5
    PMT_DESC_REG_SCTE35 = 7,          // registration "QUEI" or "CUEI"
    PMT_DESC_REG_HEVC = 8,            // registration "HEVC"
    PMT_DESC_REG_HDPR = 9,            // registration "HDPR"
    PMT_DESC_LANGUAGE = 10,           // ISO 639 language descriptor, tag 0x0A
    PMT_DESC_MPEG4_AUDIO = 11,        // tag 0x1C
    PMT_DESC_STREAM_IDENTIFIER = 12,  // tag 0x52
    PMT_DESC_TELETEXT = 13,           // tag 0x56
    PMT_DESC_SUBTITLING = 14,         // tag 0x59
    PMT_DESC_AC3 = 15,                // tag 0x6A
    PMT_DESC_ENHANCED_AC3 = 16,       // tag 0x7A
    PMT_DESC_AAC = 18,                // tag 0x7C
};
} // namespace SPL
