// What the formats that run the transport stream container share ("demux", "detect", "mediatypes", and "probe"
// for its first answer): telling a transport stream by the container probe, which also measures its packet size,
// and running the container over the file as the demultiplexer's initial parse does, detection completed at the
// end.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Dump.h"
#include "containers/ts/TSProgramStream.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"

namespace dump
{
// The bytes the core hands its container probes.
constexpr std::size_t kProbeBytes = 256 * 1024;

// True for a transport stream; *packetSize is then the packet size the probe measured.
inline bool IsTransportStream(const dump::FileBytes& file, BYTE* packetSize)
{
    SPL_TS::TSStreamDescriptor probe;
    const UINT32 size = static_cast<UINT32>(file.size() < kProbeBytes ? file.size() : kProbeBytes);
    if (size == 0 || !probe.Detect(file.data(), size))
        return false;
    *packetSize = static_cast<BYTE>(probe.GetPacketSize());
    return true;
}

// The transport stream container over a file: Detect runs the initial parse, the streams are then the PID
// streams' elementary streams, and Feed runs the file again from the start, as the demultiplexer does after its
// initial parse.
template <class Transport = SPL_TS::TSTransportStream> class TransportDemux
{
public:
    using Processor =
        SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, Transport>;

    explicit TransportDemux(BYTE packetSize) : m_pProcessor(std::make_unique<Processor>())
    {
        m_pProcessor->GetConsumer().SetPacketSize(packetSize);
    }

    Transport& GetTransport() { return m_pProcessor->GetStream(); }
    Processor& GetProcessor() { return *m_pProcessor; }

    // The whole file through the container; before detection is completed, beforeCompletion sees the PES layer of
    // every PID stream, in PID order, while its detectors are still there.
    void Detect(const Options& options, const dump::FileBytes& file,
                const std::function<void(SPL_TS::TSStreamPID&)>& beforeCompletion = nullptr)
    {
        FeedPlain(*m_pProcessor, file, options);
        if (beforeCompletion)
            for (SPL_TS::TSStreamPID* pid : PIDStreams())
                beforeCompletion(*pid);
        GetTransport().CompleteDetection();
    }

    // The PID streams that carry PES packets, in PID order (by program for a PID two programs list).
    std::vector<SPL_TS::TSStreamPID*> PIDStreams()
    {
        std::vector<SPL_TS::TSStreamPID*> pids;
        for (const auto& entry : GetTransport().GetPIDStreamMap())
            if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(entry.second))
                pids.push_back(pid);
        return pids;
    }

    // The processor reset and the whole file fed again, then ended.
    void Feed(const Options& options, const dump::FileBytes& file)
    {
        m_pProcessor->Reset();
        FeedPlain(*m_pProcessor, file, options);
        m_pProcessor->EndOfStream();
    }

private:
    std::unique_ptr<Processor> m_pProcessor;
};
} // namespace dump
