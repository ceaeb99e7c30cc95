// The faults a broadcast chain brings into a transport stream, made in a generated one held as bytes: lost,
// repeated and corrupted packets, continuity jumps, scrambled packets, a PES header cut by the end of a packet,
// and a stream stripped of its tables. Packets are 188 bytes from the sync byte; a 192-byte packet carries its
// 4-byte arrival time stamp before them, and a packet made anew takes the time stamp of the one it follows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace kolbrin_test::ts
{
class TSErrorInjection
{
public:
    static constexpr size_t npos = SIZE_MAX;
    static constexpr size_t kTSPacket = 188;

    // bytes: whole packets of packetSize (188, 192 or 204) bytes; a partial packet at the end is cut off.
    TSErrorInjection(std::vector<BYTE> bytes, size_t packetSize)
        : m_Bytes(std::move(bytes)), m_nPacketSize(packetSize), m_nLead(packetSize == 192 ? 4 : 0)
    {
        m_Bytes.resize(m_Bytes.size() / m_nPacketSize * m_nPacketSize);
    }

    const std::vector<BYTE>& Bytes() const { return m_Bytes; }
    size_t PacketSize() const { return m_nPacketSize; }
    size_t PacketCount() const { return m_Bytes.size() / m_nPacketSize; }
    // Where packet i starts in the bytes (its time stamp, for 192-byte packets).
    size_t Offset(size_t i) const { return i * m_nPacketSize; }
    // The packet's 188 bytes from the sync byte.
    BYTE* Packet(size_t i) { return m_Bytes.data() + Offset(i) + m_nLead; }
    const BYTE* Packet(size_t i) const { return m_Bytes.data() + Offset(i) + m_nLead; }

    WORD PID(size_t i) const { return static_cast<WORD>(((Packet(i)[1] & 0x1F) << 8) | Packet(i)[2]); }
    bool UnitStart(size_t i) const { return (Packet(i)[1] & 0x40) != 0; }
    BYTE Counter(size_t i) const { return Packet(i)[3] & 0x0F; }
    bool HasPayload(size_t i) const { return (Packet(i)[3] & 0x10) != 0 && PayloadOffset(i) < kTSPacket; }
    // The payload's offset from the sync byte (188 when the adaptation field fills the packet).
    size_t PayloadOffset(size_t i) const
    {
        const BYTE* p = Packet(i);
        if ((p[3] & 0x20) == 0)
            return 4;
        const size_t offset = 5 + static_cast<size_t>(p[4]);
        return offset < kTSPacket ? offset : kTSPacket;
    }
    std::vector<BYTE> Payload(size_t i) const
    {
        if (!HasPayload(i))
            return {};
        return std::vector<BYTE>(Packet(i) + PayloadOffset(i), Packet(i) + kTSPacket);
    }

    // The packets of the PID, in order.
    std::vector<size_t> PacketsOf(WORD pid) const
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < PacketCount(); ++i)
            if (PID(i) == pid)
                found.push_back(i);
        return found;
    }
    // The n-th packet of the PID (from 0) that has payload and, as asked, starts a unit or continues one; npos
    // when there is none.
    size_t Find(WORD pid, size_t n, bool unitStart) const
    {
        for (size_t i = 0; i < PacketCount(); ++i)
            if (PID(i) == pid && HasPayload(i) && UnitStart(i) == unitStart && n-- == 0)
                return i;
        return npos;
    }

    void DropPacket(size_t i) { Erase(i); }

    // copies 1: the packet is sent twice, as ISO/IEC 13818-1 2.4.3.3 allows; 2: a third time as well, with the
    // same counter, which no multiplexer may do.
    void RepeatPacket(size_t i, size_t copies)
    {
        const std::vector<BYTE> packet = Whole(i);
        for (size_t c = 0; c < copies; ++c)
            Insert(i + 1, packet);
    }

    // Packets of the PID with the counters given, payload only, no unit start, inserted before packet i (each
    // after the one before): {0, 1, 2, 7} holds one gap.
    void AddPackets(WORD pid, size_t i, const std::vector<BYTE>& counters)
    {
        for (size_t c = 0; c < counters.size(); ++c)
        {
            std::vector<BYTE> packet = TimeStampOf(i + c);
            const BYTE header[4] = {0x47, static_cast<BYTE>(pid >> 8), static_cast<BYTE>(pid),
                                    static_cast<BYTE>(0x10 | (counters[c] & 0x0F))};
            packet.insert(packet.end(), header, header + 4);
            packet.resize(m_nPacketSize, 0xFF);
            Insert(i + c, packet);
        }
    }

    void SetTransportError(size_t i) { Packet(i)[1] |= 0x80; }
    // control: the transport_scrambling_control value (1 to 3).
    void SetScrambling(size_t i, BYTE control)
    {
        Packet(i)[3] = static_cast<BYTE>((Packet(i)[3] & 0x3F) | (control << 6));
    }

    // Packet i starts a PES packet; it is rewritten so that its payload ends after the first `keep` bytes of that
    // PES packet, its adaptation field (kept fields, then stuffing) filling the rest, and a new packet of the PID
    // follows it with the remaining payload bytes. The counters of the PID's later packets move on by one, so the
    // stream stays valid. keep must cut the PES header: at least 1 byte and fewer than the header's. Answers
    // false, changing nothing, when the packet does not allow it.
    bool SplitPESHeader(size_t i, size_t keep)
    {
        if (!UnitStart(i) || !HasPayload(i))
            return false;
        const std::vector<BYTE> payload = Payload(i);
        if (payload.size() < 9 || payload[0] != 0 || payload[1] != 0 || payload[2] != 1)
            return false;
        const size_t headerSize = 9 + static_cast<size_t>(payload[8]);
        const std::vector<BYTE> fields = AdaptationFields(i);
        if (keep == 0 || keep >= headerSize || keep >= payload.size() || fields.size() + keep > kTSPacket - 5)
            return false;

        const BYTE* p = Packet(i);
        const WORD pid = PID(i);
        const BYTE counter = Counter(i);
        std::vector<BYTE> first = TimeStampOf(i + 1); // its own
        Append(first, p[1], p[2], static_cast<BYTE>((p[3] & 0xC0) | 0x30 | counter), fields,
               std::vector<BYTE>(payload.begin(), payload.begin() + static_cast<long>(keep)));
        const std::vector<BYTE> rest(payload.begin() + static_cast<long>(keep), payload.end());
        std::vector<BYTE> second = TimeStampOf(i + 1);
        Append(second, static_cast<BYTE>(p[1] & ~0x40), p[2],
               static_cast<BYTE>((p[3] & 0xC0) | (rest.size() < kTSPacket - 4 ? 0x30 : 0x10) | ((counter + 1) & 0x0F)),
               {}, rest);

        for (size_t j = i + 1; j < PacketCount(); ++j)
            if (PID(j) == pid)
                Packet(j)[3] = static_cast<BYTE>((Packet(j)[3] & 0xF0) | ((Packet(j)[3] + 1) & 0x0F));
        Replace(i, first);
        Insert(i + 1, second);
        return true;
    }

    // Removes every table: PIDs 0x0000 to 0x001F (PAT, CAT, TSDT and the DVB SI tables of ETSI EN 300 468 5.1.3)
    // and the PMT and network PIDs that the PATs name. Answers the PIDs removed.
    std::set<WORD> RemovePSI()
    {
        std::set<WORD> pids;
        for (WORD pid = 0; pid < 0x20; ++pid)
            pids.insert(pid);
        for (size_t i = 0; i < PacketCount(); ++i)
            if (PID(i) == 0)
                ReadPAT(i, &pids);
        std::vector<BYTE> kept;
        kept.reserve(m_Bytes.size());
        for (size_t i = 0; i < PacketCount(); ++i)
            if (pids.count(PID(i)) == 0)
                kept.insert(kept.end(), m_Bytes.begin() + static_cast<long>(Offset(i)),
                            m_Bytes.begin() + static_cast<long>(Offset(i) + m_nPacketSize));
        m_Bytes.swap(kept);
        return pids;
    }

private:
    std::vector<BYTE> Whole(size_t i) const
    {
        return std::vector<BYTE>(m_Bytes.begin() + static_cast<long>(Offset(i)),
                                 m_Bytes.begin() + static_cast<long>(Offset(i) + m_nPacketSize));
    }
    // The time stamp a packet made before packet i takes: that of the packet before it (or of packet i at the
    // start); none for 188 and 204-byte packets.
    std::vector<BYTE> TimeStampOf(size_t i) const
    {
        if (m_nLead == 0 || PacketCount() == 0)
            return {};
        const size_t from = i == 0 ? 0 : (i - 1 < PacketCount() ? i - 1 : PacketCount() - 1);
        return std::vector<BYTE>(m_Bytes.begin() + static_cast<long>(Offset(from)),
                                 m_Bytes.begin() + static_cast<long>(Offset(from) + m_nLead));
    }
    void Insert(size_t i, const std::vector<BYTE>& packet)
    {
        m_Bytes.insert(m_Bytes.begin() + static_cast<long>(Offset(i)), packet.begin(), packet.end());
    }
    void Erase(size_t i)
    {
        m_Bytes.erase(m_Bytes.begin() + static_cast<long>(Offset(i)),
                      m_Bytes.begin() + static_cast<long>(Offset(i) + m_nPacketSize));
    }
    void Replace(size_t i, const std::vector<BYTE>& packet)
    {
        std::copy(packet.begin(), packet.end(), m_Bytes.begin() + static_cast<long>(Offset(i)));
    }

    // A packet from its header bytes 1 to 3, an adaptation field of the fields given (flags byte first, or none)
    // stuffed so that the payload ends the 188 bytes, and the payload. Without the adaptation field bit the
    // payload must fill the packet. A packet of 204 bytes gets its 16 trailing bytes as 0xFF.
    void Append(std::vector<BYTE>& out, BYTE b1, BYTE b2, BYTE b3, std::vector<BYTE> fields,
                const std::vector<BYTE>& payload) const
    {
        out.insert(out.end(), {0x47, b1, b2, b3});
        if ((b3 & 0x20) != 0)
        {
            const size_t length = kTSPacket - 5 - payload.size();
            if (fields.empty() && length != 0)
                fields.push_back(0x00);
            out.push_back(static_cast<BYTE>(length));
            out.insert(out.end(), fields.begin(), fields.end());
            out.resize(out.size() + (length - fields.size()), 0xFF);
        }
        out.insert(out.end(), payload.begin(), payload.end());
        out.resize(out.size() + (m_nPacketSize - m_nLead - kTSPacket), 0xFF);
    }

    // The adaptation field's bytes after its length byte without its stuffing: the flags byte and the fields
    // that the flags announce (ISO/IEC 13818-1 2.4.3.4); empty when there is no field or it is empty.
    std::vector<BYTE> AdaptationFields(size_t i) const
    {
        const BYTE* p = Packet(i);
        if ((p[3] & 0x20) == 0 || p[4] == 0)
            return {};
        const size_t length = p[4];
        const BYTE* f = p + 5;
        size_t used = 1;
        const BYTE flags = f[0];
        if ((flags & 0x10) != 0)
            used += 6; // PCR
        if ((flags & 0x08) != 0)
            used += 6; // OPCR
        if ((flags & 0x04) != 0)
            used += 1; // splice_countdown
        if ((flags & 0x02) != 0 && used < length)
            used += 1 + f[used]; // transport_private_data
        if ((flags & 0x01) != 0 && used < length)
            used += 1 + f[used]; // adaptation_field_extension
        if (used > length)
            used = length;
        return std::vector<BYTE>(f, f + used);
    }

    // The program_map_PIDs and the network_PID of a PAT section that starts in packet i.
    void ReadPAT(size_t i, std::set<WORD>* pids) const
    {
        if (!UnitStart(i) || !HasPayload(i))
            return;
        const BYTE* p = Packet(i);
        size_t at = PayloadOffset(i);
        at += 1 + static_cast<size_t>(p[at]); // pointer_field
        if (at + 8 > kTSPacket || p[at] != 0x00)
            return;
        const size_t sectionLength = (static_cast<size_t>(p[at + 1] & 0x0F) << 8) | p[at + 2];
        size_t end = at + 3 + sectionLength;
        if (sectionLength < 9)
            return;
        end -= 4; // CRC_32
        if (end > kTSPacket)
            end = kTSPacket;
        for (size_t e = at + 8; e + 4 <= end; e += 4)
            pids->insert(static_cast<WORD>(((p[e + 2] & 0x1F) << 8) | p[e + 3]));
    }

    std::vector<BYTE> m_Bytes;
    size_t m_nPacketSize;
    size_t m_nLead;
};
} // namespace kolbrin_test::ts
