#include "CoreDetection.h"

#include "core/DemuxerSettings.h"
#include "core/streams/ContainerProcessors.h"
#include "core/streams/DTSStreamPID.h"

namespace dump
{
namespace
{
using namespace DMX::STREAMS;

// The detectors of a container as they stand now. While detection is completed the container has taken them
// out of its map, yet they live until every one of them has made its streams: those seen last stay, but for the
// keys that have their stream already (a detector that made its stream is gone).
template <class Container, class Map> void Collect(const Container& container, const Map& before, Map& now)
{
    auto& own = now[&container];
    if (!container.GetDetectors().empty())
    {
        for (const auto& entry : container.GetDetectors())
            own[entry.first] = entry.second;
        return;
    }
    const auto seen = before.find(&container);
    if (seen == before.end())
        return;
    for (const auto& entry : seen->second)
        if (container.GetStreams().count(entry.first) == 0)
            own.insert(entry);
}

bool SameStream(const SPL::StreamKey& a, const SPL::StreamKey& b)
{
    // A PID key compares by PID alone; a PID two programs list has a stream in each.
    return a == b && a.m_dwProgram == b.m_dwProgram && a.m_bStreamId == b.m_bStreamId;
}
} // namespace

// The scan trees' listener: the formats subscribe to the streams they show themselves.
class NoListener : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper*) override {}
};

bool IsContainerType(UINT32 type)
{
    return type == DMX::E_STREAM_TYPE_TRANSPORT || type == DMX::E_STREAM_TYPE_PROGRAM ||
           type == DMX::E_STREAM_TYPE_SYSTEM || type == DMX::E_STREAM_TYPE_PVA;
}

CoreDetection::CoreDetection() = default;

CoreDetection::~CoreDetection() = default;

HRESULT CoreDetection::Run(const std::string& path, bool streamParser,
                           const std::function<void(const CoreOffer&)>& offer)
{
    CoreHost::Printing printing;
    printing.quiet = true;
    m_pHost = std::make_unique<CoreHost>(m_Quiet, printing, streamParser);
    // Every stream is shown, sub-pictures too.
    m_pHost->Settings().m_bSubpictureSupport = 1;
    m_pHost->SetReaderWatch([this] { WatchDetectors(); });
    m_pHost->SetOfferHook(
        [&](const wchar_t*, const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, UINT32)
        {
            // The detector that offers the stream is in the tree while it decides during the parse.
            WatchDetectors();
            CoreOffer o;
            o.key = key;
            o.descriptor = descriptor;
            o.detector = FindDetector(key);
            if (o.detector != nullptr && key.m_bSubStreamId != 0)
            {
                const auto& subs = o.detector->GetSubStreams();
                const auto sub = subs.find(key.m_bSubStreamId);
                if (sub != subs.end() && SameStream(sub->second->GetKey(), key))
                    o.subStream = sub->second.get();
            }
            offer(o);
        });
    const HRESULT hr = m_pHost->Connect(path);
    m_Detectors.clear();
    return hr;
}

UINT32 CoreDetection::GetTypeCode()
{
    return m_pHost != nullptr ? m_pHost->GetTypeCode() : 0;
}

std::unique_ptr<SPL::ParserProcessorBase> CoreDetection::CreateScanParser()
{
    static NoListener none;
    if (m_pHost == nullptr)
        return nullptr;
    return std::unique_ptr<SPL::ParserProcessorBase>(m_pHost->GetDataParser().CreateScanParser(&none));
}

void CoreDetection::WatchDetectors()
{
    // Only the containers in the tree now: one that went took its detectors with it.
    Detectors now;
    SPL::ParserProcessorBase* processor = m_pHost->GetDataParser().GetProcessor();
    if (auto* ts = dynamic_cast<ProcessorDTS*>(processor))
    {
        for (const auto& entry : ts->GetStream().GetPIDStreamMap())
            if (const auto* pid = dynamic_cast<const DTSStreamPID*>(entry.second))
                Collect(*pid, m_Detectors, now);
    }
    else if (auto* ps = dynamic_cast<ProcessorDPS*>(processor))
        Collect(ps->GetStream(), m_Detectors, now);
    else if (auto* ss = dynamic_cast<ProcessorDSS*>(processor))
        Collect(ss->GetStream(), m_Detectors, now);
    else if (auto* pva = dynamic_cast<ProcessorDPVA*>(processor))
        Collect(pva->GetStream(), m_Detectors, now);
    m_Detectors.swap(now);
}

const SPL::DetectStreams* CoreDetection::FindDetector(const SPL::StreamKey& key) const
{
    SPL::StreamKey own = key;
    own.m_bSubStreamId = 0;
    for (const auto& [container, detectors] : m_Detectors)
        for (const auto& [detectorKey, detector] : detectors)
            if (SameStream(detectorKey, own))
                return detector;
    return nullptr;
}
} // namespace dump
