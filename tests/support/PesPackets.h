// The PES packets of a generated stream as the containers find them: the container of the file runs over it as
// the demultiplexer's initial parse does (detection completed at the end), then from the start again, and every
// packet that a stream's carrier publishes is listed in file order, with the payload pieces the carrier hands on
// and the descriptor each stream was built with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"

namespace kolbrin_test
{
// A piece of a packet's payload as the carrier publishes it: one per chunk of the container (per transport
// packet, in a transport stream); pieces of no bytes are left out.
struct PesPiece
{
    // Where the piece's first byte lies in the file.
    LONGLONG llPosition = 0;
    // A copy of its bytes.
    std::vector<BYTE> bytes;
};

struct PesPacket
{
    // The key of the carrier: a PID key with its program for a transport stream, a stream-id key otherwise.
    SPL::StreamKey key;
    // Where the packet starts in the file (for a transport stream, the transport packet it begins in).
    LONGLONG llPosition = 0;
    // The 33-bit PTS in 90 kHz ticks, or TIME_NOT_SET.
    LONGLONG llPTS = TIME_NOT_SET;
    // The payload in order; the first piece starts the unit.
    std::vector<PesPiece> pieces;
};

// A stream the container built, with a copy of its descriptor (null when it has none).
struct PesStream
{
    SPL::StreamKey key;
    std::shared_ptr<const SPL::BaseStreamDescriptor> descriptor;
};

struct PesFile
{
    // In the container's order: by PID (a transport stream), else by key.
    std::vector<PesStream> streams;
    std::vector<PesPacket> packets;
};

// MPEG-2 transport streams, MPEG-2 program streams and MPEG-1 system streams; empty for a file it cannot read.
std::vector<PesPacket> ListPesPackets(const std::string& path);
PesFile ReadPesFile(const std::string& path);
} // namespace kolbrin_test
