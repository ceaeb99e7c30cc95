// A client application's media index of one stream, as the filter wraps it for navigation.
#pragma once

#include "core/IIndexEntryInternal.h"
#include "platform/Types.h"

namespace DMX
{
class IMediaIndexInternal
{
public:
    // Each value is 0xFFFFFFFF without a client index or when the client gives none.
    virtual UINT32 GetProgramNumber() = 0;
    virtual UINT32 GetPID() = 0;
    virtual UINT32 GetStreamId() = 0;
    virtual UINT32 GetStreamAttribute() = 0;
    virtual UINT32 GetEntryCount() = 0;
    // Null when there is no such entry. Every call may reuse one entry object: copy what is needed before the
    // next call.
    virtual IIndexEntryInternal* GetEntry(UINT32 dwIndex) = 0;
    virtual ~IMediaIndexInternal() = default;
};
} // namespace DMX
