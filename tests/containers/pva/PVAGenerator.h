// Writes PVA files, which ffmpeg reads but cannot write: "AV" packets of stream id 1 carrying pieces of an MPEG-2
// video elementary stream, a 32-bit PTS on each packet that starts a picture, and of stream id 2 each carrying one
// complete PES packet of MPEG audio frames with its PTS; the packets interleaved by time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kolbrin_test
{
class PVAGenerator
{
public:
    // The largest length field the format allows (bytes after the 8-byte fixed header).
    static constexpr std::size_t MAX_LENGTH = 6136;
    static constexpr std::uint32_t VIDEO_PTS_BASE = 900000; // 10 s
    static constexpr std::uint32_t AUDIO_PTS_BASE = 900000;

    struct Options
    {
        // The largest piece of video per packet; a picture longer than this goes on in packets without a PTS.
        std::size_t videoPiece = MAX_LENGTH - 4;
        std::size_t audioFramesPerPacket = 2;
    };

    struct Packet
    {
        std::uint8_t streamId;
        bool hasPTS;
        std::uint32_t pts; // 90 kHz: the video packet's own PTS, or that of the PES header in an audio packet
        std::size_t position;
    };

    // Builds the file from an MPEG-2 video elementary stream and an MPEG-1 Layer II stream.
    PVAGenerator(const std::vector<std::uint8_t>& video, const std::vector<std::uint8_t>& audio, Options options)
    {
        struct Item
        {
            std::int64_t time;
            std::uint8_t streamId;
            std::vector<std::uint8_t> body;
            bool hasPTS;
            std::uint32_t pts;
        };
        std::vector<Item> items;
        int picture = 0;
        for (const Piece& p : VideoPieces(video))
        {
            // Sent one picture ahead of its decoding time.
            const std::int64_t time = static_cast<std::int64_t>(VIDEO_PTS_BASE) + (picture - 1) * 3600;
            for (std::size_t at = p.begin; at < p.end; at += options.videoPiece)
            {
                const std::size_t end = std::min(p.end, at + options.videoPiece);
                items.push_back(Item{time, 1, std::vector<std::uint8_t>(video.data() + at, video.data() + end),
                                     at == p.begin, p.pts});
            }
            ++picture;
        }
        const std::vector<std::pair<std::size_t, std::size_t>> frames = AudioFrames(audio);
        for (std::size_t i = 0; i < frames.size(); i += options.audioFramesPerPacket)
        {
            const std::size_t last = std::min(frames.size(), i + options.audioFramesPerPacket) - 1;
            const std::uint32_t pts = AUDIO_PTS_BASE + static_cast<std::uint32_t>(i) * 2160; // 1152 samples, 48 kHz
            std::vector<std::uint8_t> frameBytes(audio.data() + frames[i].first,
                                                 audio.data() + frames[last].first + frames[last].second);
            items.push_back(Item{pts, 2, PESPacket(frameBytes, pts), true, pts});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time < b.time; });
        std::uint8_t counter[3] = {};
        for (const Item& item : items)
        {
            m_Packets.push_back(Packet{item.streamId, item.hasPTS, item.pts, m_File.size()});
            const bool ptsField = item.streamId == 1 && item.hasPTS;
            const std::size_t length = item.body.size() + (ptsField ? 4 : 0);
            const std::uint8_t header[8] = {0x41,
                                            0x56,
                                            item.streamId,
                                            counter[item.streamId]++,
                                            0x55,
                                            static_cast<std::uint8_t>(item.hasPTS ? 0x10 : 0x00),
                                            static_cast<std::uint8_t>(length >> 8),
                                            static_cast<std::uint8_t>(length)};
            m_File.insert(m_File.end(), header, header + 8);
            if (ptsField)
                for (int shift = 24; shift >= 0; shift -= 8)
                    m_File.push_back(static_cast<std::uint8_t>(item.pts >> shift));
            m_File.insert(m_File.end(), item.body.begin(), item.body.end());
        }
    }

    const std::vector<std::uint8_t>& File() const { return m_File; }
    const std::vector<Packet>& Packets() const { return m_Packets; }
    // The PTS values written for one stream id, in file order.
    std::vector<std::uint32_t> PTSOf(std::uint8_t streamId) const
    {
        std::vector<std::uint32_t> pts;
        for (const Packet& p : m_Packets)
            if (p.streamId == streamId && p.hasPTS)
                pts.push_back(p.pts);
        return pts;
    }
    bool Write(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_File.data()), static_cast<std::streamsize>(m_File.size()));
        return static_cast<bool>(out);
    }

private:
    struct Piece
    {
        std::size_t begin;
        std::size_t end;
        std::uint32_t pts;
    };

    // The stream cut before each picture, the sequence and GOP headers that precede a picture going with it; a
    // picture's PTS counts its temporal_reference from the start of its GOP (ISO/IEC 13818-2 6.3.9).
    static std::vector<Piece> VideoPieces(const std::vector<std::uint8_t>& v)
    {
        std::vector<Piece> pieces;
        bool cutMade = false;
        int decoded = 0;
        int gopStart = 0;
        for (std::size_t i = 0; i + 5 < v.size(); ++i)
        {
            if (v[i] != 0 || v[i + 1] != 0 || v[i + 2] != 1)
                continue;
            const std::uint8_t code = v[i + 3];
            if (code != 0xB3 && code != 0xB8 && code != 0x00)
                continue;
            if (!cutMade)
            {
                if (!pieces.empty())
                    pieces.back().end = i;
                pieces.push_back(Piece{i, v.size(), 0});
                cutMade = true;
            }
            if (code == 0xB8)
                gopStart = decoded;
            if (code == 0x00)
            {
                const int temporalReference = (v[i + 4] << 2) | (v[i + 5] >> 6);
                pieces.back().pts = VIDEO_PTS_BASE + static_cast<std::uint32_t>(gopStart + temporalReference) * 3600;
                ++decoded;
                cutMade = false;
            }
        }
        return pieces;
    }

    // (offset, size) of each MPEG-1 Layer II frame (ISO/IEC 11172-3 2.4.3.1: 144 * bitrate / rate + padding).
    static std::vector<std::pair<std::size_t, std::size_t>> AudioFrames(const std::vector<std::uint8_t>& a)
    {
        static const unsigned kBitrate[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
        static const unsigned kRate[4] = {44100, 48000, 32000, 0};
        std::vector<std::pair<std::size_t, std::size_t>> frames;
        std::size_t at = 0;
        while (at + 4 <= a.size())
        {
            if (a[at] != 0xFF || (a[at + 1] & 0xFE) != 0xFC)
                break;
            const unsigned bitrate = kBitrate[a[at + 2] >> 4];
            const unsigned rate = kRate[(a[at + 2] >> 2) & 3];
            if (bitrate == 0 || rate == 0)
                break;
            const std::size_t size = 144000u * bitrate / rate + ((a[at + 2] >> 1) & 1);
            if (at + size > a.size())
                break;
            frames.emplace_back(at, size);
            at += size;
        }
        return frames;
    }

    // A PES packet of stream_id 0xC0 with a PTS (ISO/IEC 13818-1 2.4.3.6).
    static std::vector<std::uint8_t> PESPacket(const std::vector<std::uint8_t>& payload, std::uint32_t pts)
    {
        const std::uint64_t p = pts;
        const std::size_t length = 8 + payload.size();
        std::vector<std::uint8_t> b = {0x00,
                                       0x00,
                                       0x01,
                                       0xC0,
                                       static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length),
                                       0x80,
                                       0x80,
                                       0x05,
                                       static_cast<std::uint8_t>(0x21 | ((p >> 29) & 0x0E)),
                                       static_cast<std::uint8_t>(p >> 22),
                                       static_cast<std::uint8_t>(0x01 | ((p >> 14) & 0xFE)),
                                       static_cast<std::uint8_t>(p >> 7),
                                       static_cast<std::uint8_t>(0x01 | ((p << 1) & 0xFE))};
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    }

    std::vector<std::uint8_t> m_File;
    std::vector<Packet> m_Packets;
};
} // namespace kolbrin_test
