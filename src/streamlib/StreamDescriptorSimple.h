#pragma once

#include "streamlib/BaseStreamDescriptor.h"

namespace SPL
{
// A stream that needs no parsing: detected from construction, with a type code.
class StreamDescriptorSimple : public BaseStreamDescriptor
{
public:
    explicit StreamDescriptorSimple(UINT32 type) : m_dwType(type) { m_bDetected = 1; }

    BaseStreamDescriptor* Clone() const override { return new StreamDescriptorSimple(*this); }

    UINT32 GetType() const { return m_dwType; }

    UINT32 m_dwType;
};
} // namespace SPL
