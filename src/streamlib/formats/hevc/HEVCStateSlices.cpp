#include "streamlib/formats/hevc/HEVCStateSlices.h"

namespace SPL_HEVC
{
void HEVCStateSlices::AddSlice(const HEVCHdrSlice& slice)
{
    m_PrevSlice = slice;
    // 8.3.1: the most significant part follows the lsb across its wraps. The previous count of this state
    // stands for prevTid0Pic, and IRAP pictures do not reset it: an IDR, whose lsb is 0, stays at the current
    // most significant part or moves on by one MaxPicOrderCntLsb. The SPS keeps the width within 4 to 16; a
    // record that stands alone is held to that range as well.
    UINT32 log2 = slice.log2_max_pic_order_cnt_lsb;
    log2 = log2 < kHEVCMinLog2MaxPocLsb   ? kHEVCMinLog2MaxPocLsb
           : log2 > kHEVCMaxLog2MaxPocLsb ? kHEVCMaxLog2MaxPocLsb
                                          : log2;
    const INT64 maxLsb = INT64{1} << log2;
    const INT64 lsb = static_cast<INT64>(slice.slice_pic_order_cnt_lsb & (maxLsb - 1));
    const INT64 prevLsb = m_iPOC & (maxLsb - 1);
    const INT64 prevMsb = m_iPOC - prevLsb;
    INT64 msb = prevMsb;
    if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
        msb = prevMsb + maxLsb;
    else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
        msb = prevMsb - maxLsb;
    // A crafted stream can drive the count past the 32-bit range; it wraps there.
    m_iPOC = static_cast<INT32>(static_cast<UINT32>(static_cast<UINT64>(msb + lsb)));
}
} // namespace SPL_HEVC
