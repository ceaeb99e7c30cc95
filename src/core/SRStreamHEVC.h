// The registry record of an HEVC stream, with a copy of its descriptor.
#pragma once

#include "core/SRStreamVideo.h"
#include "index/IDXStreamHEVC.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"

namespace DMX
{
class SRStreamHEVC : public SRStreamVideo<SPL_HEVC::HEVCDescriptor, NAV::NavAnalyzeHEVC, NAV::NavScanerHEVC,
                                          IDX::IDXStreamHEVC, NoDeliverer, NAV::NavScanerCalculatorVideoHEVC>
{
public:
    SRStreamHEVC(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_HEVC::HEVCDescriptor& descriptor);

    // Seeking by slices does not wait for a scan to have found units.
    bool HasUnits() const override { return true; }
    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override;
};
} // namespace DMX
