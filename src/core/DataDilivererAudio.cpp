/*
 * Holds back audio chunks until one contains a frame worth starting with. Deliver walks from sync
 * to sync through the subclass's FindFrame and ParseFrameHeader, and DeliverFrom sends the chosen
 * frame and sets the started flag, after which Deliver only forwards. The frame clock and the skip
 * count carry the walk from one chunk to the next, and Reset clears both.
 */
#include "core/DataDilivererAudio.h"

#include "core/TimeArithmetic.h"

namespace DMX
{
using namespace TimeArithmetic;

void DataDilivererAudio::Reset()
{
    m_bStarted = 0;
    m_rtFrameClock = 0;
    m_lBytesToSkip = 0;
}

HRESULT DataDilivererAudio::Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength,
                                    const SampleInfo* pInfo)
{
    if (m_bStarted != 0)
        return pOutput->DeliverSample(pData, dwLength, pInfo);
    const UINT32 skip = static_cast<UINT32>(m_lBytesToSkip);
    // With 500 bytes still to skip, a chunk of 188 is used up whole and leaves 312; an empty chunk
    // ends here too.
    if (skip >= dwLength)
    {
        m_lBytesToSkip = static_cast<INT32>(skip - dwLength);
        return S_OK;
    }
    if (pInfo->m_rtStreamTime != TIME_NOT_SET)
        m_rtFrameClock = pInfo->m_rtStreamTime;
    m_lBytesToSkip = 0;

    const BYTE* const end = pData + dwLength;
    const BYTE* p = pData + skip;
    while (p < end)
    {
        const BYTE* frame = FindFrame(p, static_cast<UINT32>(end - p));
        if (frame == nullptr)
            return S_OK;
        const UINT32 available = static_cast<UINT32>(end - frame);
        UINT32 frameSize = 0;
        REFERENCE_TIME duration = 0;
        // A header of size 0 would leave the scan on the same frame for ever.
        if (!ParseFrameHeader(frame, available, &frameSize, &duration) || frameSize == 0)
        {
            // One byte on, so that a true sync inside the rejected bytes is still found.
            p = frame + 1;
            continue;
        }
        if (duration == TIME_NOT_SET)
            return DeliverFrom(pOutput, pData, dwLength, pInfo, frame, false);
        // From a clock of -300000, a frame of 240000 ends at -60000 and is dropped; the next ends
        // at 180000 and starts delivery.
        const REFERENCE_TIME frameEnd = Saturate(static_cast<Wide>(m_rtFrameClock) + duration);
        if (frameEnd > 0)
            return DeliverFrom(pOutput, pData, dwLength, pInfo, frame, true);
        m_rtFrameClock = frameEnd;
        if (frameSize > available)
        {
            m_lBytesToSkip = static_cast<INT32>(frameSize - available);
            return S_OK;
        }
        p = frame + frameSize;
    }
    return S_OK;
}

HRESULT DataDilivererAudio::DeliverFrom(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength,
                                        const SampleInfo* pInfo, const BYTE* pFrame, bool bClock)
{
    const UINT32 offset = static_cast<UINT32>(pFrame - pData);
    SampleInfo info = *pInfo;
    if (info.m_llPosition != TIME_NOT_SET)
        info.m_llPosition = Saturate(static_cast<Wide>(info.m_llPosition) + offset);
    if (bClock && info.m_llMediaTime != TIME_NOT_SET)
    {
        if (m_pSettings == nullptr || m_pSettings->m_dwMediaTimeMode == E_MODE_MEDIA_TIME_POSITION)
            info.m_llMediaTime = info.m_llPosition;
        else if (pInfo->m_rtStreamTime != TIME_NOT_SET)
        {
            // The raw PTS moves by the frames dropped ahead of this one, in 90 kHz ticks.
            const Wide dropped = static_cast<Wide>(m_rtFrameClock) - pInfo->m_rtStreamTime;
            // One dropped frame of 240000 units of 100 ns adds 240000 * 9 / 1000 = 2160 ticks.
            info.m_llMediaTime = Saturate(info.m_llMediaTime + dropped * 9 / 1000);
        }
    }
    // The frame that straddles time 0 starts the stream at 0; a frame that begins later keeps its own time.
    info.m_rtStreamTime = m_rtFrameClock > 0 ? m_rtFrameClock : 0;
    info.m_bDiscontinuity = 1;
    m_bStarted = 1;
    return pOutput->DeliverSample(pFrame, dwLength - offset, &info);
}
} // namespace DMX
