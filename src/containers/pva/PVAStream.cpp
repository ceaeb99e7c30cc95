/*
 * Takes the packet events of a PVA file, publishes each to the listeners and routes it by a key
 * made from the stream id alone. For a new key, CreateStream picks a type hint, has CreateDetector
 * make the detector and adds it as a child. Cloning is left to the base class's routine for video
 * and audio.
 */
#include "containers/pva/PVAStream.h"

#include <new>

#include "containers/ESType.h"
#include "containers/templates/CarrierStreamFactory.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace SPL_PVA
{
bool PVAStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* packet = dynamic_cast<SPL::BaseEventParser<PVAHdr>*>(event))
        return OnPVAHdr(packet, info);
    return false;
}

bool PVAStream::OnPVAHdr(SPL::BaseEventParser<PVAHdr>* event, SPL::SkipInfo* info)
{
    // Published ahead of routing, so listeners see the packet before any stream change it causes.
    Publish(E_PVAStreamState::Packet, event);
    const PVAHdr& h = *event->GetHeader();
    // PVA keys are never normalised.
    const SPL::StreamKey key(0, static_cast<BYTE>(h.stream_id & 0xFF), 0, 0, 0);
    return RoutePacket(event, info, key, h.GetTotalSize());
}

PVAStream::Detector* PVAStream::CreateStream(const SPL::StreamKey& key)
{
    UINT32 hint = SPL::ES_TYPE_NONE;
    if (key.m_bStreamId == PVAHdr::STREAM_ID_VIDEO)
        hint = SPL::ES_TYPE_MPEG_VIDEO;
    else if (key.m_bStreamId == PVAHdr::STREAM_ID_AUDIO)
        hint = SPL::ES_TYPE_MPEG_AUDIO;
    Detector* detector = CreateDetector(key, hint);
    if (detector != nullptr)
        AddChild(detector);
    return detector;
}

PVAStream::Detector* PVAStream::CreateDetector(const SPL::StreamKey& key, UINT32 hint)
{
    return NewDetector(key, hint);
}

void PVAStream::CloneStreams(PVAStream* target)
{
    CloneVideoAudioStreams(target);
}
} // namespace SPL_PVA
