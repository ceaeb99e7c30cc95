// Picture state over consecutive slice segment headers: where a picture begins and its picture order count
// (ITU-T H.265 8.3.1).
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCHdrSlice.h"

namespace SPL_HEVC
{
class HEVCStateSlices
{
public:
    // The count restarts at 0; the previous slice stays.
    void Reset() { m_iPOC = 0; }
    // Every slice segment of the stream, dependent ones included, in decoding order.
    void AddSlice(const HEVCHdrSlice& slice);
    INT32 GetPOC() const { return m_iPOC; }
    // Whether the slice added last is the first segment of a picture.
    bool IsNewPicture() const { return m_PrevSlice.first_slice_segment_in_pic_flag != 0; }

    INT32 m_iPOC = 0;
    HEVCHdrSlice m_PrevSlice;
};
} // namespace SPL_HEVC
