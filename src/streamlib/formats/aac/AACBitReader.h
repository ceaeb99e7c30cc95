// The bit reader takes a signed size; the AAC records are handed unsigned sizes.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_AAC
{
inline void InitReader(SPL::BitstreamReader& br, const BYTE* data, UINT32 size)
{
    br.Init(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<INT32>(size));
}
} // namespace SPL_AAC
