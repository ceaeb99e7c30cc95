// What the fuzz targets of the core's stream objects share: the filter's side (outputs that check every sample
// against the window being processed), the dispatcher and registry between, and the windowed feed.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "CheckingOutput.h"
#include "core/DataDispatcher.h"
#include "core/IDemuxerPullCallback.h"
#include "core/SRRoot.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace fuzz
{
class Filter : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&,
                                               const SPL::BaseStreamDescriptor* pDescriptor, UINT32) override
    {
        m_Outputs.push_back(std::make_unique<CheckingOutput>());
        // A stream found while a window is processed delivers from that window.
        m_Outputs.back()->m_pChunk = m_pWindow;
        m_Outputs.back()->m_dwChunk = m_dwWindow;
        // The MPEG video deliverer may send the sequence header detection stored ahead of the first unit.
        if (const auto* ves = dynamic_cast<const SPL_VES::VESStreamDetector*>(pDescriptor))
            m_Outputs.back()->m_Header.assign(ves->GetData(), ves->GetData() + ves->GetDataSize());
        return m_Outputs.back().get();
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return S_OK; }
    void Notify(UINT32) override {}

    // Where every output's samples must lie now.
    void SetWindow(const BYTE* data, UINT32 size)
    {
        m_pWindow = data;
        m_dwWindow = size;
        for (auto& o : m_Outputs)
        {
            o->m_pChunk = data;
            o->m_dwChunk = size;
        }
    }

    std::vector<std::unique_ptr<CheckingOutput>> m_Outputs;
    const BYTE* m_pWindow = nullptr;
    UINT32 m_dwWindow = 0;
};

struct Core
{
    DMX::DemuxerSettings settings;
    Filter filter;
    DMX::SRRoot root{&settings};
    DMX::DataDispatcher dispatcher{&settings, &filter, &root, 0};

    DMX::IDataDispatcherCallback* Sink(const SPL::StreamKey& key, DMX::EMediaKind kind)
    {
        DMX::StreamCreateInfo info;
        info.m_dwMediaKind = kind;
        return dispatcher.CreateStream(L"fuzz", key, nullptr, info);
    }
};

// The data in windows of seeded sizes, as the filter keeps its window and the data parser processes it: each
// buffer joins the tail not consumed, a window of 188 bytes or fewer waits (but the last), a skip beyond the
// window is dropped from the next one; now and then the parse is flushed and the time reset, as at a seek, and
// atWindow, when given, runs after a window, and a flush after it.
inline void FeedWindows(SPL::ParserProcessorBase& p, Core& core, const BYTE* data, UINT32 size, std::mt19937& rng,
                        const std::function<void()>& atWindow = {})
{
    UINT32 start = 0;
    UINT32 received = 0;
    UINT32 pending = 0;
    for (;;)
    {
        const bool arrived = received < size;
        if (arrived)
        {
            const UINT32 buffer = 1 + rng() % (rng() % 2 != 0 ? 300 : 8192);
            received = size - received > buffer ? received + buffer : size;
        }
        const bool last = received == size;
        if (received - start <= 188 && !last)
            continue;
        if (received == start)
            break;
        const UINT32 length = received - start;
        const UINT32 skipped = pending < length ? pending : length;
        pending -= skipped;
        UINT32 consumed = length;
        if (skipped < length)
        {
            core.filter.SetWindow(data + start + skipped, length - skipped);
            p.Process(start + skipped, data + start + skipped, length - skipped, 0, 0);
            pending = p.GetUnconsumed();
            const UINT32 processed = p.GetProcessed();
            consumed = skipped + (processed < length - skipped ? processed : length - skipped);
        }
        start += consumed;
        // The hook is followed by a flush, as the core's completion of detection is: the detectors it deletes
        // may be the payload consumer of a packet in progress.
        const bool hook = atWindow && rng() % 8 == 0;
        if (hook)
            atWindow();
        if (hook || rng() % 16 == 0)
        {
            p.Reset();
            pending = 0;
            core.dispatcher.ResetTime();
        }
        // The last window goes in once: what is kept of it is the end of data's to handle.
        if (last)
            break;
    }
    p.EndOfStream();
    core.dispatcher.EndOfStream();
}

} // namespace fuzz
