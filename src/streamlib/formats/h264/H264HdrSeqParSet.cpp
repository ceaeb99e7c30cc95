#include "streamlib/formats/h264/H264HdrSeqParSet.h"

#include <algorithm>
#include <array>

namespace SPL_H264
{
namespace
{
// ITU-T H.264 8.5.6: the zig-zag frame scans in raster order (row x size + column).
constexpr BYTE kZigZag4x4Raster[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr BYTE kZigZag8x8Raster[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The lists are kept by position given as column x size + row: the scan transposed.
template <size_t N>
constexpr std::array<BYTE, N * N> Transposed(const BYTE (&raster)[N * N])
{
    std::array<BYTE, N * N> out{};
    for (size_t k = 0; k < N * N; ++k)
        out[k] = static_cast<BYTE>((raster[k] % N) * N + raster[k] / N);
    return out;
}

constexpr std::array<BYTE, 16> kPosition4x4 = Transposed<4>(kZigZag4x4Raster);
constexpr std::array<BYTE, 64> kPosition8x8 = Transposed<8>(kZigZag8x8Raster);
static_assert(kPosition4x4[1] == 4 && kPosition4x4[2] == 1 && kPosition4x4[15] == 15);
static_assert(kPosition8x8[1] == 8 && kPosition8x8[5] == 16 && kPosition8x8[62] == 55);

// 7.3.2.1.1.1. Answers useDefaultScalingMatrixFlag, or 0xFF when the data ends inside the list.
BYTE ReadScalingList(SPL::BitstreamReader& br, INT16* list, const BYTE* position, UINT32 count)
{
    INT32 last = 8;
    INT32 next = 8;
    BYTE useDefault = 0;
    for (UINT32 k = 0; k < count; ++k)
    {
        if (!br.HasMoreData())
            return 0xFF;
        if (next != 0)
        {
            // delta_scale is -128..127 in a conforming stream; any se(v) value is taken modulo 256.
            const INT64 delta = br.ReadSE();
            next = static_cast<INT32>(((last + delta) % 256 + 256) % 256);
            useDefault = (k == 0 && next == 0) ? 1 : 0;
        }
        const INT32 value = next != 0 ? next : last;
        list[position[k]] = static_cast<INT16>(value);
        last = value;
    }
    return useDefault;
}

bool IsHighProfileFamily(BYTE profile)
{
    // 7.3.2.1.1: the profiles whose SPS carries chroma_format_idc and the scaling matrices.
    switch (profile)
    {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 144:
        return true;
    default:
        return false;
    }
}
} // namespace

bool H264HdrSeqParSet::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 7))
        return false;
    return ReadNalUnit(data + m_cbStartCode, size - m_cbStartCode);
}

bool H264HdrSeqParSet::ReadNalUnit(const BYTE* nal, UINT32 size)
{
    Reset();
    SPL::BitstreamReader br(1);
    if (!OpenNalUnit(nal, size, 7, br))
        return false;
    return ReadBody(br);
}

bool H264HdrSeqParSet::ReadBody(SPL::BitstreamReader& br)
{
    profile_idc = static_cast<BYTE>(br.ReadBits(8));
    m_bConstraintByte = static_cast<BYTE>(br.PeekBits(8));
    constraint_set0_flag = static_cast<BYTE>(br.ReadBit());
    constraint_set1_flag = static_cast<BYTE>(br.ReadBit());
    constraint_set2_flag = static_cast<BYTE>(br.ReadBit());
    constraint_set3_flag = static_cast<BYTE>(br.ReadBit());
    constraint_set4_flag = static_cast<BYTE>(br.ReadBit());
    constraint_set5_flag = static_cast<BYTE>(br.ReadBit());
    reserved_zero_2bits = static_cast<BYTE>(br.ReadBits(2));
    level_idc = static_cast<BYTE>(br.ReadBits(8));
    seq_parameter_set_id = br.ReadUE();
    // An id beyond the standard's range would let a stream fill the parser's SPS map without bound.
    if (seq_parameter_set_id > kH264MaxSpsId)
        return false;

    chroma_format_idc = 1;
    bit_depth_luma_minus8 = 0;
    bit_depth_chroma_minus8 = 0;
    qpprime_y_zero_transform_bypass_flag = 0;
    separate_colour_plane_flag = 0;
    seq_scaling_matrix_present_flag = 0;
    ChromaArrayType = 0;
    if (IsHighProfileFamily(profile_idc))
    {
        const UINT32 chromaFormat = br.ReadUE();
        chroma_format_idc = static_cast<INT32>(chromaFormat);
        if (chromaFormat == 3)
            separate_colour_plane_flag = static_cast<BYTE>(br.ReadBit());
        // A value out of range is kept in chroma_format_idc; the derived byte saturates rather than wraps.
        ChromaArrayType = separate_colour_plane_flag ? 0 : static_cast<BYTE>(chromaFormat > 0xFF ? 0xFF : chromaFormat);
        bit_depth_luma_minus8 = br.ReadUE();
        bit_depth_chroma_minus8 = br.ReadUE();
        qpprime_y_zero_transform_bypass_flag = static_cast<BYTE>(br.ReadBit());
        seq_scaling_matrix_present_flag = static_cast<BYTE>(br.ReadBit());
        if (seq_scaling_matrix_present_flag)
        {
            const UINT32 lists = chromaFormat == 3 ? 12 : 8;
            for (UINT32 i = 0; i < lists; ++i)
            {
                seq_scaling_list_present_flag[i] = static_cast<BYTE>(br.ReadBit());
                if (!seq_scaling_list_present_flag[i])
                    continue;
                if (!br.HasMoreData())
                    return false;
                m_bUseDefaultScalingMatrix[i] =
                    i < 6 ? ReadScalingList(br, m_ScalingList4x4[i], kPosition4x4.data(), 16)
                          : ReadScalingList(br, m_ScalingList8x8[i - 6], kPosition8x8.data(), 64);
            }
        }
    }

    if (!br.HasMoreData())
        return false;
    const UINT32 log2FrameNum = br.ReadUE();
    log2_max_frame_num_minus4 = log2FrameNum > kH264MaxLog2Minus4 ? kH264MaxLog2Minus4 : log2FrameNum;
    if (!br.HasMoreData())
        return false;
    // Range-checked at full width: a code of 256 must not pass as type 0.
    const UINT32 pocType = br.ReadUE();
    if (pocType > 2)
        return false;
    pic_order_cnt_type = static_cast<BYTE>(pocType);

    if (pic_order_cnt_type == 0)
    {
        const UINT32 log2Lsb = br.ReadUE();
        log2_max_pic_order_cnt_lsb_minus4 = log2Lsb > kH264MaxLog2Minus4 ? kH264MaxLog2Minus4 : log2Lsb;
    }
    else if (pic_order_cnt_type == 1)
    {
        delta_pic_order_always_zero_flag = static_cast<BYTE>(br.ReadBit());
        offset_for_non_ref_pic = br.ReadSE();
        offset_for_top_to_bottom_field = br.ReadSE();
        num_ref_frames_in_pic_order_cnt_cycle = br.ReadUE();
        if (num_ref_frames_in_pic_order_cnt_cycle > kH264MaxPocCycle)
            return false;
        for (UINT32 i = 0; i < num_ref_frames_in_pic_order_cnt_cycle; ++i)
        {
            if (!br.HasMoreData())
                return false;
            offset_for_ref_frame[i] = br.ReadSE();
        }
    }

    max_num_ref_frames = br.ReadUE();
    gaps_in_frame_num_value_allowed_flag = static_cast<BYTE>(br.ReadBit());
    pic_width_in_mbs_minus1 = br.ReadUE();
    pic_height_in_map_units_minus1 = br.ReadUE();
    frame_mbs_only_flag = static_cast<BYTE>(br.ReadBit());
    if (!frame_mbs_only_flag)
        mb_adaptive_frame_field_flag = static_cast<BYTE>(br.ReadBit());
    direct_8x8_inference_flag = static_cast<BYTE>(br.ReadBit());
    frame_cropping_flag = static_cast<BYTE>(br.ReadBit());
    if (frame_cropping_flag)
    {
        frame_crop_left_offset = br.ReadUE();
        frame_crop_right_offset = br.ReadUE();
        frame_crop_top_offset = br.ReadUE();
        frame_crop_bottom_offset = br.ReadUE();
    }
    vui_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    // A VUI that does not read leaves the SPS usable: what it did not reach counts as absent.
    if (vui_parameters_present_flag)
        ReadVui(br);
    m_bValid = 1;
    return true;
}

void H264HdrSeqParSet::ReadVui(SPL::BitstreamReader& br)
{
    aspect_ratio_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (aspect_ratio_info_present_flag)
    {
        aspect_ratio_idc = br.ReadBits(8);
        // E.2.1: 255 is Extended_SAR.
        if (aspect_ratio_idc == 255)
        {
            sar_width = br.ReadBits(16);
            sar_height = br.ReadBits(16);
        }
    }
    overscan_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (overscan_info_present_flag)
        overscan_appropriate_flag = static_cast<BYTE>(br.ReadBit());
    video_signal_type_present_flag = static_cast<BYTE>(br.ReadBit());
    if (video_signal_type_present_flag)
    {
        video_format = br.ReadBits(3);
        video_full_range_flag = static_cast<BYTE>(br.ReadBit());
        colour_description_present_flag = static_cast<BYTE>(br.ReadBit());
        if (colour_description_present_flag)
        {
            colour_primaries = br.ReadBits(8);
            transfer_characteristics = br.ReadBits(8);
            matrix_coefficients = br.ReadBits(8);
        }
    }
    chroma_loc_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (chroma_loc_info_present_flag)
    {
        chroma_sample_loc_type_top_field = br.ReadUE();
        chroma_sample_loc_type_bottom_field = br.ReadUE();
    }
    timing_info_present_flag = static_cast<BYTE>(br.ReadBit());
    if (timing_info_present_flag)
    {
        num_units_in_tick = br.ReadBits(16) << 16;
        num_units_in_tick |= br.ReadBits(16);
        time_scale = br.ReadBits(16) << 16;
        time_scale |= br.ReadBits(16);
        fixed_frame_rate_flag = static_cast<BYTE>(br.ReadBit());
    }

    // A failed HRD stops the VUI; the presence flags it did not reach are cleared so that no flag of an
    // earlier SPS read into this record stands for this one.
    auto stop = [this](bool nalFailed)
    {
        if (nalFailed)
            vcl_hrd_parameters_present_flag = 0;
        low_delay_hrd_flag = 0;
        pic_struct_present_flag = 0;
        bitstream_restriction_flag = 0;
    };
    H264HRDParameters hrd;
    nal_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    if (nal_hrd_parameters_present_flag)
    {
        if (!hrd.Read(br))
        {
            nal_hrd_parameters_present_flag = 0;
            stop(true);
            return;
        }
        m_NalHrd = hrd;
    }
    vcl_hrd_parameters_present_flag = static_cast<BYTE>(br.ReadBit());
    if (vcl_hrd_parameters_present_flag)
    {
        if (!hrd.Read(br))
        {
            vcl_hrd_parameters_present_flag = 0;
            stop(false);
            return;
        }
        m_VclHrd = hrd;
    }
    if (nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag)
        low_delay_hrd_flag = static_cast<BYTE>(br.ReadBit());
    pic_struct_present_flag = static_cast<BYTE>(br.ReadBit());
    bitstream_restriction_flag = static_cast<BYTE>(br.ReadBit());
    if (bitstream_restriction_flag)
    {
        motion_vectors_over_pic_boundaries_flag = static_cast<BYTE>(br.ReadBit());
        max_bytes_per_pic_denom = br.ReadUE();
        max_bits_per_mb_denom = br.ReadUE();
        log2_max_mv_length_horizontal = br.ReadUE();
        log2_max_mv_length_vertical = br.ReadUE();
        max_num_reorder_frames = br.ReadUE();
        max_dec_frame_buffering = br.ReadUE();
    }
}

bool H264HdrSeqParSet::HasTimingInfo() const
{
    if (!IsValid() || !vui_parameters_present_flag || !timing_info_present_flag || time_scale == 0 ||
        num_units_in_tick == 0)
        return false;
    // The guard on the full product: a tick of 2^31 or more must not wrap into a small quotient. A quotient
    // below 214 keeps the duration below 2^31 100-ns units.
    return 2 * static_cast<UINT64>(num_units_in_tick) / time_scale < 214;
}

LONGLONG H264HdrSeqParSet::GetTimePerFrame() const
{
    if (!IsValid())
        return kH264DefaultTimePerFrame;
    // E.2.1: a frame lasts two ticks of num_units_in_tick / time_scale seconds.
    if (HasTimingInfo())
        return static_cast<LONGLONG>(static_cast<UINT64>(num_units_in_tick) * 20000000u / time_scale);
    UINT64 lines = (static_cast<UINT64>(pic_height_in_map_units_minus1) + 1) * 16;
    if (!frame_mbs_only_flag)
        lines *= 2;
    return lines == 576 || lines == 288 ? kH264PalTimePerFrame : kH264DefaultTimePerFrame;
}

LONGLONG H264HdrSeqParSet::GetCodedWidth() const { return (static_cast<LONGLONG>(pic_width_in_mbs_minus1) + 1) * 16; }

LONGLONG H264HdrSeqParSet::GetCodedHeight() const
{
    const LONGLONG height = (static_cast<LONGLONG>(pic_height_in_map_units_minus1) + 1) * 16;
    return frame_mbs_only_flag ? height : height * 2;
}

H264PictureRect H264HdrSeqParSet::GetPictureRect() const
{
    H264PictureRect rect;
    rect.right = GetCodedWidth();
    rect.bottom = GetCodedHeight();
    if (!frame_cropping_flag)
        return rect;
    // 7.4.2.1.1: ChromaArrayType 0 (monochrome or separate colour planes) crops in luma samples; otherwise in
    // chroma samples, SubWidthC x SubHeightC luma samples each (Table 6-1). Frame/field coding doubles the
    // vertical unit. The derived type is taken from chroma_format_idc itself: the record's ChromaArrayType is 0
    // for the profiles whose SPS does not carry chroma_format_idc.
    const LONGLONG fieldFactor = frame_mbs_only_flag ? 1 : 2;
    const INT32 arrayType = separate_colour_plane_flag ? 0 : chroma_format_idc;
    LONGLONG unitX = 1;
    LONGLONG unitY = fieldFactor;
    if (arrayType == 1 || arrayType == 2)
    {
        unitX = 2;
        unitY = (arrayType == 1 ? 2 : 1) * fieldFactor;
    }
    // Offsets that reach past the frame leave an empty rectangle rather than a negative size.
    rect.left = std::min(unitX * frame_crop_left_offset, rect.right);
    rect.right = std::max(rect.left, rect.right - unitX * frame_crop_right_offset);
    rect.top = std::min(unitY * frame_crop_top_offset, rect.bottom);
    rect.bottom = std::max(rect.top, rect.bottom - unitY * frame_crop_bottom_offset);
    return rect;
}
} // namespace SPL_H264
