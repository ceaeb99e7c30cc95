// The audio deliverers of formats whose scanner finds the frames and whose header record gives their size and
// duration (GetFrameSize, GetFrameDuration).
#pragma once

#include "core/DataDilivererAudio.h"

namespace DMX
{
template <class Parser, class Header> class DataDilivererAudioFrames : public DataDilivererAudio
{
public:
    explicit DataDilivererAudioFrames(const DemuxerSettings* pSettings) : DataDilivererAudio(pSettings) {}

    const BYTE* FindFrame(const BYTE* pData, UINT32 dwLength) override { return FindWith<Parser>(pData, dwLength); }
    bool ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                          REFERENCE_TIME* prtFrameDuration) override
    {
        Header header;
        if (!header.Read(pData, dwLength))
            return false;
        *pdwFrameSize = header.GetFrameSize();
        *prtFrameDuration = header.GetFrameDuration();
        return true;
    }
};
} // namespace DMX
