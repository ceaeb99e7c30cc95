/*
 * Reads the SVC form of a coded slice extension into its own record and an embedded plain slice
 * record. One bit reader runs through the extension header and on into the slice fields, which the
 * plain slice's own helpers read.
 */
#include "streamlib/formats/h264/H264HdrSliceExt.h"

namespace SPL_H264
{
bool H264HdrSliceExt::Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet* sps, const H264HdrPictParSet* pps)
{
    Reset();
    m_Slice.Reset();
    if (!ReadTypedNalHeader(data, size, 20))
        return false;
    const UINT32 sc = m_cbStartCode;
    SPL::BitstreamReader br(1);
    br.Init(data + sc + 1, H264ReaderSize(size - sc - 1));
    svc_extension_flag = static_cast<BYTE>(br.ReadBit());
    // The MVC form (svc_extension_flag 0) is not read.
    if (!svc_extension_flag)
        return false;
    m_Svc.Read(br);

    H264HdrSlice& s = m_Slice;
    s.m_cbStartCode = m_cbStartCode;
    s.nal_ref_idc = nal_ref_idc;
    // The inner slice takes type 5 for an IDR picture, so that its IsIDR answers as for a plain
    // slice, and 0 otherwise.
    s.nal_unit_type = m_Svc.idr_flag ? 5 : 0;
    // G.7.3.3.4: the first fields as in a plain slice header; slice_type has no bound here.
    if (!s.ReadFirst(br, false))
        return false;
    // Null or invalid sets are no failure: the read still succeeds, with only the first three
    // slice fields parsed.
    if (sps != nullptr && pps != nullptr && sps->IsValid() && pps->IsValid())
    {
        s.CopySps(*sps);
        s.ReadFrameNum(br, *sps);
        s.idr_pic_id = 0;
        if (m_Svc.idr_flag)
            s.idr_pic_id = br.ReadUE();
        s.bottom_field_pic_order_in_frame_present_flag = pps->bottom_field_pic_order_in_frame_present_flag;
        s.delta_pic_order_always_zero_flag = sps->delta_pic_order_always_zero_flag;
        s.ReadPocFields(br, s.bottom_field_pic_order_in_frame_present_flag, s.delta_pic_order_always_zero_flag);
    }
    s.m_bValid = 1;
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
