// Hand-made transport packets and PSI sections for the transport-stream tests.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace kolbrin_test::ts
{
using Bytes = std::vector<BYTE>;

// The 204-byte form of a 188-byte stream: 16 parity bytes behind every packet, each from parity() (all 0x47 by
// default, which a scan that ignored the packet spacing would take for sync bytes).
inline Bytes With204BytePackets(
    const Bytes& ts, const std::function<BYTE()>& parity = [] { return BYTE{0x47}; })
{
    Bytes out;
    out.reserve(ts.size() / 188 * 204);
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
        out.insert(out.end(), ts.begin() + static_cast<long>(at), ts.begin() + static_cast<long>(at + 188));
        for (int i = 0; i < 16; ++i)
            out.push_back(parity());
    }
    return out;
}

// CRC-32/MPEG-2 bit by bit, apart from the table-driven check under test.
inline UINT32 Crc32(const BYTE* data, size_t size)
{
    UINT32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<UINT32>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

inline void AppendCrc(Bytes& s)
{
    const UINT32 crc = Crc32(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<BYTE>(crc >> shift));
}

// A long-form section: the 8-byte header, the body and CRC_32, with section_length counting body and CRC.
inline Bytes Section(BYTE table_id, WORD extension, const Bytes& body, BYTE version = 0)
{
    const size_t length = 5 + body.size() + 4;
    Bytes s = {table_id,
               static_cast<BYTE>(0xB0 | ((length >> 8) & 0x0F)),
               static_cast<BYTE>(length),
               static_cast<BYTE>(extension >> 8),
               static_cast<BYTE>(extension),
               static_cast<BYTE>(0xC1 | ((version & 0x1F) << 1)),
               0x00,
               0x00};
    s.insert(s.end(), body.begin(), body.end());
    AppendCrc(s);
    return s;
}

inline void Put16(Bytes& b, unsigned high4, unsigned value12or13, unsigned bits)
{
    const unsigned v = (high4 << bits) | value12or13;
    b.push_back(static_cast<BYTE>(v >> 8));
    b.push_back(static_cast<BYTE>(v));
}

// The program loop of a PAT: each (program_number, PID) pair.
inline Bytes PatBody(const std::vector<std::pair<WORD, WORD>>& programs)
{
    Bytes body;
    for (const auto& [program, pid] : programs)
    {
        body.push_back(static_cast<BYTE>(program >> 8));
        body.push_back(static_cast<BYTE>(program));
        Put16(body, 0x7, pid, 13);
    }
    return body;
}

// A PAT of transport_stream_id 1.
inline Bytes Pat(const std::vector<std::pair<WORD, WORD>>& programs)
{
    return Section(0x00, 1, PatBody(programs));
}

struct PmtStream
{
    BYTE stream_type;
    WORD pid;
    Bytes es_info;
};

inline Bytes PmtBody(WORD pcr_pid, const Bytes& program_info, const std::vector<PmtStream>& streams)
{
    Bytes b;
    Put16(b, 0x7, pcr_pid, 13);
    Put16(b, 0xF, static_cast<unsigned>(program_info.size()), 12);
    b.insert(b.end(), program_info.begin(), program_info.end());
    for (const PmtStream& s : streams)
    {
        b.push_back(s.stream_type);
        Put16(b, 0x7, s.pid, 13);
        Put16(b, 0xF, static_cast<unsigned>(s.es_info.size()), 12);
        b.insert(b.end(), s.es_info.begin(), s.es_info.end());
    }
    return b;
}

inline Bytes Pmt(WORD program_number, WORD pcr_pid, const std::vector<PmtStream>& streams,
                 const Bytes& program_info = {})
{
    return Section(0x02, program_number, PmtBody(pcr_pid, program_info, streams));
}

// A 188-byte packet: header, optional adaptation field (its bytes after the length byte), payload, 0xFF stuffing.
inline Bytes Packet(WORD pid, BYTE cc, bool pusi, const Bytes& payload, const Bytes* adaptation = nullptr)
{
    Bytes p = {0x47, static_cast<BYTE>((pusi ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid),
               static_cast<BYTE>((adaptation != nullptr ? 0x30 : 0x10) | (cc & 0x0F))};
    if (adaptation != nullptr)
    {
        p.push_back(static_cast<BYTE>(adaptation->size()));
        p.insert(p.end(), adaptation->begin(), adaptation->end());
    }
    p.insert(p.end(), payload.begin(), payload.end());
    p.resize(188, 0xFF);
    return p;
}

// A packet whose payload starts a section: pointer_field 0, the section, then stuffing.
inline Bytes SectionPacket(WORD pid, BYTE cc, const Bytes& section)
{
    Bytes payload = {0};
    payload.insert(payload.end(), section.begin(), section.end());
    return Packet(pid, cc, true, payload);
}

inline Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
} // namespace kolbrin_test::ts
