/*
 * Reads H.264 slice headers up to the reference count override, from a unit with a start code or
 * from a bare NAL unit. Both ways in reduce the unit to the bytes after its NAL header and then
 * share the same bit-level parse. A caller that does not yet know the parameter sets reads the
 * first fields, finds the PPS by pic_parameter_set_id, and then reads the unit again in full. The
 * full read copies the SPS values before any bits are taken, since later field widths depend on
 * them.
 */
#include "streamlib/formats/h264/H264HdrSlice.h"

#include <cstring>

namespace SPL_H264
{
namespace
{
bool IsSliceType(BYTE nalUnitType) { return nalUnitType == 1 || nalUnitType == 5; }

// 7.4.3: slice_type runs from 0 to 9; the record takes 10 as well.
constexpr UINT32 kMaxSliceType = 10;
} // namespace

bool H264HdrSlice::IsSliceUnit(const BYTE* data, UINT32 size)
{
    const BYTE sc = H264StartCodeLength(data, size);
    // The low five bits of the byte after the start code are nal_unit_type: 0x65 gives 5 and
    // passes, 0x67 gives 7 and does not.
    return sc != 0 && IsSliceType(static_cast<BYTE>(data[sc] & 0x1F));
}

bool H264HdrSlice::OpenUnit(const BYTE* data, UINT32 size, const BYTE*& rbsp, UINT32& rbspSize)
{
    Reset();
    if (!ReadNalHeader(data, size, 0) || !IsSliceType(nal_unit_type) || IsForbiddenBitSet(data[m_cbStartCode]))
        return false;
    rbsp = data + m_cbStartCode + 1;
    // The start code and the one-byte NAL header are left out: 20 bytes with a 4-byte start code
    // leave 15.
    rbspSize = size - m_cbStartCode - 1;
    return true;
}

bool H264HdrSlice::OpenNalUnit(const BYTE* nal, UINT32 size, const BYTE*& rbsp, UINT32& rbspSize)
{
    Reset();
    // nal_ref_idc as well: the picture order count of a non-reference picture depends on it.
    if (!ReadNalUnitHeader(nal, size) || !IsSliceType(nal_unit_type))
        return false;
    rbsp = nal + 1;
    rbspSize = size - 1;
    return true;
}

bool H264HdrSlice::Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps)
{
    const BYTE* rbsp = nullptr;
    UINT32 rbspSize = 0;
    return OpenUnit(data, size, rbsp, rbspSize) && ReadBody(rbsp, rbspSize, sps, pps);
}

bool H264HdrSlice::ReadNalUnit(const BYTE* nal, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps)
{
    const BYTE* rbsp = nullptr;
    UINT32 rbspSize = 0;
    return OpenNalUnit(nal, size, rbsp, rbspSize) && ReadBody(rbsp, rbspSize, sps, pps);
}

bool H264HdrSlice::ReadFirstFields(const BYTE* data, UINT32 size)
{
    const BYTE* rbsp = nullptr;
    UINT32 rbspSize = 0;
    return OpenUnit(data, size, rbsp, rbspSize) && ReadFirstFieldsBody(rbsp, rbspSize);
}

bool H264HdrSlice::ReadFirstFieldsNalUnit(const BYTE* nal, UINT32 size)
{
    const BYTE* rbsp = nullptr;
    UINT32 rbspSize = 0;
    return OpenNalUnit(nal, size, rbsp, rbspSize) && ReadFirstFieldsBody(rbsp, rbspSize);
}

bool H264HdrSlice::ReadFirstFieldsBody(const BYTE* rbsp, UINT32 size)
{
    SPL::BitstreamReader br(1);
    br.Init(rbsp, H264ReaderSize(size));
    return ReadFirst(br, true);
}

bool H264HdrSlice::ReadFirst(SPL::BitstreamReader& br, bool boundSliceType)
{
    first_mb_in_slice = br.ReadUE();
    // Checked at full width before it is narrowed: a code of 256 must not pass as a P slice.
    const UINT32 type = br.ReadUE();
    if (boundSliceType && type > kMaxSliceType)
        return false;
    // A type above 10 gets here only when unbounded: 300 becomes 0xFF, which the I, P and B tests
    // all refuse, where plain narrowing would give 44.
    slice_type = static_cast<BYTE>(type > 0xFF ? 0xFF : type);
    pic_parameter_set_id = br.ReadUE();
    return pic_parameter_set_id <= kH264MaxPpsId;
}

void H264HdrSlice::CopySps(const H264HdrSeqParSet& sps)
{
    log2_max_pic_order_cnt_lsb_minus4 = sps.log2_max_pic_order_cnt_lsb_minus4;
    log2_max_frame_num_minus4 = sps.log2_max_frame_num_minus4;
    pic_order_cnt_type = sps.pic_order_cnt_type;
    num_ref_frames_in_pic_order_cnt_cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
    // All 255 entries are copied whatever the cycle length, so no offset of an earlier SPS stays
    // behind.
    std::memcpy(offset_for_ref_frame, sps.offset_for_ref_frame, sizeof(offset_for_ref_frame));
    offset_for_non_ref_pic = sps.offset_for_non_ref_pic;
    offset_for_top_to_bottom_field = sps.offset_for_top_to_bottom_field;
    gaps_in_frame_num_value_allowed_flag = sps.gaps_in_frame_num_value_allowed_flag;
    // The SPS guards the duration to below 2^31.
    m_iTimePerFrame = static_cast<INT32>(sps.GetTimePerFrame());
}

void H264HdrSlice::ReadFrameNum(SPL::BitstreamReader& br, const H264HdrSeqParSet& sps)
{
    // The width is 4 to 32 bits, as the stored minus4 value is limited to 28; 0 gives 4 bits, so
    // frame_num then runs from 0 to 15.
    frame_num = br.ReadBits(sps.log2_max_frame_num_minus4 + 4);
    field_pic_flag = 0;
    bottom_field_flag = 0;
    if (!sps.frame_mbs_only_flag)
    {
        field_pic_flag = static_cast<BYTE>(br.ReadBit());
        if (field_pic_flag)
            bottom_field_flag = static_cast<BYTE>(br.ReadBit());
    }
}

// Needs CopySps and ReadFrameNum first: the type and the lsb width come from the copied fields,
// and field_pic_flag decides whether a bottom delta is coded, which only a frame can have. Type 2
// codes nothing here, so no bits are taken.
void H264HdrSlice::ReadPocFields(SPL::BitstreamReader& br, BYTE bottomFieldPicOrder, BYTE deltaAlwaysZero)
{
    if (pic_order_cnt_type == 0)
    {
        pic_order_cnt_lsb = br.ReadBits(log2_max_pic_order_cnt_lsb_minus4 + 4);
        delta_pic_order_cnt_bottom = bottomFieldPicOrder && !field_pic_flag ? br.ReadSE() : 0;
    }
    else if (pic_order_cnt_type == 1 && !deltaAlwaysZero)
    {
        delta_pic_order_cnt[0] = br.ReadSE();
        delta_pic_order_cnt[1] = bottomFieldPicOrder && !field_pic_flag ? br.ReadSE() : 0;
    }
    else if (pic_order_cnt_type == 1)
    {
        // 7.4.3: deltas that are not coded are 0, not those of an earlier slice.
        delta_pic_order_cnt[0] = 0;
        delta_pic_order_cnt[1] = 0;
    }
}

bool H264HdrSlice::ReadBody(const BYTE* rbsp, UINT32 size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps)
{
    // Field widths and the presence of optional fields come from both sets, so neither may be
    // invalid. The slice's pic_parameter_set_id is not compared with pps: the caller must pass the
    // matching pair.
    if (!sps.IsValid() || !pps.IsValid())
        return false;
    CopySps(sps);
    SPL::BitstreamReader br(1);
    br.Init(rbsp, H264ReaderSize(size));
    if (!ReadFirst(br, true))
        return false;
    colour_plane_id = 0;
    if (sps.separate_colour_plane_flag)
        colour_plane_id = static_cast<BYTE>(br.ReadBits(2));
    ReadFrameNum(br, sps);
    idr_pic_id = 0;
    if (nal_unit_type == 5)
        idr_pic_id = br.ReadUE();
    ReadPocFields(br, pps.bottom_field_pic_order_in_frame_present_flag, sps.delta_pic_order_always_zero_flag);
    if (pps.redundant_pic_cnt_present_flag)
        redundant_pic_cnt = br.ReadUE();
    if (IsBSlice())
        direct_spatial_mv_pred_flag = static_cast<BYTE>(br.ReadBit());
    // The PPS default holds unless the override replaces it: a default of 2 means three
    // references, an override code of 0 means one.
    num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
    // P, SP and B slices carry the override (7.3.3).
    if (IsPSlice() || IsBSlice())
    {
        num_ref_idx_active_override_flag = static_cast<BYTE>(br.ReadBit());
        if (num_ref_idx_active_override_flag)
        {
            num_ref_idx_l0_active_minus1 = br.ReadUE();
            if (IsBSlice())
                num_ref_idx_l1_active_minus1 = br.ReadUE();
        }
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
