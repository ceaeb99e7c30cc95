/*
 * Decodes a type 14 NAL unit into m_Svc. The class method checks the header and places a bit
 * reader after it; the struct then takes its fields in bitstream order, so the order of the reads
 * is the format.
 */
#include "streamlib/formats/h264/H264HdrNalPrev.h"

namespace SPL_H264
{
void H264SVCNalHeaderExt::Read(SPL::BitstreamReader& br)
{
    idr_flag = static_cast<BYTE>(br.ReadBit());
    priority_id = static_cast<BYTE>(br.ReadBits(6));
    no_inter_layer_pred_flag = static_cast<BYTE>(br.ReadBit());
    dependency_id = static_cast<BYTE>(br.ReadBits(3));
    quality_id = static_cast<BYTE>(br.ReadBits(4));
    temporal_id = static_cast<BYTE>(br.ReadBits(3));
    use_ref_base_pic_flag = static_cast<BYTE>(br.ReadBit());
    discardable_flag = static_cast<BYTE>(br.ReadBit());
    output_flag = static_cast<BYTE>(br.ReadBit());
    reserved_three_2bits = static_cast<BYTE>(br.ReadBits(2));
}

bool H264HdrNalPrev::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!ReadTypedNalHeader(data, size, 14))
        return false;
    const UINT32 sc = m_cbStartCode;
    SPL::BitstreamReader br(1);
    // With sc = 4 and size = 8, the reader starts at data + 5 with 3 bytes.
    br.Init(data + sc + 1, H264ReaderSize(size - sc - 1));
    // svc_extension_flag: the SVC layout is read whatever it says.
    br.SkipBits(1);
    m_Svc.Read(br);
    m_bValid = 1;
    return true;
}
} // namespace SPL_H264
