// What ffprobe, tshark and ffmpeg say of the PES packets of a generated transport stream, per stream: ffprobe
// without its parsers (one packet per PES packet: position, PTS, payload size), tshark's PES headers (stream_id,
// PTS), the access units of default ffprobe (X.packets.csv) and the payload bytes ffmpeg copies out; and the
// continuity discontinuities tshark finds per PID. The tools
// run once per stream and build directory: their output is kept under the build directory, newer than the
// stream, and read back by every later test process; in one process the facts are parsed once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
constexpr long long kPTSModulus = 1ll << 33;

inline long long Mod33(long long pts)
{
    return ((pts % kPTSModulus) + kPTSModulus) % kPTSModulus;
}

// A PES packet as ffprobe -fflags +noparse+nofillin lists it.
struct ProbedPES
{
    long long pos = -1; // the transport packet that starts it
    bool hasPTS = false;
    long long pts = 0; // 90 kHz, modulo 2^33
    long long size = 0;
};

// A PES header as tshark dissects it. tshark reports a PES packet once it is reassembled: an unbounded one
// (PES_packet_length 0) when the next one starts, so the last unbounded PES packet of a PID is never reported.
struct DissectedPES
{
    int streamId = -1;
    bool hasPTS = false;
    long long pts = 0; // 90 kHz, modulo 2^33
};

struct ToolStream
{
    int index = 0;
    unsigned pid = 0;
    unsigned program = 0; // the program_number of the program ffprobe lists it in
    std::string codec;
    std::vector<ProbedPES> pes;
    std::vector<DissectedPES> dissected;
    long long accessUnits = 0;
    std::vector<std::uint8_t> data; // ffmpeg -map 0:index -c copy -f data
};

struct ToolFacts
{
    std::vector<ToolStream> streams;
    // Continuity-counter discontinuities tshark finds, by PID (every PID but the null packets').
    std::map<unsigned, size_t> drops;
    const ToolStream* ByPID(unsigned pid) const
    {
        for (const ToolStream& s : streams)
            if (s.pid == pid)
                return &s;
        return nullptr;
    }
};

namespace detail
{
inline std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// The cache file of a tool's output for the stream; "" when it is missing or older than the stream.
inline std::string CacheFile(const std::string& stream, const std::string& tag, bool* fresh)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(BinaryDir()) / "tool-facts";
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path file = dir / (fs::path(stream).filename().string() + "." + tag);
    *fresh = fs::exists(file, ec) && fs::last_write_time(file, ec) >= fs::last_write_time(stream, ec);
    return file.string();
}

// The standard output of the command, run once per stream: written to a private file, then renamed into place
// so that test processes running side by side never read half a file. The command's first word is its tool:
// while the tool is missing nothing is kept, so that the runs after its installation do not read the empty
// output of the runs before.
inline std::string CachedOutput(const std::string& stream, const std::string& tag, const std::string& command)
{
    bool fresh = false;
    const std::string file = CacheFile(stream, tag, &fresh);
    const std::string tool = command.substr(0, command.find(' '));
    if (!fresh)
        // tshark ends with an error status on a 192-byte file, whose last packet it takes as cut short.
        RunCommand("command -v " + tool + " >/dev/null && { (" + command + ") > " + Quoted(file) + ".$$; mv " +
                   Quoted(file) + ".$$ " + Quoted(file) + "; }");
    const std::vector<std::uint8_t> bytes = ReadFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// "95443.400000000" (seconds, nine decimals, as tshark shows a PTS) in 90 kHz ticks.
inline long long TsharkTicks(const std::string& seconds)
{
    const size_t dot = seconds.find('.');
    const long long whole = std::atoll(seconds.substr(0, dot).c_str());
    long long nanos = 0;
    if (dot != std::string::npos)
    {
        std::string frac = seconds.substr(dot + 1);
        frac.resize(9, '0');
        nanos = std::atoll(frac.c_str());
    }
    return whole * 90000 + (nanos * 9 + 50000) / 100000;
}

inline std::vector<std::string> SplitOn(const std::string& s, char c)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, c))
        parts.push_back(part);
    if (!s.empty() && s.back() == c)
        parts.emplace_back();
    return parts;
}

inline ToolFacts Load(const std::string& path)
{
    ToolFacts facts;
    std::map<int, ToolStream*> byIndex;
    std::map<unsigned, ToolStream*> byPID;
    for (const ProbeStream& s : ReadProbeStreams(path))
    {
        ToolStream t;
        t.index = s.index;
        t.pid = static_cast<unsigned>(std::strtoul(s.id.c_str(), nullptr, 16));
        t.codec = s.codec_name;
        facts.streams.push_back(t);
    }
    for (ToolStream& s : facts.streams)
    {
        byIndex[s.index] = &s;
        byPID[s.pid] = &s;
    }
    for (const ProbePacket& p : ReadProbePackets(path))
        if (byIndex.count(p.stream_index) != 0)
            ++byIndex[p.stream_index]->accessUnits;

    // "program|program_num=N|stream|index=I|..." opens a program; its further streams follow as "stream|index=I".
    std::istringstream programs(CachedOutput(path, "programs.txt",
                                             "ffprobe -v quiet -show_entries program=program_num:program_stream=index "
                                             "-of compact " +
                                                 Quoted(path)));
    std::string line;
    unsigned program = 0;
    while (std::getline(programs, line))
    {
        const size_t num = line.find("program_num=");
        if (num != std::string::npos)
            program = static_cast<unsigned>(std::atoi(line.c_str() + num + 12));
        const size_t index = line.find("index=");
        if (index != std::string::npos && byIndex.count(std::atoi(line.c_str() + index + 6)) != 0)
            byIndex[std::atoi(line.c_str() + index + 6)]->program = program;
    }

    std::istringstream probed(CachedOutput(path, "noparse.csv",
                                           "ffprobe -v quiet -fflags +noparse+nofillin -show_entries "
                                           "packet=stream_index,pts,pos,size -of csv=p=0 " +
                                               Quoted(path)));
    while (std::getline(probed, line))
    {
        const std::vector<std::string> f = SplitOn(line, ',');
        if (f.size() < 4 || byIndex.count(std::atoi(f[0].c_str())) == 0)
            continue;
        ProbedPES pes;
        pes.hasPTS = f[1] != "N/A" && !f[1].empty();
        pes.pts = pes.hasPTS ? Mod33(std::atoll(f[1].c_str())) : 0;
        // ffprobe writes the fields in its own order, not in the order asked.
        pes.size = std::atoll(f[2].c_str());
        pes.pos = std::atoll(f[3].c_str());
        byIndex[std::atoi(f[0].c_str())]->pes.push_back(pes);
    }

    std::istringstream dissected(CachedOutput(
        path, "tshark.txt",
        "tshark -r " + Quoted(path) + " -T fields -e mp2t.pid -e mpeg-pes.stream -e mpeg-pes.pts 2>/dev/null"));
    while (std::getline(dissected, line))
    {
        const std::vector<std::string> f = SplitOn(line, '\t');
        if (f.size() < 2 || f[1].empty())
            continue;
        auto stream = byPID.find(static_cast<unsigned>(std::strtoul(f[0].c_str(), nullptr, 16)));
        if (stream == byPID.end())
            continue;
        // A packet that completes two PES packets lists both, comma-separated; a PES packet without PTS leaves
        // its place in the PTS list empty.
        const std::vector<std::string> ids = SplitOn(f[1], ',');
        const std::vector<std::string> times = f.size() > 2 ? SplitOn(f[2], ',') : std::vector<std::string>();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            DissectedPES pes;
            pes.streamId = static_cast<int>(std::strtol(ids[i].c_str(), nullptr, 16));
            pes.hasPTS = i < times.size() && !times[i].empty();
            pes.pts = pes.hasPTS ? Mod33(TsharkTicks(times[i])) : 0;
            stream->second->dissected.push_back(pes);
        }
    }

    std::istringstream drops(CachedOutput(
        path, "drops.txt", "tshark -r " + Quoted(path) + " -Y mp2t.cc.drop -T fields -e mp2t.pid 2>/dev/null"));
    while (std::getline(drops, line))
        if (!line.empty())
            ++facts.drops[static_cast<unsigned>(std::strtoul(line.c_str(), nullptr, 16))];

    // One ffmpeg run writes every stream's bytes.
    bool fresh = true;
    std::vector<std::string> files;
    std::string outputs, moves;
    for (const ToolStream& s : facts.streams)
    {
        bool one = false;
        files.push_back(CacheFile(path, "data." + std::to_string(s.index), &one));
        fresh = fresh && one;
        outputs += " -map 0:" + std::to_string(s.index) + " -c copy -f data " + Quoted(files.back()) + ".$$";
        moves += "; mv " + Quoted(files.back()) + ".$$ " + Quoted(files.back());
    }
    if (!fresh && !files.empty())
        RunCommand("ffmpeg -v quiet -nostdin -y -i " + Quoted(path) + outputs + moves);
    for (size_t i = 0; i < files.size(); ++i)
        facts.streams[i].data = ReadFile(files[i]);
    return facts;
}
} // namespace detail

// The transport streams of the generated set (188 and 192-byte packets).
inline std::vector<std::string> GeneratedTransportStreams()
{
    std::vector<std::string> names;
    for (const std::string& name : ReadManifest())
        if (name.rfind("ts_", 0) == 0 || name.find(".m2ts") != std::string::npos)
            names.push_back(name);
    return names;
}

// The tools' facts of a generated stream; the tools must be installed (ffprobe, tshark, ffmpeg).
inline const ToolFacts& FactsOf(const std::string& path)
{
    static std::map<std::string, std::unique_ptr<ToolFacts>> cache;
    std::unique_ptr<ToolFacts>& entry = cache[path];
    if (!entry)
        entry = std::make_unique<ToolFacts>(detail::Load(path));
    return *entry;
}
} // namespace kolbrin_test::ts
