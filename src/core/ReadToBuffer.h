// One read of the source appended to a byte buffer.
#pragma once

#include "core/IInputStreamReader.h"
#include "platform/Types.h"
#include "streamlib/BufferSequential.h"

namespace DMX
{
// Reads min(free space, requested) bytes at the buffer's write pointer (zeroed first) and commits what was read;
// *pdwRead (when given) tells how much. Answers the reader's result: IInputStreamReader::READ_OK, READ_END (fewer
// bytes remain than asked: nothing read), or READ_ERROR.
INT32 ReadToBuffer(SPL::BufferSequential& buffer, IInputStreamReader* pReader, UINT32 dwRequested, UINT32* pdwRead);
} // namespace DMX
