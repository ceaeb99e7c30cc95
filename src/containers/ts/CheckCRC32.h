#pragma once

#include "platform/Types.h"

namespace SPL_TS
{
// CRC-32/MPEG-2 (ISO/IEC 13818-1 Annex A: polynomial 0x04C11DB7, initial value 0xFFFFFFFF, most significant bit
// first, no final inversion) over a whole section with its CRC_32 field: true when the remainder is 0. An empty
// section answers false.
bool CheckCRC32(const BYTE* data, INT32 length);
} // namespace SPL_TS
