/*
 * Chooses the detector request from the stream_id alone. The video and audio ranges are tested
 * first because they count for both kinds of stream; the private and padding ids are reached only
 * when mpeg1 is false.
 */
#include "containers/ESType.h"

#include "containers/ps/PSPesPacket.h"
#include "streamlib/StreamKey.h"

namespace SPL
{
UINT32 StreamIdESType(BYTE stream_id, bool mpeg1)
{
    if (IsMPEGVideoStreamId(stream_id))
        return ES_TYPE_VIDEO_DETECT;
    if (IsMPEGAudioStreamId(stream_id))
        return ES_TYPE_AUDIO_DETECT;
    if (mpeg1)
        return ES_TYPE_NONE;
    switch (stream_id)
    {
    case SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_1:
        return ES_TYPE_PRIVATE_1;
    case SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_2:
        return ES_TYPE_PRIVATE_2;
    case SPL_PS::PSPesPacket::STREAM_ID_PADDING:
        return ES_TYPE_PADDING;
    default:
        return ES_TYPE_NONE;
    }
}
} // namespace SPL
