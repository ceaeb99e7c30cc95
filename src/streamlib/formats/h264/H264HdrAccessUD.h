// Access unit delimiter (ITU-T H.264 7.3.2.4, nal_unit_type 9); primary_pic_type is not read.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
class H264HdrAccessUD : public H264HdrNU
{
public:
    bool Read(const BYTE* data, UINT32 size) override;
    // A NAL unit without start code.
    bool ReadNalUnit(const BYTE* nal, UINT32 size);
};
} // namespace SPL_H264
