// Files of bare PES packets, one after another, which ffmpeg has no muxer for: the PES packets that one PID of a
// transport stream carries, or the PES packets of a program stream without its pack and system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolbrin_test
{
// The payloads of the PID's packets from its first payload_unit_start_indicator on, in file order: its PES
// packets as they were cut into the packets. packetSize is the spacing of the sync bytes (188, 192, 204) and lead
// the bytes before the first one (4 for the arrival time stamp of 192-byte packets).
inline std::vector<std::uint8_t> PesOfPID(const std::vector<std::uint8_t>& ts, std::uint16_t pid,
                                          std::size_t packetSize = 188, std::size_t lead = 0)
{
    std::vector<std::uint8_t> pes;
    bool started = false;
    for (std::size_t at = lead; at + 188 <= ts.size(); at += packetSize)
    {
        const std::uint8_t* p = ts.data() + at;
        if (p[0] != 0x47 || (((p[1] & 0x1F) << 8) | p[2]) != pid)
            continue;
        const bool unitStart = (p[1] & 0x40) != 0;
        const int adaptationFieldControl = (p[3] >> 4) & 3;
        // ISO/IEC 13818-1 2.4.3.2: an adaptation field (control 2 or 3) comes first, its length byte included.
        std::size_t offset = 4;
        if ((adaptationFieldControl & 2) != 0)
            offset += 1 + p[4];
        if ((adaptationFieldControl & 1) == 0 || offset >= 188)
            continue;
        started = started || unitStart;
        if (started)
            pes.insert(pes.end(), p + offset, p + 188);
    }
    return pes;
}

// The program stream's PES packets, padding packets too unless left out, without the pack headers (MPEG-2 or
// MPEG-1), system headers and end codes between them. Stops at the first bytes that are none of these.
inline std::vector<std::uint8_t> PesOfProgramStream(const std::vector<std::uint8_t>& ps, bool keepPadding = true)
{
    std::vector<std::uint8_t> pes;
    std::size_t at = 0;
    while (at + 6 <= ps.size() && ps[at] == 0 && ps[at + 1] == 0 && ps[at + 2] == 1)
    {
        const std::uint8_t code = ps[at + 3];
        std::size_t size = 0;
        if (code == 0xB9)
            size = 4;
        else if (code == 0xBA)
            // ISO/IEC 13818-1 2.5.3.3: 14 bytes and pack_stuffing_length; ISO/IEC 11172-1 2.4.3.2: 12 bytes.
            size = (ps[at + 4] & 0xC0) == 0x40 ? (at + 14 <= ps.size() ? 14u + (ps[at + 13] & 7) : 14u) : 12u;
        else if (code >= 0xBB)
            size = 6u + ((std::uint32_t{ps[at + 4]} << 8) | ps[at + 5]);
        else
            break;
        if (at + size > ps.size())
            break;
        if (code >= 0xBC && (keepPadding || code != 0xBE))
            pes.insert(pes.end(), ps.begin() + static_cast<std::ptrdiff_t>(at),
                       ps.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return pes;
}
} // namespace kolbrin_test
