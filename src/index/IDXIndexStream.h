// One stream's index as the rest of the system sees it: its records and the stream they belong to.
#pragma once

#include "platform/Types.h"

namespace DMX::IDX
{
class IDXIndexEntry;

class IDXIndexStream
{
public:
    virtual ~IDXIndexStream() = default;
    // Nothing asks it; 0.
    virtual UINT32 GetReserved() const = 0;
    virtual INT32 GetEntryCount() const = 0;
    // Null for an index that is negative or not below the count. The record lies inside the stream's storage and
    // stays valid until the records change.
    virtual IDXIndexEntry* GetEntry(INT32 lIndex) = 0;
    // Of the stream key.
    virtual UINT32 GetProgram() const = 0;
    virtual BYTE GetStreamId() const = 0;
    virtual BYTE GetSubStreamId() const = 0;
    virtual UINT32 GetPID() const = 0;
    // True for every index stream but the audio one.
    virtual bool IsVideo() const = 0;
    virtual void DumpEntries() const = 0;
};
} // namespace DMX::IDX
