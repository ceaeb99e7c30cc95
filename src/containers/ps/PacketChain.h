// How the container probes find their first packet, and the chain that the PES-sequence probe and the MPEG-1
// packet probe follow from it: from one packet to the start code at which its length ends, with a header read at
// each.
#pragma once

#include "containers/ps/PSProgramStreamParser.h"
#include "platform/Types.h"

namespace SPL_PS
{
// The first unit start the parser finds at which read (data, size) answers true, or null.
template <class Parser, class Read> const BYTE* FindFirstPacket(Parser& parser, Read read)
{
    while (const BYTE* p = parser.FindNext())
        if (read(p, parser.GetUnitSize()))
            return p;
    return nullptr;
}

// Follows the packets from current, whose header the record holds: skips the packet's size, or 4 bytes when it is
// 0 (an unbounded packet, which ends only at a start code that reads), and reads at the next start code. A bounded
// packet must be followed exactly where its size ends by a header that reads; within an unbounded packet a start
// code that does not read is passed over and counted in *passed. Each header read so is handed to counted, which
// answers true to end the chain with true; the chain ends with false at the first packet that breaks it and where
// no start code is left.
template <class Header, class Read, class Counted>
bool FollowPackets(PSProgramStreamParser& parser, const BYTE* current, const Header& header, Read read, Counted counted,
                   UINT32* passed = nullptr)
{
    constexpr UINT32 kUnboundedSkip = 4;
    UINT32 size = header.GetPacketSize();
    for (;;)
    {
        parser.Skip(static_cast<INT32>(size != 0 ? size : kUnboundedSkip));
        const BYTE* next = parser.FindNext();
        if (next == nullptr)
            return false;
        const bool reads = read(next, parser.GetUnitSize());
        if (size != 0)
        {
            if (next != current + size || !reads)
                return false;
        }
        else if (!reads)
        {
            if (passed != nullptr)
                ++*passed;
            continue;
        }
        if (counted())
            return true;
        current = next;
        size = header.GetPacketSize();
    }
}
} // namespace SPL_PS
