// Access unit delimiter (ITU-T H.265 7.3.2.5, nal_unit_type 35); pic_type is not read.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"

namespace SPL_HEVC
{
constexpr UINT32 kHEVCNalAUD = 35;

class HEVCHdrAccessUD : public HEVCNalUnit
{
public:
    bool Read(const BYTE* data, UINT32 size);
};
} // namespace SPL_HEVC
