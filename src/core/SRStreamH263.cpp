/*
 * Gives an H.263 record a fixed starting bitrate, its picture header's frame duration and the
 * wide-tolerance calculation, which replaces that bitrate when the root's header sum is out of
 * range.
 */
#include "core/SRStreamH263.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"

namespace DMX
{
SRStreamH263::SRStreamH263(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_H263::H263StreamDescriptor& descriptor)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_MPEG4_VIDEO, descriptor)
{
    m_dwBitrate = DEFAULT_VIDEO_BITRATE;
}

UINT32 SRStreamH263::GetFrameDuration() const
{
    return ToFrameDuration(m_Descriptor.m_H263HdrPicture.GetTimePerFrame());
}

void SRStreamH263::CalculateBitrate(LONGLONG llLength, UINT32)
{
    CalculateBitrateWide(llLength);
}
} // namespace DMX
