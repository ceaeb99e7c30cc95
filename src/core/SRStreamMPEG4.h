// The registry record of an MPEG-4 Part 2 video stream, with a copy of its descriptor.
#pragma once

#include "core/SRStreamVideo.h"
#include "index/IDXStreamMPEG4.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace DMX
{
class SRStreamMPEG4 : public SRStreamVideo<SPL_MPEG4::MPEG4StreamDescriptor, NAV::NavAnalyzeMPEG4, NAV::NavScanerMPEG4,
                                           IDX::IDXStreamMPEG4, NoDeliverer, NAV::NavScanerCalculatorVideoMPEG4>
{
public:
    SRStreamMPEG4(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor);

    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override;
};
} // namespace DMX
