// What detection finds of an HEVC stream: its VPS, SPS and PPS, and the bytes from the VPS to the first slice
// after them as configuration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCHdrVPS.h"

namespace SPL_HEVC
{
class HEVCDescriptor : public SPL::BaseStreamDescriptor
{
public:
    HEVCDescriptor() = default;
    HEVCDescriptor(const HEVCDescriptor& other) = default;
    HEVCDescriptor& operator=(const HEVCDescriptor& other) = default;

    SPL::BaseStreamDescriptor* Clone() const override { return new HEVCDescriptor(*this); }

    // True, and detected, once a VPS, an SPS and a PPS in a row are followed by a slice segment. Without them,
    // true but not detected when the data ends after enough slice segments whose first fields read, with some
    // IRAP ones among them and none that fails. Never raises.
    bool Detect(const BYTE* data, UINT32 size);

    HEVCHdrVPS m_VPS;
    HEVCHdrSPS m_SPS;
    HEVCHdrPPS m_PPS;

private:
    bool DetectUnits(const BYTE* data, UINT32 size);
};
} // namespace SPL_HEVC
