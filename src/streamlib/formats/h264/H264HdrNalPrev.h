// Prefix NAL unit (ITU-T H.264 7.3.2.12, nal_unit_type 14) and the SVC NAL unit header extension (G.7.3.1.1)
// that it shares with the coded slice extension.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
struct H264SVCNalHeaderExt
{
    BYTE idr_flag = 0;
    BYTE priority_id = 0;
    BYTE no_inter_layer_pred_flag = 0;
    BYTE dependency_id = 0;
    BYTE quality_id = 0;
    BYTE temporal_id = 0;
    BYTE use_ref_base_pic_flag = 0;
    BYTE discardable_flag = 0;
    BYTE output_flag = 0;
    BYTE reserved_three_2bits = 0;

    // The 23 bits after svc_extension_flag.
    void Read(SPL::BitstreamReader& br);
};

class H264HdrNalPrev : public H264HdrNU
{
public:
    bool Read(const BYTE* data, UINT32 size) override;

    H264SVCNalHeaderExt m_Svc;
};
} // namespace SPL_H264
