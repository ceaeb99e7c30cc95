// The deliverer of SMPTE 302M audio: every PES payload is a whole unit, so every sample passes unchanged, the
// first too.
#pragma once

#include "core/DataDelivererBase.h"

namespace DMX
{
class DataDilivererAudioAES3 : public DataDelivererBase
{
public:
    DataDilivererAudioAES3() { m_bStarted = 1; }
    void Reset() override {}
    HRESULT Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) override
    {
        return pOutput->DeliverSample(pData, dwLength, pInfo);
    }
};
} // namespace DMX
