/*
 * Supplies the audio scan with ADTS frames: the parser finds a sync, and the header read there
 * gives the size and duration the base class steps by; a failed read moves it on one byte.
 */
#include "core/DataDilivererAudioAAC.h"

#include "streamlib/formats/aac/AACHdr.h"
#include "streamlib/formats/aac/AACParser.h"

namespace DMX
{
const BYTE* DataDilivererAudioAAC::FindFrame(const BYTE* pData, UINT32 dwLength)
{
    return FindWith<SPL_AAC::AACParser>(pData, dwLength);
}

bool DataDilivererAudioAAC::ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                                             REFERENCE_TIME* prtFrameDuration)
{
    SPL_AAC::AACHdr header;
    if (!header.Read(pData, dwLength))
        return false;
    *pdwFrameSize = header.aac_frame_length;
    *prtFrameDuration = header.m_rtFrameDuration;
    return true;
}
} // namespace DMX
