// Coded slice extension (ITU-T H.264 7.3.2.13, nal_unit_type 20): the SVC form only.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264HdrNalPrev.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSlice.h"

namespace SPL_H264
{
class H264HdrSliceExt : public H264HdrNU
{
public:
    bool Read(const BYTE*, UINT32) override { return false; }
    // Without parameter sets (either null) only the first three slice fields are read: enough to find the PPS.
    bool Read(const BYTE* data, UINT32 size, const H264HdrSeqParSet* sps, const H264HdrPictParSet* pps);

    BYTE svc_extension_flag = 0;
    H264SVCNalHeaderExt m_Svc;
    H264HdrSlice m_Slice;
};
} // namespace SPL_H264
