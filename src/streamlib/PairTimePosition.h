#pragma once

#include "platform/Types.h"

namespace SPL
{
// A (byte position, reference time) pair; set only when both are.
class PairTimePosition
{
public:
    virtual ~PairTimePosition() = default;

    bool IsSet() const { return m_llPosition != TIME_NOT_SET && m_rtTime != TIME_NOT_SET; }
    void Reset()
    {
        m_llPosition = TIME_NOT_SET;
        m_rtTime = TIME_NOT_SET;
    }

    LONGLONG m_llPosition = TIME_NOT_SET;
    REFERENCE_TIME m_rtTime = TIME_NOT_SET;
};
} // namespace SPL
