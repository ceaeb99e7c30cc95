// The start codes of MPEG-1/2 video and the tests every header record of the format shares.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/StartCode.h"

namespace SPL_VES
{
// ISO/IEC 13818-2 6.2.1, table 6-1.
constexpr BYTE VES_PICTURE_START_CODE = 0x00;
constexpr BYTE VES_USER_DATA_START_CODE = 0xB2;
constexpr BYTE VES_SEQUENCE_HEADER_CODE = 0xB3;
constexpr BYTE VES_EXTENSION_START_CODE = 0xB5;
constexpr BYTE VES_GROUP_START_CODE = 0xB8;

// ISO/IEC 13818-2 6.3.1, table 6-2: extension_start_code_identifier.
constexpr BYTE VES_EXT_SEQUENCE = 1;
constexpr BYTE VES_EXT_SEQUENCE_DISPLAY = 2;
constexpr BYTE VES_EXT_PICTURE_CODING = 8;

// 00 00 01 and the code byte, tested only when the four bytes are there.
inline bool HasStartCode(const BYTE* data, UINT32 size, BYTE code)
{
    return size >= 4 && SPL::IsStartCodePrefix(data) && data[3] == code;
}

// An extension start code whose identifier (the high nibble of the byte after it) is id.
inline bool HasExtension(const BYTE* data, UINT32 size, BYTE id)
{
    return size >= 5 && HasStartCode(data, size, VES_EXTENSION_START_CODE) && (data[4] >> 4) == id;
}

// A reader over the unit from its start code on; bits past the data read as zero.
inline void InitReader(SPL::BitstreamReader& br, const BYTE* data, UINT32 size, UINT32 headerBits)
{
    br.Init(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<INT32>(size));
    br.SkipBits(headerBits);
}
} // namespace SPL_VES
