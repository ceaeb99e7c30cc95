/*
 * Supplies the audio scan with LOAS frames, checking the sync again before it reads the length.
 */
#include "core/DataDilivererAudioAACLATM.h"

#include "streamlib/formats/aac/AACLatmHdr.h"
#include "streamlib/formats/aac/AACLatmParser.h"

namespace DMX
{
const BYTE* DataDilivererAudioAACLATM::FindFrame(const BYTE* pData, UINT32 dwLength)
{
    return FindWith<SPL_AAC::AACLatmParser>(pData, dwLength);
}

bool DataDilivererAudioAACLATM::ParseFrameHeader(const BYTE* pData, UINT32 dwLength, UINT32* pdwFrameSize,
                                                 REFERENCE_TIME* prtFrameDuration)
{
    // AudioSyncStream: syncword (11 bits) and audioMuxLengthBytes (13 bits).
    if (dwLength < SPL_AAC::AACLatmHdr::SYNC_SIZE ||
        ((pData[0] << 3) | (pData[1] >> 5)) != SPL_AAC::AACLatmHdr::SYNC_WORD)
        return false;
    *pdwFrameSize = (static_cast<UINT32>(pData[1] & 0x1F) << 8) | pData[2];
    *prtFrameDuration = TIME_NOT_SET;
    // A second byte of E1 and a third of 23 give size 0x123; without a duration the base class
    // only needs it to be nonzero.
    return true;
}
} // namespace DMX
