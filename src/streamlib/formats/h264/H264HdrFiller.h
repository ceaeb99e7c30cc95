// Filler data (ITU-T H.264 7.3.2.7, nal_unit_type 12).
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_H264
{
class H264HdrFiller : public H264HdrNU
{
public:
    bool Read(const BYTE* data, UINT32 size) override;
};
} // namespace SPL_H264
