// Header records: each reads one syntax header of its format from the unit start.
#pragma once

#include "platform/Types.h"

namespace SPL
{
class BaseHeader
{
public:
    virtual ~BaseHeader() = default;
    virtual void Reset() = 0;
    virtual bool IsValid() const = 0;
};

// Base of every header record. A Read (data, size[, context]) clears the record, tests the start code or sync
// word, decodes the fields in syntax order, checks what the format forbids, and only then sets the valid flag.
class BaseHeaderSimple : public BaseHeader
{
public:
    void Reset() override { m_bValid = 0; }
    bool IsValid() const override { return m_bValid != 0; }

protected:
    BYTE m_bValid = 0;
};
} // namespace SPL
