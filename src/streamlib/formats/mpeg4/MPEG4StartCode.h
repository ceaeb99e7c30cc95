// The start codes of MPEG-4 Part 2 visual (ISO/IEC 14496-2 6.2.1, table 6-3) and what the header records of the
// format share.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/StartCode.h"

namespace SPL_MPEG4
{
constexpr BYTE MPEG4_VIDEO_OBJECT_FIRST = 0x00; // to 0x1F
constexpr BYTE MPEG4_VIDEO_OBJECT_LAST = 0x1F;
constexpr BYTE MPEG4_VOL_FIRST = 0x20; // to 0x2F
constexpr BYTE MPEG4_VOL_LAST = 0x2F;
constexpr BYTE MPEG4_VISUAL_OBJECT_SEQUENCE_START = 0xB0;
constexpr BYTE MPEG4_USER_DATA = 0xB2;
constexpr BYTE MPEG4_GROUP_OF_VOP = 0xB3;
constexpr BYTE MPEG4_VISUAL_OBJECT = 0xB5;
constexpr BYTE MPEG4_VOP = 0xB6;

// 00 00 01 and a code byte from first to last, tested only when the four bytes are there.
inline bool HasStartCode(const BYTE* data, UINT32 size, BYTE first, BYTE last)
{
    return size >= 4 && SPL::IsStartCodePrefix(data) && data[3] >= first && data[3] <= last;
}
inline bool HasStartCode(const BYTE* data, UINT32 size, BYTE code)
{
    return HasStartCode(data, size, code, code);
}

// A reader over the unit after its 4-byte start code; bits past the data read as zero.
inline void InitReader(SPL::BitstreamReader& br, const BYTE* data, UINT32 size)
{
    br.Init(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<INT32>(size));
    br.SkipBits(32);
}

// Whether a read has taken bits beyond the data it was given: those bits were zeros of no meaning.
inline bool RanOut(const SPL::BitstreamReader& br)
{
    return br.GetBitsLeft() < 0;
}
} // namespace SPL_MPEG4
