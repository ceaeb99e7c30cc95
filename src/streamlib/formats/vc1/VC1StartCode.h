// The start codes of VC-1 advanced profile (SMPTE 421M Annex E) and what the header records of the format share.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VC1
{
// SMPTE 421M table E.1: the suffix byte after 00 00 01.
constexpr BYTE VC1_END_OF_SEQUENCE = 0x0A;
constexpr BYTE VC1_SLICE = 0x0B;
constexpr BYTE VC1_FIELD = 0x0C;
constexpr BYTE VC1_FRAME = 0x0D;
constexpr BYTE VC1_ENTRY_POINT = 0x0E;
constexpr BYTE VC1_SEQUENCE_HEADER = 0x0F;

// VC-1 shares the start-code form of MPEG video: 00 00 01 and the code byte, when the four bytes are there.
using SPL_VES::HasStartCode;
using SPL_VES::InitReader;

// Whether a read has taken bits beyond the data it was given: those bits were zeros of no meaning.
inline bool RanOut(const SPL::BitstreamReader& br)
{
    return br.GetBitsLeft() < 0;
}
} // namespace SPL_VC1
