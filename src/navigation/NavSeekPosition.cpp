/*
 * Turns a seek target given as time, frame or byte position into the other two units. A caller
 * names the unit and value with Set, or copies a request in, and then runs Calculate with the
 * stream's figures. Calculate reads the field of the current type as its source and overwrites the
 * others, so they hold stale or unset values until it has run. IsValid and IsChanged look at that
 * same source field and ignore the derived ones.
 */
#include "navigation/NavSeekPosition.h"

#include <limits>

#include "platform/Disp.h"
#include "streamlib/Logging.h"

namespace DMX::NAV
{
namespace
{
using Wide = __int128;

// Narrows a 128-bit result to 64 bits. The range tests come before the cast, which would otherwise
// drop the high bits and could turn a huge position into a small or negative one.
LONGLONG Clamp(Wide value)
{
    if (value > std::numeric_limits<LONGLONG>::max())
        return std::numeric_limits<LONGLONG>::max();
    if (value < std::numeric_limits<LONGLONG>::min())
        return std::numeric_limits<LONGLONG>::min();
    return static_cast<LONGLONG>(value);
}
} // namespace

void NavSeekPosition::Reset()
{
    m_dwType = TYPE_TIME;
    m_llPosition = TIME_NOT_SET;
    m_llTime = TIME_NOT_SET;
    m_llFrame = TIME_NOT_SET;
    m_llAverageFrameSize = 0;
}

// The fields of the other units keep what they held, so after a change of target they still
// describe the old one until Calculate runs.
void NavSeekPosition::Set(UINT32 dwType, LONGLONG llValue)
{
    m_dwType = dwType;
    if (dwType == TYPE_TIME)
        m_llTime = llValue;
    else if (dwType == TYPE_FRAME)
        m_llFrame = llValue;
    else if (dwType == TYPE_POSITION)
        m_llPosition = llValue;
}

bool NavSeekPosition::IsValid() const
{
    switch (m_dwType)
    {
    case TYPE_TIME:
        return m_llTime != TIME_NOT_SET;
    case TYPE_FRAME:
        return m_llFrame != TIME_NOT_SET;
    case TYPE_POSITION:
        return m_llPosition != TIME_NOT_SET;
    default:
        return true;
    }
}

bool NavSeekPosition::IsChanged(const NavSeekPosition& other) const
{
    if (m_dwType != other.m_dwType)
        return true;
    switch (m_dwType)
    {
    case TYPE_TIME:
        return m_llTime != other.m_llTime;
    case TYPE_FRAME:
        return m_llFrame != other.m_llFrame;
    case TYPE_POSITION:
        return m_llPosition != other.m_llPosition;
    default:
        return false;
    }
}

void NavSeekPosition::Calculate(LONG lTimePerFrame, LONG lBitrate)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"NavSeekPosition Calculate  lTimePerFrame %d, lBitrate %d", lTimePerFrame,
            lBitrate);
    // Both factors are 32-bit, so the double is exact enough and far inside the 64-bit range.
    m_llAverageFrameSize =
        static_cast<LONGLONG>(static_cast<double>(lBitrate) * 0.125 * static_cast<double>(lTimePerFrame) / 10000000.0);
    // The average frame size is already updated here, even if the source field turns out to be
    // unset and the method returns early. Example for the cases below: 8,000,000 bit/s and 400,000
    // units (40 ms) per frame give 1,000,000 bytes/s * 0.04 s = 40,000 bytes per frame.
    switch (m_dwType)
    {
    case TYPE_TIME:
        if (m_llTime == TIME_NOT_SET)
            return;
        // Multiplying before dividing keeps the fraction until the end. With the figures above, 10
        // s (100,000,000 units) gives byte 10,000,000 and frame 250.
        m_llPosition = Clamp(static_cast<Wide>(lBitrate) * m_llTime / 8 / 10000000);
        if (lTimePerFrame != 0)
            m_llFrame = Clamp(static_cast<Wide>(m_llTime) / lTimePerFrame);
        return;
    case TYPE_FRAME:
        if (m_llFrame == TIME_NOT_SET)
            return;
        // Nothing is divided in this case, so a zero bitrate or duration makes the results 0
        // instead of leaving the old values. The frame size was cut to whole bytes, and that
        // rounding loss grows with the frame number.
        m_llPosition = Clamp(static_cast<Wide>(m_llFrame) * m_llAverageFrameSize);
        m_llTime = Clamp(static_cast<Wide>(lTimePerFrame) * m_llFrame);
        return;
    case TYPE_POSITION:
        if (m_llPosition == TIME_NOT_SET)
            return;
        // 80,000,000 is 8 bits per byte times 10,000,000 units per second: byte 10,000,000 at
        // 8,000,000 bit/s gives 100,000,000 units, which is 10 s.
        if (lBitrate != 0)
            m_llTime = Clamp(static_cast<Wide>(m_llPosition) * 80000000 / lBitrate);
        if (m_llAverageFrameSize != 0)
            m_llFrame = Clamp(static_cast<Wide>(m_llPosition) / m_llAverageFrameSize);
        return;
    default:
        return;
    }
}

void NavSeekPosition::Dump() const
{
    SPL_LOG(Logging::CAT_TRACE, 1,
            L"NavSeekPosition m_llPosition = %I64d, m_llTime = %s (%I64d), m_llAverageFrameSize = %I64d", m_llPosition,
            CDisp(m_llTime).Text(), m_llTime, m_llAverageFrameSize);
}
} // namespace DMX::NAV
