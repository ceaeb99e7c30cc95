// What the containers of program streams, MPEG-1 system streams and PVA files share: a stream map and a
// detector map keyed by stream key, the current stream that receives the continuation bytes, and the routing
// of each packet to the child of its key, a detector being made for a key met the first time.
#pragma once

#include <iterator>
#include <map>
#include <new>

#include "containers/ps/BaseDetect.h"
#include "containers/templates/CommonStreamDetector.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/BaseRelation.h"
#include "streamlib/StreamState.h"

namespace SPL_PS
{
// Container: the derived container (the detectors report to it); Carrier: its children's carrier class;
// E: its state, of which DETECTED is published for a stream built and CURRENT_CHANGED when the current stream
// changes.
template <class Container, class Carrier, class E, E DETECTED, E CURRENT_CHANGED>
class PESContainer : public SPL::BaseRelation,
                     public SPL::BaseEventConsumer,
                     public SPL::StreamState<E>,
                     public SPL::BaseDetect<SPL::CommonStreamDetector<Container, Carrier>, Carrier>
{
public:
    using Detector = SPL::CommonStreamDetector<Container, Carrier>;
    using CarrierType = Carrier;
    using StreamMap = std::map<SPL::StreamKey, Carrier*>;

    PESContainer() = default;
    // The children go with the container, and so do detectors registered without being children.
    ~PESContainer() override
    {
        while (!m_Children.empty())
        {
            SPL::BaseRelation* child = m_Children.back();
            m_Children.pop_back();
            child->DetachAll();
        }
        while (!this->m_mapDetectors.empty())
        {
            Detector* detector = this->m_mapDetectors.begin()->second;
            this->m_mapDetectors.erase(this->m_mapDetectors.begin());
            detector->DetachAll();
        }
    }

    // Continuation bytes go to the current stream only; with none they are dropped.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override
    {
        if (m_pCurrent == nullptr)
            return true;
        return m_pCurrent->OnPayload(position, data, size, info, discontinuity);
    }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    // Every stream forgets its packet in progress; detectors keep what they collected.
    void Reset() override
    {
        for (auto& entry : m_mapStreams)
            entry.second->Reset();
        m_pCurrent = nullptr;
    }
    virtual void EndOfStream()
    {
        for (auto& entry : m_mapStreams)
            entry.second->EndOfStream();
    }

    // A child that leaves is no longer routed to: its stream map entry, its detector registration and its
    // being current go with it.
    void RemoveChild(SPL::BaseRelation* child) override
    {
        for (auto it = m_mapStreams.begin(); it != m_mapStreams.end();)
            it = static_cast<SPL::BaseRelation*>(it->second) == child ? m_mapStreams.erase(it) : std::next(it);
        this->template ForgetDetector<SPL::BaseRelation>(child);
        if (m_pCurrent != nullptr && static_cast<SPL::BaseRelation*>(m_pCurrent) == child)
            m_pCurrent = nullptr;
        SPL::BaseRelation::RemoveChild(child);
    }

    // The stream of exactly this key, else the detector registered for it.
    Carrier* FindStream(const SPL::StreamKey& key) override
    {
        auto found = m_mapStreams.find(key);
        if (found != m_mapStreams.end())
            return found->second;
        return this->FindDetector(key);
    }
    // A stream built for a key: a child, the stream of its key and the current stream.
    void OnStreamDetected(Carrier* stream) override
    {
        if (stream == nullptr)
            return;
        AddChild(stream);
        m_mapStreams[stream->GetKey()] = stream;
        m_pCurrent = stream;
        this->Publish(DETECTED, nullptr);
    }

    // The detector for a key met the first time, or null when the key gets none.
    virtual Detector* CreateStream(const SPL::StreamKey& key) = 0;

    Carrier* GetCurrentStream() const { return m_pCurrent; }
    const StreamMap& GetStreams() const { return m_mapStreams; }

protected:
    // The packet to the child of its key (normalised); a key without one gets a detector, else the stream
    // MakePlainStream makes, else the packet is stepped over (packetSize bytes; 0 when unbounded) and dropped.
    bool RoutePacket(typename Carrier::PacketEvent* event, SPL::SkipInfo* info, const SPL::StreamKey& key,
                     UINT32 packetSize)
    {
        Carrier* stream = FindStream(key);
        AfterFind(stream, key);
        if (stream != m_pCurrent)
        {
            m_pCurrent = stream;
            this->Publish(CURRENT_CHANGED, nullptr);
        }
        if (stream == nullptr)
        {
            Detector* detector = CreateStream(key);
            if (detector != nullptr)
            {
                this->RegisterDetector(detector);
                stream = detector;
            }
            else
                stream = MakePlainStream(key);
            if (stream == nullptr)
            {
                // Stepped over, so that nothing inside it is taken for a start code.
                info->skip = packetSize != 0 ? packetSize : 1;
                return true;
            }
            m_pCurrent = stream;
        }
        return stream->OnEvent(event, info);
    }
    // A hook on the stream found for a key (null when none), before it is routed to.
    virtual void AfterFind(Carrier*, const SPL::StreamKey&) {}
    // The stream of a key that gets no detector, reported through OnStreamDetected; null when it gets none.
    virtual Carrier* MakePlainStream(const SPL::StreamKey&) { return nullptr; }
    // A new detector of the container's kind with the hint, not yet a child nor registered; null when it
    // cannot be made.
    Detector* NewDetector(const SPL::StreamKey& key, UINT32 hint)
    {
        try
        {
            return new Detector(key, static_cast<Container*>(this), hint);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
    // The MPEG video and MPEG audio streams of the map, in key order, made anew under the same key without a
    // descriptor and reported to the target; streams of any other kind are not copied. A copy that cannot be
    // made ends the copying.
    void CloneVideoAudioStreams(Container* target) const
    {
        if (target == nullptr)
            return;
        for (const auto& entry : m_mapStreams)
        {
            const SPL::BaseStreamDescriptor* d = entry.second->GetDescriptor();
            SPL::StreamRecipe recipe;
            recipe.key = entry.first;
            if (dynamic_cast<const SPL_VES::VESStreamDetector*>(d) != nullptr)
                recipe.kind = SPL::StreamKind::MPEGVideo;
            else if (dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d) != nullptr)
                recipe.kind = SPL::StreamKind::MPEGAudio;
            else
                continue;
            Carrier* clone = nullptr;
            try
            {
                clone = SPL::MakeCarrierStream<Carrier>(recipe);
            }
            catch (const std::bad_alloc&)
            {
                return;
            }
            if (clone != nullptr)
                target->OnStreamDetected(clone);
        }
    }
    // A header event that is no packet: published, and stepped over by one byte, so that the processor counts
    // it as processed and does not present it again with the next chunk.
    bool PublishHeader(E state, SPL::BaseEvent* event, SPL::SkipInfo* info)
    {
        this->Publish(state, event);
        info->skip = 1;
        return true;
    }
    // The key of a packet with the sub-stream id following the first stream of the map with its stream_id: that
    // stream's own when it has one, else none. Program numbers, PIDs and PID flags are cleared.
    SPL::StreamKey FollowSubStream(SPL::StreamKey key) const
    {
        key.m_dwProgram = 0;
        key.m_dwPID = 0;
        key.m_bPIDFlag = 0;
        for (const auto& entry : m_mapStreams)
        {
            if (entry.first.m_bStreamId != key.m_bStreamId)
                continue;
            if (entry.first.m_bSubStreamId == 0)
                key.m_bSubStreamId = 0;
            break;
        }
        return key;
    }

    using SPL::BaseRelation::m_Children;
    StreamMap m_mapStreams;
    Carrier* m_pCurrent = nullptr;
};
} // namespace SPL_PS
