// What ffmpeg says of the streams in the generated program streams, MPEG-1 system streams and PVA files, for the
// tests of the core's carriers and containers: each stream's key and sub-stream header length, the bytes that
// ffmpeg copies out of it (what a carrier of it must deliver) and the PTS of its packets; and the windows the
// core is run under.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/pva/PVAGenerator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
using Plan = std::pair<std::string, std::function<UINT32()>>;

// The windows the core is run under: the whole file, fixed sizes down to a few transport packets, and two
// random series with cuts anywhere.
inline std::vector<Plan> Windows()
{
    std::vector<Plan> plans = {{"whole", [] { return 0x7FFFFFFFu; }}};
    for (UINT32 n : {65536u, 4096u, 189u})
        plans.emplace_back("window " + std::to_string(n), [n] { return n; });
    for (UINT32 seed : {1u, 2u})
    {
        auto rng = std::make_shared<std::mt19937>(seed);
        plans.emplace_back("random " + std::to_string(seed),
                           [rng]
                           {
                               const UINT32 r = static_cast<UINT32>((*rng)());
                               return static_cast<UINT32>(1 + (*rng)() % (r % 3 == 0 ? 16 : r % 3 == 1 ? 700 : 70000));
                           });
    }
    return plans;
}

// One stream of a file as ffmpeg sees it, and what the core's carrier of it must deliver.
struct ProbedStream
{
    int index = 0;
    std::string codec;
    SPL::StreamKey key;
    UINT32 offset = 0;
    std::vector<BYTE> expected;            // what the carrier must deliver, joined
    std::vector<LONGLONG> pts; // the raw PTS of the packets that have one, in order
};

enum class Container
{
    Program,
    System,
    PVA,
};

inline std::vector<std::map<std::string, std::string>> ProbeEntries(const std::string& what, const std::string& path,
                                                             const std::string& format)
{
    const std::string out = RunCommand("ffprobe -v quiet " + format + " -fflags +noparse+nofillin -show_entries " +
                                       what + " -of compact=p=0 '" + path + "'");
    std::vector<std::map<std::string, std::string>> entries;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        std::map<std::string, std::string> e;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, '|');)
        {
            const size_t eq = f.find('=');
            if (eq != std::string::npos)
                e[f.substr(0, eq)] = f.substr(eq + 1);
        }
        if (!e.empty())
            entries.push_back(e);
    }
    return entries;
}

// The key of the stream ffprobe names by id: a private_stream_1 sub-stream below 0x100, a stream_id above; in a
// PVA file the stream id of the codec. The payload offset is the sub-stream header the core's stream detectors
// state: 4 for AC-3 and DTS, 7 for LPCM, 1 for subpictures.
inline bool KeyOf(Container c, const std::string& codec, const std::string& id, SPL::StreamKey* key, UINT32* offset)
{
    *offset = 0;
    if (c == Container::PVA)
    {
        *key = SPL::StreamKey(0, codec == "mpeg2video" ? 1 : 2, 0, 0, 0);
        return true;
    }
    const unsigned long value = std::stoul(id, nullptr, 16);
    if (value >= 0x100)
    {
        *key = SPL::StreamKey(0, static_cast<BYTE>(value & 0xFF), 0, 0, 0);
        return true;
    }
    *key = SPL::StreamKey(0, 0xBD, static_cast<BYTE>(value), 0, 0);
    if (SPL::IsAC3SubStreamId(static_cast<BYTE>(value)) || SPL::IsDTSSubStreamId(static_cast<BYTE>(value)))
        *offset = 4;
    else if (SPL::IsLPCMSubStreamId(static_cast<BYTE>(value)))
        *offset = 7;
    else if (SPL::IsSubpictureSubStreamId(static_cast<BYTE>(value)))
        *offset = 1;
    return true;
}

inline std::vector<ProbedStream> Probe(const std::string& path, Container c)
{
    const std::string format = c == Container::PVA ? "-f pva" : "";
    std::vector<ProbedStream> streams;
    for (const auto& s : ProbeEntries("stream=index,codec_name,id", path, format))
    {
        ProbedStream p;
        p.index = std::stoi(s.at("index"));
        p.codec = s.at("codec_name");
        // ffmpeg copies none of the DVD navigation packets' data.
        if (p.codec == "dvd_nav_packet")
            continue;
        const auto id = s.find("id");
        if (!KeyOf(c, p.codec, id != s.end() ? id->second : "0", &p.key, &p.offset))
            continue;
        const std::string copied = RunCommand("ffmpeg -v quiet -nostdin " + format + " -i '" + path +
                                              "' -map 0:" + std::to_string(p.index) + " -c copy -f data -");
        const std::vector<BYTE> data(copied.begin(), copied.end());
        size_t at = 0;
        for (const auto& packet : ProbeEntries("packet=stream_index,pts,size", path, format))
        {
            if (std::stoi(packet.at("stream_index")) != p.index)
                continue;
            if (packet.at("pts") != "N/A")
                p.pts.push_back(std::stoll(packet.at("pts")));
            // ffmpeg leaves the 3 bytes of the DVD LPCM header in each packet; the core's carrier does not
            // deliver them.
            const size_t size = std::stoul(packet.at("size"));
            const size_t skip = p.offset == 7 ? std::min<size_t>(3, size) : 0;
            if (at + size <= data.size())
                p.expected.insert(p.expected.end(), data.begin() + static_cast<long>(at + skip),
                                  data.begin() + static_cast<long>(at + size));
            at += size;
        }
        EXPECT_EQ(at, data.size()) << path << " stream " << p.index;
        streams.push_back(std::move(p));
    }
    return streams;
}

// PVA files written into dir from an MPEG-2 video and an MP2 stream, with video pieces of the largest size and
// of 1000 bytes; their paths, none when one cannot be written.
inline std::vector<std::string> WritePVAFiles(const TempDir& dir, const std::string& video, const std::string& audio)
{
    std::vector<std::string> paths;
    for (std::size_t piece : {PVAGenerator::MAX_LENGTH - 4, std::size_t{1000}})
    {
        PVAGenerator::Options options;
        options.videoPiece = piece;
        const PVAGenerator pva(ReadFile(video), ReadFile(audio), options);
        const std::string path = (dir / ("pieces" + std::to_string(piece) + ".pva")).string();
        if (!pva.Write(path))
            return {};
        paths.push_back(path);
    }
    return paths;
}
} // namespace kolbrin_test
