// The first-sample deliverer of AAC in LATM: delivery starts at the first LOAS frame (ISO/IEC 14496-3 1.7.2), whose
// header gives no duration.
#pragma once

#include "core/DataDilivererAudio.h"

namespace DMX
{
class DataDilivererAudioAACLATM : public DataDilivererAudio
{
public:
    explicit DataDilivererAudioAACLATM(const DemuxerSettings* pSettings) : DataDilivererAudio(pSettings) {}

    const BYTE* FindFrame(const BYTE* pData, UINT32 dwLength) override;
    bool ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                          REFERENCE_TIME* prtFrameDuration) override;
};
} // namespace DMX
