// Picture state over consecutive slice headers: where a new frame begins (ITU-T H.264 7.4.1.2.4) and its
// picture order count (8.2.1).
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/h264/H264HdrSlice.h"

namespace SPL_H264
{
class H264StateSlices
{
public:
    H264StateSlices() { Reset(); }
    virtual ~H264StateSlices() = default;

    void Reset();
    // Every slice of the stream, in decoding order.
    void AddSlice(const H264HdrSlice& slice);
    // Whether the slice added last began a new frame (a frame, or the first field of a pair).
    bool IsNewFrame() const { return m_bNewFrame != 0; }
    // The picture order count of the last new picture, kept increasing across resets of the count.
    INT32 GetPOC() const { return m_iOutputPOC; }
    // Every access unit delimiter of the stream.
    void OnAccessUnitDelimiter() { m_bAccessUnitDelimiter = 1; }

private:
    // Whether slice begins a picture other than that of previous; takes the delimiter flag.
    bool IsFirstSliceOfNewPicture(const H264HdrSlice& previous, const H264HdrSlice& slice);

    UINT32 m_dwFrameNum = 0xFFFFFFFFu;
    H264HdrSlice m_PrevSlice;
    INT32 m_iOutputPOC = 0;
    BYTE m_bNewFrame = 1;
    BYTE m_bTopFieldSeen = 0;
    BYTE m_bBottomFieldSeen = 0;
    BYTE m_bAccessUnitDelimiter = 0;

    // The counts are kept in 64 bits: a crafted stream can drive them past the 32-bit range (MaxFrameNum and
    // MaxPicOrderCntLsb reach 2^32), and they wrap there rather than overflow.
    INT64 PicOrderCntMsb = 0;
    UINT32 prevPicOrderCntLsb = 0;
    INT64 prevPicOrderCntMsb = 0;
    UINT32 prevFrameNum = 0;
    INT64 BottomFieldOrderCnt = 0;
    INT64 TopFieldOrderCnt = 0;
    INT64 m_llPicturePOC = 0;
    INT64 m_llContinuityOffset = 0;
    INT64 m_llPrevPicturePOC = 0;
    INT64 absFrameNum = 0;
    INT64 FrameNumOffset = 0;
    INT64 ExpectedDeltaPerPicOrderCntCycle = 0;
    INT64 picOrderCntCycleCnt = 0;
    INT64 frameNumInPicOrderCntCycle = 0;
    INT64 expectedPicOrderCnt = 0;
    INT64 prevFrameNumOffset = 0;
};
} // namespace SPL_H264
