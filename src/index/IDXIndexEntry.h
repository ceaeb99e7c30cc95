// One record of a stream's index as seeking and the duration update read it.
#pragma once

#include "platform/Types.h"

namespace DMX::IDX
{
class IDXIndexEntry
{
public:
    virtual ~IDXIndexEntry() = default;
    virtual UINT32 GetNum() const = 0;
    // 100-ns units; TIME_NOT_SET: not set.
    virtual LONGLONG GetTime() const = 0;
    // The unit's byte position; the packet's when the unit's is not set.
    virtual LONGLONG GetPos() const = 0;
    // The byte position of the packet that holds the unit.
    virtual LONGLONG GetPack() const = 0;
    virtual UINT32 GetKey1() const = 0;
    virtual UINT32 GetKey2() const = 0;
    // One trace line.
    virtual void Dump() const = 0;
};
} // namespace DMX::IDX
