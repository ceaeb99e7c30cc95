// Hand-made program-stream syntax for the container tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Types.h"

namespace pes_test
{
using Bytes = std::vector<BYTE>;

// A 5-byte time stamp field: the 4-bit prefix, the 33 bits in three parts, each followed by a marker bit of 1.
inline Bytes TimeStamp(BYTE prefix, ULONGLONG v)
{
    return {static_cast<BYTE>(static_cast<ULONGLONG>(prefix << 4) | ((v >> 29) & 0x0E) | 1), static_cast<BYTE>(v >> 22),
            static_cast<BYTE>(((v >> 14) & 0xFE) | 1), static_cast<BYTE>(v >> 7), static_cast<BYTE>(((v << 1) & 0xFE) | 1)};
}

struct Pes
{
    BYTE streamId = 0xE0;
    Bytes payload;
    int ptsDtsFlags = 0;
    ULONGLONG pts = 0;
    ULONGLONG dts = 0;
    BYTE stuffing = 0;     // extra PES header bytes (0xFF) after the time stamps
    bool unbounded = false; // PES_packet_length 0

    // The packet's bytes; PES_packet_length counts everything after it.
    Bytes Build() const
    {
        Bytes header;
        if (ptsDtsFlags == 2)
            header = TimeStamp(2, pts);
        else if (ptsDtsFlags == 3)
        {
            header = TimeStamp(3, pts);
            const Bytes d = TimeStamp(1, dts);
            header.insert(header.end(), d.begin(), d.end());
        }
        header.insert(header.end(), stuffing, 0xFF);
        const size_t length = 3 + header.size() + payload.size();
        Bytes b = {0, 0, 1, streamId, static_cast<BYTE>(unbounded ? 0 : length >> 8),
                   static_cast<BYTE>(unbounded ? 0 : length), 0x81, static_cast<BYTE>(ptsDtsFlags << 6),
                   static_cast<BYTE>(header.size())};
        // Appended byte by byte: g++ 12 sees a bogus overflow in the range inserts here.
        b.reserve(b.size() + header.size() + payload.size());
        for (BYTE x : header)
            b.push_back(x);
        for (BYTE x : payload)
            b.push_back(x);
        return b;
    }
    UINT32 HeaderSize() const
    {
        return 9 + stuffing + (ptsDtsFlags == 2 ? 5 : ptsDtsFlags == 3 ? 10 : 0);
    }
};

// An MPEG-2 pack header without stuffing (14 bytes).
inline Bytes PackHeader(ULONGLONG scr, UINT32 extension, UINT32 muxRate)
{
    return {0, 0, 1, 0xBA,
            static_cast<BYTE>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
            static_cast<BYTE>(scr >> 20),
            static_cast<BYTE>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
            static_cast<BYTE>(scr >> 5),
            static_cast<BYTE>(((scr << 3) & 0xF8) | 0x04 | ((extension >> 7) & 0x03)),
            static_cast<BYTE>((extension << 1) | 1),
            static_cast<BYTE>(muxRate >> 14),
            static_cast<BYTE>(muxRate >> 6),
            static_cast<BYTE>((muxRate << 2) | 0x03),
            0xF8};
}

// A system header listing the given stream_ids.
inline Bytes SystemHeader(const Bytes& streamIds, UINT32 rateBound = 0x1234)
{
    const size_t length = 6 + 3 * streamIds.size();
    Bytes b = {0, 0, 1, 0xBB, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length),
               static_cast<BYTE>(0x80 | (rateBound >> 15)), static_cast<BYTE>(rateBound >> 7),
               static_cast<BYTE>((rateBound << 1) | 1), 0x04 | 0x01, 0xE1, 0xFF};
    for (BYTE id : streamIds)
        b.insert(b.end(), {id, 0xE0, 0x20});
    return b;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline Bytes Cut(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}

inline Bytes WithByte(Bytes b, size_t at, BYTE value)
{
    b[at] = value;
    return b;
}

inline Bytes Filler(size_t n, BYTE seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(seed + i * 7); // never 00 00 01
    return b;
}
} // namespace pes_test

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

#include "streamlib/ParserProcessorBase.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/StreamState.h"

namespace pes_test
{
// Feeds the bytes as a caller with a window does: what the processor did not process is presented again with
// more data, and an unconsumed skip is dropped from the following input. Every chunk points into file.
inline void Feed(SPL::ParserProcessorBase& processor, const Bytes& file, const std::function<UINT32()>& nextChunk)
{
    SPL::FeedWindowed(processor, file.data(), file.size(), nextChunk, SPL::FeedEnd::KeepOpen);
}

// Chunk plans: the whole input, fixed sizes, and random sizes.
inline std::vector<std::pair<std::string, std::function<UINT32()>>> ChunkPlans()
{
    std::vector<std::pair<std::string, std::function<UINT32()>>> plans = {
        {"whole", [] { return 0x7FFFFFFFu; }}};
    for (UINT32 n : {1u, 5u, 35u, 64u, 333u, 4096u})
        plans.emplace_back("chunk " + std::to_string(n), [n] { return n; });
    for (UINT32 seed : {1u, 2u, 3u})
    {
        auto rng = std::make_shared<std::mt19937>(seed);
        plans.emplace_back("random " + std::to_string(seed), [rng] { return 1 + (*rng)() % 300; });
    }
    return plans;
}

// What a carrier published: the state (Packet or Payload of the carrier's state) and the event's position, data
// and length.
template <class State> struct Published
{
    State state;
    LONGLONG position;
    const BYTE* data;
    UINT32 length;
};

template <class Carrier>
class Recorder : public SPL::BaseNotify
{
public:
    using State = decltype(std::declval<const Carrier&>().GetState());
    using Entry = Published<State>;

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* carrier = dynamic_cast<Carrier*>(source);
        ASSERT_NE(carrier, nullptr);
        const SPL::BaseEvent* e = carrier->GetEvent();
        seen.push_back({carrier->GetState(), e->m_llPosition, e->m_pData, e->m_dwLength});
    }
    std::vector<State> States() const
    {
        std::vector<State> s;
        for (const Entry& p : seen)
            s.push_back(p.state);
        return s;
    }
    // The payload bytes in the order published.
    Bytes Payload() const
    {
        Bytes b;
        for (const Entry& p : seen)
            if (p.state == State::Payload)
                b.insert(b.end(), p.data, p.data + p.length);
        return b;
    }
    std::vector<Entry> seen;
};
} // namespace pes_test
