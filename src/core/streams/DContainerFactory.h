// What the core's containers add to the library's: the stream factory, the data dispatcher, which every
// detector they create is given, so that a stream becomes an output only when the dispatcher accepts it, and
// the mapped-mode flag that the mapping of PIDs and stream ids sets.
#pragma once

#include <algorithm>
#include <new>

#include "core/IDataDispatcher.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX::STREAMS
{
// Container: the library container; Detector: the core's detector over it.
template <class Container, class Detector> class DContainerFactory : public Container
{
public:
    DContainerFactory() = default;

    // Not owned: it outlives the container. Detection passes mapped 0, the mapping operations 1.
    void SetStreamFactory(IDataDispatcher* factory, BYTE mapped)
    {
        m_pStreamFactory = factory;
        m_bMapped = mapped;
    }
    IDataDispatcher* GetStreamFactory() const { return m_pStreamFactory; }
    BYTE IsMapped() const { return m_bMapped; }

    // A carrier that an application mapped becomes a child and takes the stream map entry of its key; answers
    // the carrier that held the entry (it stays a child, idle), or null.
    typename Container::CarrierType* MapCarrier(typename Container::CarrierType* carrier)
    {
        auto found = this->m_mapStreams.find(carrier->GetKey());
        typename Container::CarrierType* displaced = found != this->m_mapStreams.end() ? found->second : nullptr;
        this->OnStreamDetected(carrier);
        return displaced;
    }
    // After a mapped carrier left: the carrier it displaced takes the entry of the key back, provided the key has
    // no stream now and that carrier is still a child. The pointer is only compared, never followed, until it is
    // found among the children.
    void RestoreCarrier(const SPL::StreamKey& key, const SPL::BaseRelation* displaced)
    {
        if (displaced == nullptr || this->m_mapStreams.count(key) != 0)
            return;
        auto child = std::find(this->m_Children.begin(), this->m_Children.end(), displaced);
        if (child == this->m_Children.end())
            return;
        if (auto* carrier = dynamic_cast<typename Container::CarrierType*>(*child))
            this->m_mapStreams[key] = carrier;
    }

protected:
    // The core's detector for a new key, or none without a factory or memory.
    typename Container::Detector* NewCoreDetector(const SPL::StreamKey& key, UINT32 hint)
    {
        if (m_pStreamFactory == nullptr)
            return nullptr;
        try
        {
            return new Detector(key, hint, this, m_pStreamFactory);
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

    IDataDispatcher* m_pStreamFactory = nullptr;
    BYTE m_bMapped = 0;
};
} // namespace DMX::STREAMS
