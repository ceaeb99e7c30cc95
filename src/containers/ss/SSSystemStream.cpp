/*
 * Hands each event of an MPEG-1 system stream to the handler for its type. Pack and system headers
 * go straight to PublishHeader, while a packet is published and then routed to the stream of its
 * normalised key. For a new key, CreateStream derives a type hint from the stream_id and adds the
 * detector made with it as a child.
 */
#include "containers/ss/SSSystemStream.h"

#include "containers/ESType.h"

namespace SPL_SS
{
bool SSSystemStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* pack = dynamic_cast<SPL::BaseEventParser<SSHdrPack>*>(event))
        return OnSSHdrPack(pack, info);
    if (auto* packet = dynamic_cast<SPL::BaseEventParser<SSHdrPacket>*>(event))
        return OnSSHdrPacket(packet, info);
    if (auto* system = dynamic_cast<SPL::BaseEventParser<SPL_PS::PSHdrSysPack>*>(event))
        return OnPSHdrSysPack(system, info);
    return false;
}

bool SSSystemStream::OnSSHdrPack(SPL::BaseEventParser<SSHdrPack>* event, SPL::SkipInfo* info)
{
    return PublishHeader(E_SystemStreamState::PackHeader, event, info);
}

bool SSSystemStream::OnPSHdrSysPack(SPL::BaseEventParser<SPL_PS::PSHdrSysPack>* event, SPL::SkipInfo* info)
{
    return PublishHeader(E_SystemStreamState::SystemHeader, event, info);
}

bool SSSystemStream::OnSSHdrPacket(SPL::BaseEventParser<SSHdrPacket>* event, SPL::SkipInfo* info)
{
    Publish(E_SystemStreamState::Packet, event);
    const SSHdrPacket& h = *event->GetHeader();
    SPL::StreamKey key(0, h.stream_id, 0, 0, 0);
    // Must come before routing, so that the packet finds the stream the map already holds for its
    // stream_id.
    NormalizeKey(key);
    return RoutePacket(event, info, key, h.GetPacketSize());
}

void SSSystemStream::NormalizeKey(SPL::StreamKey& key) const
{
    key = FollowSubStream(key);
}

SSSystemStream::Detector* SSSystemStream::CreateStream(const SPL::StreamKey& key)
{
    const UINT32 hint = SPL::StreamIdESType(key.m_bStreamId, true);
    // Without a hint no detector is made and no child added, so the map does not grow.
    if (hint == SPL::ES_TYPE_NONE)
        return nullptr;
    Detector* detector = CreateDetector(key, hint);
    if (detector != nullptr)
        AddChild(detector);
    return detector;
}

SSSystemStream::Detector* SSSystemStream::CreateDetector(const SPL::StreamKey& key, UINT32 hint)
{
    return NewDetector(key, hint);
}
} // namespace SPL_SS
