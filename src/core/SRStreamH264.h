// The registry record of an H.264 stream, with a copy of its descriptor.
#pragma once

#include "core/SRStreamVideo.h"
#include "index/IDXStreamH264.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace DMX
{
// Binds the H.264 analyser, scaner, index stream and seek calculator to the shared video record.
// The frame duration comes from the copied descriptor's SPS, which also tells the bitrate
// calculation whether the header bitrate is a peak to be halved.
class SRStreamH264 : public SRStreamVideo<SPL_H264::H264StreamDescriptor, NAV::NavAnalyzeH264, NAV::NavScanerH264,
                                          IDX::IDXStreamH264, NoDeliverer, NAV::NavScanerCalculatorVideoH264>
{
public:
    SRStreamH264(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_H264::H264StreamDescriptor& descriptor);

    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override;
};
} // namespace DMX
