// The first-sample deliverer of AAC in ADTS: frames found by the ADTS sync scanner, sized and timed by their headers.
#pragma once

#include "core/DataDilivererAudio.h"

namespace DMX
{
class DataDilivererAudioAAC : public DataDilivererAudio
{
public:
    explicit DataDilivererAudioAAC(const DemuxerSettings* pSettings) : DataDilivererAudio(pSettings) {}

    const BYTE* FindFrame(const BYTE* pData, UINT32 dwLength) override;
    bool ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                          REFERENCE_TIME* prtFrameDuration) override;
};
} // namespace DMX
