// The registry record of a VC-1 stream, with a copy of its descriptor.
#pragma once

#include "core/SRStreamVideo.h"
#include "index/IDXStreamVC1.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace DMX
{
// The VC-1 index stream takes the frame duration of the sequence layer.
template <>
inline IDX::IDXStreamVC1 MakeIndexStream<IDX::IDXStreamVC1>(SRStream*, const SPL::StreamKey& key,
                                                            const SPL_VC1::VC1StreamDescriptor& descriptor)
{
    return IDX::IDXStreamVC1(key, descriptor.m_VC1HdrSequenceLayer.GetTimePerFrame());
}

class SRStreamVC1 : public SRStreamVideo<SPL_VC1::VC1StreamDescriptor, NAV::NavAnalyzeVC1, NAV::NavScanerVC1,
                                         IDX::IDXStreamVC1, NoDeliverer, NAV::NavScanerCalculatorVideoVC1>
{
public:
    SRStreamVC1(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_VC1::VC1StreamDescriptor& descriptor);

    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override;
};
} // namespace DMX
