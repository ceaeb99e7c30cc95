// What the formats that look into transport streams share ("probe" for its first answer, "detect" with a hint,
// "demux" for the scan tree's streams): telling a transport stream by the container probe, which also measures its
// packet size, and the PID streams of a transport stream container.
#pragma once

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

// The PID streams of a transport stream container that carry PES packets, in PID order (by program for a PID
// two programs list).
inline std::vector<SPL_TS::TSStreamPID*> PIDStreams(SPL_TS::TSTransportStream& ts)
{
    std::vector<SPL_TS::TSStreamPID*> pids;
    for (const auto& entry : ts.GetPIDStreamMap())
        if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(entry.second))
            pids.push_back(pid);
    return pids;
}
} // namespace dump
