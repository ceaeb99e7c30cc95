/*
 * Parses a picture parameter set given with a start code or as a bare NAL unit; both ways end in
 * ReadBody. Fields go straight into the object in bitstream order, and m_bValid is set as the last
 * step, so a rejected set can leave some fields filled.
 */
#include "streamlib/formats/h264/H264HdrPictParSet.h"

#include "streamlib/formats/h264/H264HdrSeqParSet.h"

namespace SPL_H264
{
bool H264HdrPictParSet::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 8))
        return false;
    // Both arguments are worked out before ReadNalUnit resets the object, so they still use the
    // start code length just found.
    return ReadNalUnit(data + m_cbStartCode, size - m_cbStartCode);
}

bool H264HdrPictParSet::ReadNalUnit(const BYTE* nal, UINT32 size)
{
    Reset();
    SPL::BitstreamReader br(1);
    if (!OpenNalUnit(nal, size, 8, br))
        return false;
    return ReadBody(br);
}

bool H264HdrPictParSet::ReadBody(SPL::BitstreamReader& br)
{
    pic_parameter_set_id = br.ReadUE();
    seq_parameter_set_id = br.ReadUE();
    // Ids beyond the standard's ranges would let a stream grow the parser's maps without bound.
    if (pic_parameter_set_id > kH264MaxPpsId || seq_parameter_set_id > kH264MaxSpsId)
        return false;
    entropy_coding_mode_flag = static_cast<BYTE>(br.ReadBit());
    bottom_field_pic_order_in_frame_present_flag = static_cast<BYTE>(br.ReadBit());
    const UINT32 sliceGroups = br.ReadUE();
    // Checked while unsigned: a huge value cast to INT32 would turn negative and pass for a single
    // slice group.
    if (sliceGroups > kH264MaxSliceGroupsMinus1)
        return false;
    num_slice_groups_minus1 = static_cast<INT32>(sliceGroups);
    if (num_slice_groups_minus1 > 0)
    {
        const UINT32 mapType = br.ReadUE();
        if (mapType > kH264MaxSliceGroupMapType)
            return false;
        slice_group_map_type = static_cast<BYTE>(mapType);
        switch (slice_group_map_type)
        {
        // The values are dropped but must be read, since later fields follow them. With
        // num_slice_groups_minus1 = 2, type 0 reads three run lengths, while type 2 reads two
        // rectangles.
        case 0:
            for (INT32 i = 0; i <= num_slice_groups_minus1; ++i)
                br.ReadUE(); // run_length_minus1
            break;
        case 2:
            for (INT32 i = 0; i < num_slice_groups_minus1; ++i)
            {
                br.ReadUE(); // top_left
                br.ReadUE(); // bottom_right
            }
            break;
        case 3:
        case 4:
        case 5:
            slice_group_change_direction_flag = static_cast<BYTE>(br.ReadBit());
            slice_group_change_rate_minus1 = br.ReadUE();
            break;
        case 6:
        {
            pic_size_in_map_units_minus1 = br.ReadUE();
            // slice_group_id is Ceil(Log2(num_slice_groups_minus1 + 1)) bits, at least 1.
            UINT32 bits = 1;
            // For 5 slice groups, 2 and 4 are too small and 8 suffices, so bits ends at 3.
            while ((1u << bits) < static_cast<UINT32>(num_slice_groups_minus1) + 1)
                ++bits;
            // The ids are dropped: passed over at once, and only when the data holds them all.
            const UINT64 skip = (static_cast<UINT64>(pic_size_in_map_units_minus1) + 1) * bits;
            // A negative count of bits left is taken as 0; cast to UINT64 it would be huge and let
            // any skip through.
            if (skip > static_cast<UINT64>(br.GetBitsLeft() > 0 ? br.GetBitsLeft() : 0))
                return false;
            br.SkipBits(static_cast<UINT32>(skip));
            break;
        }
        // Only type 1 gets here, and it codes no further fields.
        default:
            break;
        }
    }
    num_ref_idx_l0_default_active_minus1 = br.ReadUE();
    num_ref_idx_l1_default_active_minus1 = br.ReadUE();
    weighted_pred_flag = static_cast<BYTE>(br.ReadBit());
    weighted_bipred_idc = static_cast<BYTE>(br.ReadBits(2));
    pic_init_qp_minus26 = br.ReadSE();
    pic_init_qs_minus26 = br.ReadSE();
    chroma_qp_index_offset = br.ReadSE();
    deblocking_filter_control_present_flag = static_cast<BYTE>(br.ReadBit());
    constrained_intra_pred_flag = static_cast<BYTE>(br.ReadBit());
    redundant_pic_cnt_present_flag = static_cast<BYTE>(br.ReadBit());
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
