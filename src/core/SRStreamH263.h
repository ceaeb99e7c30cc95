// The registry record of an H.263 stream, registered under the MPEG-4 type code, with a copy of its descriptor.
#pragma once

#include "core/SRStreamVideo.h"
#include "index/IDXStreamH263.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"

namespace DMX
{
class SRStreamH263 : public SRStreamVideo<SPL_H263::H263StreamDescriptor, NAV::NavAnalyzeH263, NAV::NavScanerH263,
                                          IDX::IDXStreamH263, NoDeliverer, NAV::NavScanerCalculatorVideoH263>
{
public:
    SRStreamH263(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_H263::H263StreamDescriptor& descriptor);

    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override;
};
} // namespace DMX
