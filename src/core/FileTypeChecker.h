// Recognises an MXF source by the key of its header partition pack (SMPTE 377M), which the demultiplexer refuses
// before any detection runs.
#pragma once

#include "core/IInputStreamReader.h"
#include "platform/HResult.h"

namespace DMX
{
class FileTypeChecker
{
public:
    // S_OK when the source starts with the partition-pack key (whatever its two status bytes), S_FALSE when it
    // does not, E_FAIL when fewer than its 14 bytes could be read, the reader's error otherwise. The reader's
    // position is kept.
    static HRESULT Check(IInputStreamReader* pReader);
};
} // namespace DMX
