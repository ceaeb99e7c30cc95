/*
 * Builds a VC-1 record on a default bitrate; the frame duration is read from the sequence layer on
 * each call and the bitrate work goes to CalculateBitrateWide.
 */
#include "core/SRStreamVC1.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"

namespace DMX
{
SRStreamVC1::SRStreamVC1(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_VC1::VC1StreamDescriptor& descriptor)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_VC1_VIDEO, descriptor)
{
    m_dwBitrate = DEFAULT_VIDEO_BITRATE;
}

UINT32 SRStreamVC1::GetFrameDuration() const
{
    return m_Descriptor.m_VC1HdrSequenceLayer.GetTimePerFrame();
}

void SRStreamVC1::CalculateBitrate(LONGLONG llLength, UINT32)
{
    CalculateBitrateWide(llLength);
}
} // namespace DMX
