/*
 * Recognises an MPEG-1 system stream within a single buffer by two independent probes, one
 * counting the pack headers that parse, the other counting audio and video packets along a chain.
 * Each call begins with a fresh parser and a zero count, so nothing carries over from one buffer
 * to the next. The detected mark is set on success alone; a failed probe leaves it as it was.
 */
#include "containers/ss/SSSystemStreamDescriptor.h"

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PacketChain.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSHdrPacket.h"

namespace SPL_SS
{
namespace
{
constexpr UINT32 kPacksWanted = 4;
constexpr UINT32 kPacketsWanted = 4;

// ISO/IEC 11172-1 2.4.4.2: audio streams 0xC0 to 0xDF, video streams 0xE0 to 0xEF.
bool IsAudioOrVideo(BYTE stream_id)
{
    return stream_id >= 0xC0 && stream_id <= 0xEF;
}
} // namespace

bool SSSystemStreamDescriptor::DetectByPack(const BYTE* data, UINT32 size)
{
    if (data == nullptr)
        return false;
    SPL_PS::PSProgramStreamParser parser;
    parser.SetData(data, size);
    SSHdrPack pack;
    UINT32 packs = 0;
    while (const BYTE* p = parser.FindNext())
    {
        // A unit that does not read as a pack header is passed over and leaves the count standing.
        if (pack.Read(p, parser.GetUnitSize()) && ++packs == kPacksWanted)
        {
            SetDetected(true);
            return true;
        }
    }
    return false;
}

bool SSSystemStreamDescriptor::DetectByPacket(const BYTE* data, UINT32 size)
{
    if (data == nullptr)
        return false;
    SPL_PS::PSProgramStreamParser parser;
    parser.SetData(data, size);
    SSHdrPacket packet;
    const auto read = [&packet](const BYTE* p, UINT32 n) { return packet.Read(p, n); };
    const BYTE* first = SPL_PS::FindFirstPacket(parser, read);
    if (first == nullptr)
        return false;
    UINT32 counted = 0;
    // The order of the tests matters: the count rises only for a packet with a length and an audio
    // or video id, so a padding packet (0xBE) adds nothing.
    const bool detected = SPL_PS::FollowPackets(
        parser, first, packet, read,
        [&] { return packet.packet_length != 0 && IsAudioOrVideo(packet.stream_id) && ++counted == kPacketsWanted; });
    if (detected)
        SetDetected(true);
    return detected;
}
} // namespace SPL_SS
