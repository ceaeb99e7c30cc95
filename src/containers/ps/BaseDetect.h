// The stream detectors of a container: one per stream key met that has no stream yet, asked whether it has
// decided while data is fed, and replaced by the streams it builds once the owner completes detection.
#pragma once

#include <map>

#include "streamlib/StreamKey.h"

namespace SPL
{
// Detector: the container's detector type (it builds its streams with CreateStream and is asked Detect);
// Carrier: what the container routes packets to, a base of Detector.
template <class Detector, class Carrier> class BaseDetect
{
public:
    using DetectorMap = std::map<StreamKey, Detector*>;

    BaseDetect() = default;
    BaseDetect(const BaseDetect&) = delete;
    BaseDetect& operator=(const BaseDetect&) = delete;
    virtual ~BaseDetect() = default;

    // Asks every detector, in key order. With force: whether at least one has decided. Without: false as soon
    // as one has not, else whether there is one at all.
    virtual bool IsDetected(bool force)
    {
        bool decided = false;
        for (auto& entry : m_mapDetectors)
        {
            if (entry.second->Detect(force))
                decided = true;
            else if (!force)
                return false;
        }
        return decided;
    }

    // Every detector builds its streams, which it reports through OnStreamDetected; then every detector is
    // taken out of the tree and deleted, and none is registered any more.
    virtual void CompleteDetection()
    {
        // Taken out first: deleting a detector reaches the container's RemoveChild, which forgets it here too.
        DetectorMap detectors;
        detectors.swap(m_mapDetectors);
        for (auto& entry : detectors)
            entry.second->CreateStream();
        for (auto& entry : detectors)
            entry.second->DetachAll();
    }

    // The detector registered under the key with its sub-stream id cleared, or null.
    Detector* FindDetector(const StreamKey& key) const
    {
        auto found = m_mapDetectors.find(DetectorKey(key));
        return found != m_mapDetectors.end() ? found->second : nullptr;
    }
    // The stream or detector that takes the packets of the key, or null.
    virtual Carrier* FindStream(const StreamKey& key) { return FindDetector(key); }
    // A stream a detector built.
    virtual void OnStreamDetected(Carrier*) {}
    // The detector takes the packets of its key, and of every sub-stream of it; an earlier one under that
    // key is replaced.
    virtual void RegisterDetector(Detector* detector)
    {
        if (detector != nullptr)
            m_mapDetectors[DetectorKey(detector->GetKey())] = detector;
    }

    const DetectorMap& GetDetectors() const { return m_mapDetectors; }

protected:
    static StreamKey DetectorKey(StreamKey key)
    {
        key.m_bSubStreamId = 0;
        return key;
    }
    // A detector that leaves the tree is no longer asked or routed to.
    template <class Object> void ForgetDetector(const Object* detector)
    {
        for (auto it = m_mapDetectors.begin(); it != m_mapDetectors.end();)
            it = static_cast<const Object*>(it->second) == detector ? m_mapDetectors.erase(it) : std::next(it);
    }

    DetectorMap m_mapDetectors;
};
} // namespace SPL
