/*
 * Derives the picture order count of H.264 slices (clause 8.2.1) and detects where pictures and
 * frames begin. AddSlice expects slices in decoding order: it computes the counts from the slice
 * and the state left by earlier ones, then compares the slice with m_PrevSlice. At the first slice
 * of a new picture it updates the output count and decides whether a frame starts or a second
 * field joins the first. Reset puts the state back to before the first slice.
 */
#include "streamlib/formats/h264/H264StateSlices.h"

#include <algorithm>

namespace SPL_H264
{
namespace
{
// Two's-complement arithmetic on the 64-bit counts: crafted values wrap instead of overflowing.
INT64 Add(INT64 a, INT64 b) { return static_cast<INT64>(static_cast<UINT64>(a) + static_cast<UINT64>(b)); }
INT64 Sub(INT64 a, INT64 b) { return static_cast<INT64>(static_cast<UINT64>(a) - static_cast<UINT64>(b)); }
INT64 Mul(INT64 a, INT64 b) { return static_cast<INT64>(static_cast<UINT64>(a) * static_cast<UINT64>(b)); }

// A field value of 0 gives 16 and 4 gives 256. The cap bounds the shift whatever the field holds.
UINT64 Pow2Minus4(UINT32 log2Minus4) { return 1ull << (std::min(log2Minus4, kH264MaxLog2Minus4) + 4); }
} // namespace

void H264StateSlices::Reset()
{
    // frame_num has at most 16 bits, so no slice matches this value and the first field after a
    // reset begins a frame.
    m_dwFrameNum = 0xFFFFFFFFu;
    m_iOutputPOC = 0;
    m_bAccessUnitDelimiter = 0;
    PicOrderCntMsb = 0;
    prevPicOrderCntLsb = 0;
    prevPicOrderCntMsb = 0;
    prevFrameNum = 0;
    BottomFieldOrderCnt = 0;
    TopFieldOrderCnt = 0;
    m_llPicturePOC = 0;
    m_llContinuityOffset = 0;
    m_llPrevPicturePOC = 0;
    absFrameNum = 0;
    FrameNumOffset = 0;
    ExpectedDeltaPerPicOrderCntCycle = 0;
    picOrderCntCycleCnt = 0;
    frameNumInPicOrderCntCycle = 0;
    expectedPicOrderCnt = 0;
    prevFrameNumOffset = 0;
    m_bNewFrame = 1;
    m_bTopFieldSeen = 0;
    m_bBottomFieldSeen = 0;
    m_PrevSlice.Reset();
}

// Runs for every slice, not just the first of a picture. Further slices of the same picture give
// the same counts again, since their lsb or frame_num equals the one just stored.
void H264StateSlices::AddSlice(const H264HdrSlice& slice)
{
    const INT64 maxLsb = static_cast<INT64>(Pow2Minus4(slice.log2_max_pic_order_cnt_lsb_minus4));
    const INT64 maxFrameNum = static_cast<INT64>(Pow2Minus4(slice.log2_max_frame_num_minus4));
    const bool idr = slice.IsIDR();
    const bool reference = slice.nal_ref_idc != 0;
    const bool field = slice.field_pic_flag != 0;
    const bool bottom = field && slice.bottom_field_flag != 0;

    switch (slice.pic_order_cnt_type)
    {
    case 0: // 8.2.1.1
    {
        if (idr)
        {
            prevPicOrderCntLsb = 0;
            prevPicOrderCntMsb = 0;
        }
        const UINT32 lsb = slice.pic_order_cnt_lsb;
        const UINT64 half = static_cast<UINT64>(maxLsb) / 2;
        // The lsb wraps at maxLsb, and a jump of about half the range tells in which direction.
        // With maxLsb 16, going from lsb 14 to 2 is a drop of 12, so the msb rises by 16 and the
        // count goes from 14 to 18; going back from 2 to 14 lowers it again. A difference of
        // exactly 8 counts as a wrap only when the lsb falls. Comparing before subtracting keeps
        // the unsigned differences from wrapping.
        if (lsb < prevPicOrderCntLsb && prevPicOrderCntLsb - lsb >= half)
            PicOrderCntMsb = Add(prevPicOrderCntMsb, maxLsb);
        else if (lsb > prevPicOrderCntLsb && lsb - prevPicOrderCntLsb > half)
            PicOrderCntMsb = Sub(prevPicOrderCntMsb, maxLsb);
        else
            PicOrderCntMsb = prevPicOrderCntMsb;
        if (!bottom)
            TopFieldOrderCnt = Add(PicOrderCntMsb, lsb);
        if (!field)
            BottomFieldOrderCnt = Add(TopFieldOrderCnt, slice.delta_pic_order_cnt_bottom);
        else if (bottom)
            BottomFieldOrderCnt = Add(PicOrderCntMsb, lsb);
        m_llPicturePOC = !field ? std::min(TopFieldOrderCnt, BottomFieldOrderCnt)
                                : (bottom ? BottomFieldOrderCnt : TopFieldOrderCnt);
        prevFrameNum = slice.frame_num;
        // Only reference pictures become the base for the next msb, so a non-reference picture has
        // no effect on later counts.
        if (reference)
        {
            prevPicOrderCntLsb = lsb;
            prevPicOrderCntMsb = PicOrderCntMsb;
        }
        break;
    }
    case 1: // 8.2.1.2
    {
        // Without gaps allowed, a falling frame_num means it wrapped: with maxFrameNum 16, going
        // from 15 to 0 raises the offset from 0 to 16.
        if (idr)
            FrameNumOffset = 0;
        else if (slice.frame_num < prevFrameNum && !slice.gaps_in_frame_num_value_allowed_flag)
            FrameNumOffset = Add(prevFrameNumOffset, maxFrameNum);
        else
            FrameNumOffset = prevFrameNumOffset;
        // Every entry of the cycle is stored, so the sums never reach past the table.
        const UINT32 cycle = std::min(slice.num_ref_frames_in_pic_order_cnt_cycle, kH264MaxPocCycle);
        // An empty cycle forces 0 here, which also keeps the divisions by cycle below from being
        // reached.
        absFrameNum = cycle != 0 ? Add(FrameNumOffset, slice.frame_num) : 0;
        if (!reference && absFrameNum > 0)
            absFrameNum = absFrameNum - 1;
        ExpectedDeltaPerPicOrderCntCycle = 0;
        for (UINT32 i = 0; i < cycle; ++i)
            ExpectedDeltaPerPicOrderCntCycle += slice.offset_for_ref_frame[i];
        expectedPicOrderCnt = 0;
        if (absFrameNum > 0)
        {
            // absFrameNum counts from 1, hence the - 1. With offsets 2 and 4 and absFrameNum 5,
            // two full cycles give 2 * 6 = 12 and the first entry of the third adds 2, making 14.
            picOrderCntCycleCnt = (absFrameNum - 1) / cycle;
            frameNumInPicOrderCntCycle = (absFrameNum - 1) % cycle;
            expectedPicOrderCnt = Mul(picOrderCntCycleCnt, ExpectedDeltaPerPicOrderCntCycle);
            for (INT64 i = 0; i <= frameNumInPicOrderCntCycle; ++i)
                expectedPicOrderCnt = Add(expectedPicOrderCnt, slice.offset_for_ref_frame[i]);
        }
        if (!reference)
            expectedPicOrderCnt = Add(expectedPicOrderCnt, slice.offset_for_non_ref_pic);
        if (!field)
        {
            TopFieldOrderCnt = Add(expectedPicOrderCnt, slice.delta_pic_order_cnt[0]);
            BottomFieldOrderCnt =
                Add(Add(TopFieldOrderCnt, slice.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[1]);
            m_llPicturePOC = std::min(TopFieldOrderCnt, BottomFieldOrderCnt);
        }
        else if (!bottom)
        {
            TopFieldOrderCnt = Add(expectedPicOrderCnt, slice.delta_pic_order_cnt[0]);
            m_llPicturePOC = TopFieldOrderCnt;
        }
        else
        {
            // A field slice carries a single delta, so the bottom field takes entry 0; entry 1 is
            // for the bottom field of a frame.
            BottomFieldOrderCnt =
                Add(Add(expectedPicOrderCnt, slice.offset_for_top_to_bottom_field), slice.delta_pic_order_cnt[0]);
            m_llPicturePOC = BottomFieldOrderCnt;
        }
        prevFrameNum = slice.frame_num;
        prevFrameNumOffset = FrameNumOffset;
        break;
    }
    case 2: // 8.2.1.3
    {
        if (idr)
        {
            FrameNumOffset = 0;
            TopFieldOrderCnt = 0;
            BottomFieldOrderCnt = 0;
            m_llPicturePOC = 0;
        }
        else
        {
            if (slice.frame_num < prevFrameNum)
            {
                if (!slice.gaps_in_frame_num_value_allowed_flag || static_cast<INT64>(prevFrameNum) + 1 == maxFrameNum)
                    FrameNumOffset = Add(prevFrameNumOffset, maxFrameNum);
            }
            else
                FrameNumOffset = prevFrameNumOffset;
            absFrameNum = Add(FrameNumOffset, slice.frame_num);
            // With type 2, output order is decoding order. At offset 0, a reference picture with
            // frame_num 2 gets 4, a non-reference one with frame_num 3 gets 5 and a reference one
            // with frame_num 3 gets 6.
            const INT64 tempPicOrderCnt = Sub(Mul(2, absFrameNum), reference ? 0 : 1);
            if (!field)
            {
                TopFieldOrderCnt = tempPicOrderCnt;
                BottomFieldOrderCnt = tempPicOrderCnt;
            }
            else if (!bottom)
                TopFieldOrderCnt = tempPicOrderCnt;
            else
                BottomFieldOrderCnt = tempPicOrderCnt;
            m_llPicturePOC = tempPicOrderCnt;
        }
        prevFrameNum = slice.frame_num;
        prevFrameNumOffset = FrameNumOffset;
        break;
    }
    // For an unknown type each slice simply counts as a new frame. The early return leaves
    // m_PrevSlice and the access unit delimiter flag as they were.
    default:
        m_llPicturePOC = Add(m_llPicturePOC, 1);
        m_iOutputPOC = static_cast<INT32>(static_cast<UINT32>(m_iOutputPOC) + 1u);
        m_bNewFrame = 1;
        return;
    }

    m_bNewFrame = 0;
    // To be called once per slice, because the call uses up the delimiter flag, and before
    // m_PrevSlice is overwritten below.
    if (IsFirstSliceOfNewPicture(m_PrevSlice, slice))
    {
        // The output count stays increasing where the picture count starts again: a new IDR picture, or a jump
        // back of half the lsb range or more.
        if (m_PrevSlice.IsValid() && slice.IsValid() && m_PrevSlice.IsIDR() && idr &&
            m_PrevSlice.idr_pic_id != slice.idr_pic_id)
            m_llContinuityOffset = Add(m_llContinuityOffset, 1);
        else if (Sub(m_llPrevPicturePOC, m_llPicturePOC) >= maxLsb / 2)
            m_llContinuityOffset = Add(m_llContinuityOffset, maxLsb);
        else if (Sub(m_llPicturePOC, m_llPrevPicturePOC) > maxLsb / 2 + 2)
            m_llContinuityOffset = Sub(m_llContinuityOffset, maxLsb);
        // Moves only at a new picture, so the jump tests compare whole pictures. With maxLsb 16
        // and offset 0, a fall from 12 to 0 that is not caught by the IDR test raises the offset
        // to 16, and the output count goes from 12 to 16. A rise of more than 10 takes 16 off.
        m_llPrevPicturePOC = m_llPicturePOC;
        m_iOutputPOC = static_cast<INT32>(static_cast<UINT64>(Add(m_llContinuityOffset, m_llPicturePOC)));

        if (!field)
            m_bNewFrame = 1;
        else
        {
            // Only a change from non-IDR to IDR splits a pair, since the second field of an IDR
            // picture may be non-IDR. A switch from frames to fields also clears flags left from
            // earlier fields.
            if ((idr && m_PrevSlice.IsValid() && !m_PrevSlice.IsIDR()) ||
                m_PrevSlice.field_pic_flag != slice.field_pic_flag || m_dwFrameNum != slice.frame_num)
            {
                m_bNewFrame = 1;
                m_bTopFieldSeen = 0;
                m_bBottomFieldSeen = 0;
            }
            // The second field of a pair joins the first; a field after a complete pair begins a frame.
            if (m_bTopFieldSeen && m_bBottomFieldSeen)
            {
                m_bNewFrame = 1;
                m_bTopFieldSeen = 0;
                m_bBottomFieldSeen = 0;
            }
            // A top field and then a bottom field with the same frame_num form one frame, and
            // m_bNewFrame stays 0 for the bottom one. A third field with that frame_num finds both
            // flags set and starts the next frame.
            if (bottom)
                m_bBottomFieldSeen = 1;
            else
                m_bTopFieldSeen = 1;
        }
        m_dwFrameNum = slice.frame_num;
    }
    m_PrevSlice = slice;
}

bool H264StateSlices::IsFirstSliceOfNewPicture(const H264HdrSlice& previous, const H264HdrSlice& slice)
{
    const bool delimiter = m_bAccessUnitDelimiter != 0;
    // Cleared before the first return, so a delimiter counts for one slice only, whichever test
    // decides.
    m_bAccessUnitDelimiter = 0;
    if (!previous.IsValid() || !slice.IsValid())
        return true;
    // Consecutive IDR pictures can agree in frame_num and all else, so idr_pic_id has to tell them
    // apart.
    if (previous.IsIDR() && slice.IsIDR() && previous.idr_pic_id != slice.idr_pic_id)
        return true;
    // Slices of one picture start at different macroblocks, so a repeated first_mb_in_slice means
    // that a new picture has begun.
    if (previous.pic_parameter_set_id != slice.pic_parameter_set_id || previous.frame_num != slice.frame_num ||
        previous.field_pic_flag != slice.field_pic_flag || previous.first_mb_in_slice == slice.first_mb_in_slice)
        return true;
    // After a field slice the delimiter is ignored, and the parity test below separates the two
    // fields.
    if (!previous.field_pic_flag && delimiter)
        return true;
    if (previous.field_pic_flag && previous.bottom_field_flag != slice.bottom_field_flag)
        return true;
    if (previous.pic_order_cnt_type == 0)
    {
        if (previous.delta_pic_order_cnt_bottom != slice.delta_pic_order_cnt_bottom)
            return true;
        if (!previous.field_pic_flag && previous.pic_order_cnt_lsb != slice.pic_order_cnt_lsb)
            return true;
    }
    else if (previous.pic_order_cnt_type == 1)
    {
        if (previous.delta_pic_order_cnt[0] != slice.delta_pic_order_cnt[0] ||
            previous.delta_pic_order_cnt[1] != slice.delta_pic_order_cnt[1])
            return true;
    }
    // Types 0 and 1 have count fields in the slice to compare; type 2 has none and relies on the
    // tests before.
    return false;
}
} // namespace SPL_H264
