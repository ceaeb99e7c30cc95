// What the core's containers add to the library's: the stream factory, the data dispatcher, which every
// detector they create is given, so that a stream becomes an output only when the dispatcher accepts it, and
// the mapped-mode flag that the mapping of PIDs and stream ids sets.
#pragma once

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
