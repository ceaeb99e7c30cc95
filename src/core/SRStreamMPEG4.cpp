/*
 * Sets up an MPEG-4 video record with a default bitrate, leaves the bitrate calculation to
 * CalculateBitrateWide and answers the frame duration from the descriptor.
 */
#include "core/SRStreamMPEG4.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"

namespace DMX
{
SRStreamMPEG4::SRStreamMPEG4(SRRoot* pRoot, const SPL::StreamKey& key,
                             const SPL_MPEG4::MPEG4StreamDescriptor& descriptor)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_MPEG4_VIDEO, descriptor)
{
    m_dwBitrate = DEFAULT_VIDEO_BITRATE;
}

UINT32 SRStreamMPEG4::GetFrameDuration() const
{
    // A zero in the descriptor would otherwise reach callers as a frame duration.
    return m_Descriptor.m_dwFrameDuration != 0 ? m_Descriptor.m_dwFrameDuration : DEFAULT_FRAME_DURATION;
}

void SRStreamMPEG4::CalculateBitrate(LONGLONG llLength, UINT32)
{
    CalculateBitrateWide(llLength);
}
} // namespace DMX
