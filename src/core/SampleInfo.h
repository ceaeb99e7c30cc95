// The record that goes with every piece of data the core delivers, from the dispatcher through the first-sample
// deliverers to the stream's output.
#pragma once

#include "platform/Types.h"

namespace DMX
{
struct SampleInfo
{
    // Byte position of the data in the source.
    LONGLONG m_llPosition = 0;
    // Stream time in 100-ns units; TIME_NOT_SET: untimed.
    REFERENCE_TIME m_rtStreamTime = TIME_NOT_SET;
    // The byte position or the raw PTS, as the settings choose.
    LONGLONG m_llMediaTime = TIME_NOT_SET;
    BYTE m_bDiscontinuity = 0;
    BYTE m_bUnitStart = 0;
    // 1 only for bytes that lie in no input buffer (a header the core stored and sends again): the output must
    // copy them instead of referencing the input buffer.
    BYTE m_bCopy = 0;
};
} // namespace DMX
