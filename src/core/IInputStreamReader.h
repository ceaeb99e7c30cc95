// How the core, navigation and index building read the source outside the pull loop: one read position,
// all-or-nothing reads, and the total and available lengths of a source that may still be growing.
#pragma once

#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class IInputStreamReader
{
public:
    // SyncRead answers
    static constexpr INT32 READ_OK = 0;
    static constexpr INT32 READ_END = 1;
    static constexpr INT32 READ_ERROR = -1;

    // Reads length bytes at the position: READ_OK with all of them read and the position advanced; READ_END when
    // the source reached its end first, with nothing counted and the position unchanged; READ_ERROR on failure.
    // The count, when given, is the bytes read. A length of 0 answers READ_OK at once.
    virtual INT32 SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead) = 0;
    // The total length in bytes; 0 when the source cannot tell.
    virtual LONGLONG GetLength() = 0;
    // The length readable now; below the total while the source is still growing; 0 when the source cannot tell.
    virtual LONGLONG GetAvailable() = 0;
    // A negative position is ignored and TIME_NOT_SET leaves the position; always S_OK.
    virtual HRESULT SetPosition(LONGLONG llPosition) = 0;
    virtual LONGLONG GetPosition() = 0;
    virtual ~IInputStreamReader() = default;
};
} // namespace DMX
