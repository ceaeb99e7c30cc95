// The PES packets of a generated stream as the containers find them: the container of the file runs over it as
// the demultiplexer's initial parse does (detection completed at the end), then from the start again, and every
// packet that a stream's carrier publishes is listed in file order.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace kolbrin_test
{
struct PesPacket
{
    // The key of the carrier: a PID key with its program for a transport stream, a stream-id key otherwise.
    SPL::StreamKey key;
    // Where the packet starts in the file (for a transport stream, the transport packet it begins in).
    LONGLONG llPosition = 0;
    // The 33-bit PTS in 90 kHz ticks, or TIME_NOT_SET.
    LONGLONG llPTS = TIME_NOT_SET;
};

// MPEG-2 transport streams, MPEG-2 program streams and MPEG-1 system streams; empty for a file it cannot read.
std::vector<PesPacket> ListPesPackets(const std::string& path);
} // namespace kolbrin_test
