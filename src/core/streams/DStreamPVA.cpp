/*
 * Chooses the detector of a PVA stream by its stream id, which overrides the caller's hint for
 * video and audio.
 */
#include "core/streams/DStreamPVA.h"

#include "containers/ESType.h"
#include "containers/pva/PVAHdr.h"

namespace DMX::STREAMS
{
DStreamPVA::Detector* DStreamPVA::CreateDetector(const SPL::StreamKey& key, UINT32 hint)
{
    if (key.m_bStreamId == SPL_PVA::PVAHdr::STREAM_ID_VIDEO)
        hint = SPL::ES_TYPE_MPEG_VIDEO;
    else if (key.m_bStreamId == SPL_PVA::PVAHdr::STREAM_ID_AUDIO)
        hint = SPL::ES_TYPE_MPEG_AUDIO;
    // Other ids keep the caller's hint; without one there is no detector.
    if (hint == SPL::ES_TYPE_NONE)
        return nullptr;
    return NewCoreDetector(key, hint);
}
} // namespace DMX::STREAMS
