#include "containers/ps/DetectPES.h"

#include "containers/ps/PSPackHeader.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PacketChain.h"

namespace SPL_PS
{
namespace
{
constexpr UINT32 kPacketsWanted = 16;
// Up to 25 start codes passed over per packet counted, as in video carried in unbounded packets.
constexpr UINT32 kPassedPerPacket = 25;
// A program stream's PES packet is followed by its length only with more than this behind it.
constexpr UINT32 kFollowRoom = 32;
} // namespace

bool DetectPES::DetectProgramStream(const BYTE* data, UINT32 size)
{
    if (data == nullptr)
        return false;
    PSProgramStreamParser parser;
    parser.SetData(data, size);
    PSPackHeader pack;
    PSPesPacket pes;
    bool packSeen = false;
    bool pesSeen = false;
    while (const BYTE* p = parser.FindNext())
    {
        const UINT32 remaining = parser.GetUnitSize();
        if (pack.Read(p, remaining))
        {
            if (pesSeen)
                return true;
            packSeen = true;
            continue;
        }
        if (!pes.Read(p, remaining, true))
            continue;
        if (pes.PES_packet_length == 0)
        {
            pesSeen = true;
            continue;
        }
        const UINT32 packetSize = pes.GetPacketSize();
        if (remaining <= packetSize + kFollowRoom)
            continue;
        parser.Skip(static_cast<INT32>(packetSize));
        const BYTE* next = parser.FindNext();
        if (next == nullptr)
            return false;
        const UINT32 left = parser.GetUnitSize();
        if (pack.Read(next, left))
            return true;
        if (pes.Read(next, left, true))
        {
            pesSeen = true;
            if (packSeen)
                return true;
        }
    }
    return false;
}

bool DetectPES::Detect(const BYTE* data, UINT32 size)
{
    if (data == nullptr)
        return false;
    PSProgramStreamParser parser;
    parser.SetData(data, size);
    PSPesPacket pes;
    const auto read = [&pes](const BYTE* p, UINT32 n) { return pes.Read(p, n, true); };
    const BYTE* first = FindFirstPacket(parser, read);
    // Padding is what any program stream may begin with; a sequence of PES packets does not.
    if (first == nullptr || pes.stream_id == PSPesPacket::STREAM_ID_PADDING)
        return false;
    UINT32 counted = 0;
    // Start codes passed over inside unbounded packets: a few per packet in video, whose start codes no PES
    // header reads at.
    UINT32 passed = 0;
    return FollowPackets(
        parser, first, pes, read,
        [&]
        {
            ++counted;
            return counted >= kPacketsWanted && counted > passed / kPassedPerPacket;
        },
        &passed);
}
} // namespace SPL_PS
