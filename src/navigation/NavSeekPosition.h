// A seek request completed into all three units (time, frame, byte position) from the source's bitrate and the
// main stream's frame duration, so that a seeker can work in bytes or in time whatever unit the caller used.
#pragma once

#include "navigation/NavSeekData.h"
#include "platform/Types.h"

namespace DMX::NAV
{
class NavSeekPosition : public NavSeekData
{
public:
    // Type time, nothing set, average frame size 0.
    NavSeekPosition() = default;
    // The average frame size is left to Calculate, which every user runs before reading it.
    explicit NavSeekPosition(const NavSeekData& data) : NavSeekData(data) {}
    virtual ~NavSeekPosition() = default;

    void Reset();
    // Stores the type, and the value in the field of that type; another type stores the type only.
    void Set(UINT32 dwType, LONGLONG llValue);
    // False when the field of the current type is not set; true for a type of no field.
    bool IsValid() const;
    // Another type, or the field of the (common) type differs; false for equal types of no field.
    bool IsChanged(const NavSeekPosition& other) const;
    // Completes the other two units from the one of the current type. A zero bitrate or frame duration never
    // divides: the field that would need it keeps its value. The products are taken in 128 bits and a result
    // beyond the 64-bit range is held at its edge.
    void Calculate(LONG lTimePerFrame, LONG lBitrate);
    void Dump() const;

    // Bytes per frame from bitrate and frame duration; 0 while either is 0.
    LONGLONG m_llAverageFrameSize = 0;
};
} // namespace DMX::NAV
