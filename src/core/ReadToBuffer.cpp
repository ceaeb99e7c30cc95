/*
 * Appends one read of the source to a sequential buffer, limited by the space left in it.
 */
#include "core/ReadToBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace DMX
{
INT32 ReadToBuffer(SPL::BufferSequential& buffer, IInputStreamReader* pReader, UINT32 dwRequested, UINT32* pdwRead)
{
    if (pdwRead != nullptr)
        *pdwRead = 0;
    if (pReader == nullptr)
        return IInputStreamReader::READ_ERROR;
    // SyncRead takes a signed length, hence the INT_MAX bound. With 100 bytes free and 4096
    // requested, n is 100.
    const UINT32 n = std::min({buffer.GetFreeSize(), dwRequested, static_cast<UINT32>(INT_MAX)});
    if (n != 0)
        std::memset(buffer.GetWritePtr(), 0, n);
    UINT32 read = 0;
    // A full buffer makes n 0, which the reader answers with READ_OK and no bytes.
    const INT32 result = pReader->SyncRead(buffer.GetWritePtr(), static_cast<INT32>(n), &read);
    if (result < 0)
        return IInputStreamReader::READ_ERROR;
    read = buffer.Commit(std::min(read, n));
    if (pdwRead != nullptr)
        *pdwRead = read;
    return result;
}
} // namespace DMX
