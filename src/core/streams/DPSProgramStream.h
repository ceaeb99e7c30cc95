// The core's program-stream container: the library's, holding the stream factory that its detectors offer
// their streams to.
#pragma once

#include "containers/ps/PSProgramStream.h"
#include "core/IDataDispatcher.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX::STREAMS
{
class DPSProgramStream : public SPL_PS::PSProgramStream
{
public:
    DPSProgramStream() = default;

    // The factory is not owned and outlives the container; mapped: streams are mapped by an application.
    void SetStreamFactory(IDataDispatcher* factory, BYTE mapped)
    {
        m_pFactory = factory;
        m_bMapped = mapped;
    }
    IDataDispatcher* GetStreamFactory() const { return m_pFactory; }
    BYTE IsMappedMode() const { return m_bMapped; }

    // None without a factory.
    Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint) override
    {
        if (m_pFactory == nullptr)
            return nullptr;
        return PSProgramStream::CreateDetector(key, hint);
    }

protected:
    IDataDispatcher* m_pFactory = nullptr;
    BYTE m_bMapped = 0;
};
} // namespace DMX::STREAMS
