/*
 * Reads a slice segment header in two stages. ReadFirst opens the bit reader and stops after the
 * PPS id, which ReadFirstFields checks so that a caller can look up the parameter sets. Read then
 * starts again from the same bytes and goes on with that SPS and PPS, since they decide which
 * later fields are present and how wide they are.
 */
#include "streamlib/formats/hevc/HEVCHdrSlice.h"

#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_HEVC
{
namespace
{
// Ceil(Log2(n)) for n >= 1: the width of slice_segment_address (7.4.7.1). A valid SPS keeps n below 2^20.
UINT32 CeilLog2(UINT64 n)
{
    UINT32 bits = 0;
    while (bits < 63 && (1ull << bits) < n)
        ++bits;
    return bits;
}
} // namespace

bool HEVCHdrSlice::ReadFirst(const BYTE* data, UINT32 size, SPL::BitstreamReader& br)
{
    // Cleared before anything can fail; only the end of Read sets it again.
    m_bValid = 0;
    const BYTE* body = ReadNalHeader(data, size);
    if (body == nullptr || !IsSliceType(nal_unit_type))
        return false;
    br.Init(body, SPL_H264::H264ReaderSize(size - static_cast<UINT32>(body - data)));
    first_slice_segment_in_pic_flag = static_cast<BYTE>(br.ReadBit());
    // This bit has to be consumed for IRAP types, or the PPS id after it would be decoded one bit
    // too early.
    if (IsIRAP(nal_unit_type))
        br.ReadBit(); // no_output_of_prior_pics_flag
    slice_pic_parameter_set_id = br.ReadUE();
    return true;
}

bool HEVCHdrSlice::ReadFirstFields(const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br(1);
    return ReadFirst(data, size, br) && slice_pic_parameter_set_id <= kHEVCMaxPpsId;
}

bool HEVCHdrSlice::Read(const BYTE* data, UINT32 size, const HEVCHdrSPS& sps, const HEVCHdrPPS& pps)
{
    SPL::BitstreamReader br(1);
    if (!ReadFirst(data, size, br) || !sps.IsValid() || !pps.IsValid())
        return false;
    log2_max_pic_order_cnt_lsb = sps.log2_max_pic_order_cnt_lsb;
    m_iTimePerFrame = static_cast<INT32>(sps.GetTimePerFrame());
    if (slice_pic_parameter_set_id != pps.pps_pic_parameter_set_id)
        return false;

    // The record is reused between slices, so a flag that is not coded must be reset here.
    dependent_slice_segment_flag = 0;
    if (pps.dependent_slice_segments_enabled_flag && !first_slice_segment_in_pic_flag)
        dependent_slice_segment_flag = static_cast<BYTE>(br.ReadBit());
    if (sps.CtbSizeY == 0 || sps.CtbSizeYHeight == 0)
        return false;
    // 7.4.3.2.1: PicSizeInCtbsY = PicWidthInCtbsY * PicHeightInCtbsY.
    const UINT64 widthInCtbs = (static_cast<UINT64>(sps.pic_width_in_luma_samples) + sps.CtbSizeY - 1) / sps.CtbSizeY;
    const UINT64 heightInCtbs =
        (static_cast<UINT64>(sps.pic_height_in_luma_samples) + sps.CtbSizeYHeight - 1) / sps.CtbSizeYHeight;
    slice_segment_address = 0;
    // With 1920x1080 luma samples and 64x64 blocks, 30 * 17 = 510 addresses take 9 bits. The first
    // segment codes no address and keeps 0.
    if (!first_slice_segment_in_pic_flag)
        slice_segment_address = br.ReadBits(CeilLog2(widthInCtbs * heightInCtbs));

    if (!dependent_slice_segment_flag)
    {
        br.SkipBits(pps.num_extra_slice_header_bits); // slice_reserved_flag
        const UINT32 type = br.ReadUE();
        slice_type = static_cast<BYTE>(type > 0xFF ? 0xFF : type);
        pic_output_flag = pps.output_flag_present_flag ? static_cast<BYTE>(br.ReadBit()) : 1;
        if (sps.separate_colour_plane_flag)
            br.SkipBits(2); // colour_plane_id
        slice_pic_order_cnt_lsb = IsIDR(nal_unit_type) ? 0 : br.ReadBits(log2_max_pic_order_cnt_lsb);
    }
    m_bValid = 1;
    return true;
}
} // namespace SPL_HEVC
