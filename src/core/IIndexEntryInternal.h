// One entry of a client's media index as navigation reads it.
#pragma once

#include "platform/Types.h"

namespace DMX
{
class IIndexEntryInternal
{
public:
    // In 100-ns units.
    virtual LONGLONG GetTime() = 0;
    // Byte offset in the source.
    virtual ULONGLONG GetOffset() = 0;
    virtual ULONGLONG GetNumber() = 0;
    // The first up to four characters of the picture type ("I", "P", "B", "IDR"...), zero-padded: terminated
    // only when the type had fewer than four.
    virtual const WCHAR* GetType() = 0;
    virtual ~IIndexEntryInternal() = default;
};
} // namespace DMX
