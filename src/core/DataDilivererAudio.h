// The audio form of a first-sample deliverer: until it has started it looks for frame syncs, follows a frame
// clock from the chunk's time over the frames it reads, drops the frames that end at or before time 0 and
// starts with the first frame that ends after it, which it delivers as a discontinuity. A frame that runs past
// its chunk is skipped in the next one. Chunks without a frame that qualifies are dropped.
#pragma once

#include "core/DataDelivererBase.h"
#include "core/DemuxerSettings.h"

namespace DMX
{
class DataDilivererAudio : public DataDelivererBase
{
public:
    void Reset() override;
    HRESULT Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) override;

    // The next frame sync in the data, or null.
    virtual const BYTE* FindFrame(const BYTE* pData, UINT32 dwLength) = 0;
    // Reads the frame header at the data, which holds dwLength bytes: its size in bytes and its duration
    // (TIME_NOT_SET where the header does not tell, which starts delivery at once).
    virtual bool ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                                  REFERENCE_TIME* prtFrameDuration) = 0;

protected:
    // The settings say what a sample's media time is; null: the byte position.
    explicit DataDilivererAudio(const DemuxerSettings* pSettings) : m_pSettings(pSettings) {}

    // The first sync a fresh scanner of the codec finds in the data.
    template <class Parser> static const BYTE* FindWith(const BYTE* pData, UINT32 dwLength)
    {
        Parser parser;
        parser.SetData(pData, dwLength);
        return parser.FindNext();
    }

    // Start time of the next frame examined.
    REFERENCE_TIME m_rtFrameClock = 0;
    // The rest of a frame that ran past the previous chunk.
    INT32 m_lBytesToSkip = 0;

private:
    // Starts delivery with the frame; bClock: the frame was chosen by the clock (else because its header gives
    // no duration).
    HRESULT DeliverFrom(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo,
                        const BYTE* pFrame, bool bClock);

    const DemuxerSettings* m_pSettings;
};
} // namespace DMX
