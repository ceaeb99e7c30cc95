// `kolbrin demux` against ffmpeg, ffprobe and kolbrin-dump core: reading what the program wrote (per pin
// <n>.<ext> and <n>.samples.jsonl in the output folder), and what it must write for each stream of a file: the bytes ffmpeg copies out of it (-map 0:N -c copy -f data), ffprobe's
// PES packets (-fflags +noparse+nofillin: sizes and which have a PTS) and, for the sidecar, the samples the core
// delivers under kolbrin-dump core with the same settings, from the first timed one on, as the pin passes them.
// The tools run once per stream and build directory; their output is kept under the build directory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ts/TSToolFacts.h"
#include "support/CoreRun.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"
#include "tools/KolbrinRun.h"

namespace kolbrin_test::demux
{
using Bytes = std::vector<std::uint8_t>;
using ts::detail::Quoted;

inline std::string ProgramPath()
{
    return KOLBRIN_PROGRAM_PATH;
}

// What ffmpeg and ffprobe say of one stream of a file.
struct ToolStream
{
    int index = 0;
    std::string codec;
    unsigned id = 0;      // ffprobe's id: the PID, a program stream's 0x100 + stream_id or private_stream_1 sub-stream id
    unsigned program = 0; // the program_number ffprobe lists the stream under (transport streams)
    std::vector<long long> sizes; // each PES packet's payload size, without ffmpeg's parsers
    size_t timed = 0;             // the PES packets with a PTS
    Bytes data;                   // what ffmpeg copies out
};

// format: "" or "-f pva" (ffmpeg cannot tell a PVA file by its content).
inline std::vector<ToolStream> ToolStreams(const std::string& path, const std::string& format)
{
    using ts::detail::CachedOutput;
    using ts::detail::SplitOn;
    std::vector<ToolStream> streams;
    std::istringstream listed(CachedOutput(path, "demux.streams",
                                           "ffprobe -v quiet " + format +
                                               " -show_entries stream=index,codec_name,id -of compact=p=0 " +
                                               Quoted(path)));
    // A stream of a program is listed again under it.
    for (std::string line; std::getline(listed, line);)
    {
        ToolStream s;
        s.index = -1;
        for (const std::string& field : SplitOn(line, '|'))
        {
            const size_t eq = field.find('=');
            const std::string key = field.substr(0, eq), value = eq == std::string::npos ? "" : field.substr(eq + 1);
            if (key == "index")
                s.index = std::atoi(value.c_str());
            else if (key == "codec_name")
                s.codec = value;
            else if (key == "id")
                s.id = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 16));
        }
        if (s.index >= 0 && std::none_of(streams.begin(), streams.end(), [&](const ToolStream& t) { return t.index == s.index; }))
            streams.push_back(s);
    }
    auto byIndex = [&](int index) -> ToolStream*
    {
        for (ToolStream& s : streams)
            if (s.index == index)
                return &s;
        return nullptr;
    };

    // "program|program_num=N|...|stream|index=I|..." opens a program; its further streams follow as "stream|index=I".
    std::istringstream programs(CachedOutput(path, "demux.programs",
                                             "ffprobe -v quiet " + format +
                                                 " -show_entries program=program_num:program_stream=index "
                                                 "-of compact " +
                                                 Quoted(path)));
    unsigned program = 0;
    for (std::string line; std::getline(programs, line);)
    {
        if (const size_t num = line.find("program_num="); num != std::string::npos)
            program = static_cast<unsigned>(std::atoi(line.c_str() + num + 12));
        if (const size_t index = line.find("index="); index != std::string::npos)
            if (ToolStream* s = byIndex(std::atoi(line.c_str() + index + 6)))
                s->program = program;
    }

    std::istringstream packets(CachedOutput(path, "demux.packets",
                                            "ffprobe -v quiet " + format +
                                                " -fflags +noparse+nofillin -show_entries "
                                                "packet=stream_index,pts,size -of csv=p=0 " +
                                                Quoted(path)));
    for (std::string line; std::getline(packets, line);)
    {
        // ffprobe writes the fields in its own order: stream_index, pts, size.
        const std::vector<std::string> f = SplitOn(line, ',');
        ToolStream* s = f.size() >= 3 ? byIndex(std::atoi(f[0].c_str())) : nullptr;
        if (s == nullptr)
            continue;
        s->timed += f[1] != "N/A" && !f[1].empty() ? 1 : 0;
        s->sizes.push_back(std::atoll(f[2].c_str()));
    }

    // One ffmpeg run writes every stream's bytes.
    bool fresh = true;
    std::vector<std::string> files;
    std::string outputs, moves;
    for (const ToolStream& s : streams)
    {
        bool one = false;
        files.push_back(ts::detail::CacheFile(path, "demux.data." + std::to_string(s.index), &one));
        fresh = fresh && one;
        outputs += " -map 0:" + std::to_string(s.index) + " -c copy -f data " + Quoted(files.back()) + ".$$";
        moves += "; mv " + Quoted(files.back()) + ".$$ " + Quoted(files.back());
    }
    if (!fresh && !files.empty())
        RunCommand("ffmpeg -v quiet -nostdin -y " + format + " -i " + Quoted(path) + outputs + moves);
    for (size_t i = 0; i < files.size(); ++i)
        streams[i].data = ReadFile(files[i]);
    return streams;
}

// The bytes a pin of the stream delivers, from what ffmpeg copies: ffmpeg leaves out the data_identifier and
// subtitle_stream_id before each DVB subtitle PES payload and the end_of_PES_data_field_marker after it (EN 300
// 743 7.1), which the pin passes; it keeps the 3 header bytes at the start of each DVD LPCM packet's payload, which
// the pin does not pass.
inline Bytes PinBytes(const ToolStream& s)
{
    if (s.codec != "dvb_subtitle" && s.codec != "pcm_dvd")
        return s.data;
    Bytes out;
    size_t at = 0;
    for (long long packet : s.sizes)
    {
        const size_t size = static_cast<size_t>(packet);
        const size_t copied = s.codec == "dvb_subtitle" ? size - std::min<size_t>(size, 3) : size;
        const size_t end = std::min(s.data.size(), at + copied);
        if (s.codec == "dvb_subtitle")
        {
            out.insert(out.end(), {0x20, 0x00});
            out.insert(out.end(), s.data.begin() + static_cast<long>(at), s.data.begin() + static_cast<long>(end));
            out.push_back(0xFF);
        }
        else if (at + std::min<size_t>(3, copied) <= end)
            out.insert(out.end(), s.data.begin() + static_cast<long>(at + std::min<size_t>(3, copied)),
                       s.data.begin() + static_cast<long>(end));
        at = end;
    }
    EXPECT_EQ(at, s.data.size()) << s.codec << " #" << s.index << ": ffprobe's packet sizes and ffmpeg's bytes differ";
    return out;
}

// The extension of a pin's data file by the subtype it connected with.
inline std::string Extension(const std::string& subtype)
{
    static const std::pair<const char*, const char*> kExtensions[] = {
        {"MEDIASUBTYPE_MPEG2_VIDEO", "m2v"},
        {"MEDIASUBTYPE_MPEG1Payload", "m2v"},
        {"MEDIASUBTYPE_H264_2", "h264"},
        {"MEDIASUBTYPE_H264", "h264"},
        {"MEDIASUBTYPE_HEVC", "hevc"},
        {"MEDIASUBTYPE_divx", "m4v"},
        {"MEDIASUBTYPE_MPEG1AudioPayload", "mpa"},
        {"MEDIASUBTYPE_MPEG2_AUDIO", "mpa"},
        {"MEDIASUBTYPE_MP3", "mpa"},
        {"MEDIASUBTYPE_DOLBY_AC3", "ac3"},
        {"MEDIASUBTYPE_MPEG_HEAAC", "aac"},
        {"MEDIASUBTYPE_DTS", "dts"},
        {"MEDIASUBTYPE_DVD_LPCM_AUDIO", "pcm"},
    };
    for (const auto& [type, ext] : kExtensions)
        if (subtype == type)
            return ext;
    return "bin";
}

// A sidecar or sample line in one comparable text: its kind, name, and the fields and flags that are there.
inline std::string SidecarText(const Json& j, const std::string& raw)
{
    std::string text;
    auto number = [&](const char* key)
    {
        if (j.Has(key))
            text += std::string(" ") + key + "=" + std::to_string(j[key].Int());
    };
    auto flag = [&](const char* key)
    {
        if (j[key].b)
            text += std::string(" ") + key;
    };
    if (j.Has("sample"))
    {
        text = "sample";
        number("size");
        number("start");
        number("stop");
        number("media_time");
        flag("sync_point");
        flag("discontinuity");
        flag("preroll");
        flag("copy");
    }
    else if (j.Has("segment"))
    {
        // The stop time 0x7FFFFFFFFFFFFFFF is no double: it is compared as written.
        const size_t stop = raw.find("\"stop\": ");
        const size_t end = stop == std::string::npos ? stop : raw.find_first_of(",}", stop + 8);
        text = "segment start=" + std::to_string(j["start"].Int()) +
               " stop=" + (stop == std::string::npos ? "?" : raw.substr(stop + 8, end - stop - 8)) +
               " rate=" + std::to_string(j["rate"].number);
    }
    else
        for (const char* event : {"eos", "begin_flush", "end_flush"})
            if (j.Has(event))
                text = event;
    return text.empty() ? "unknown " + raw : text;
}

// What the pin of a core output must write to its sidecar: a new segment (0, 0x7FFFFFFFFFFFFFFF, 1.0); the core's
// samples from its first timed one on, each with its stream time as start (stop one later) and as sync point, its
// media time, preroll until a start is not negative, a discontinuity on the first and wherever the core set one;
// one end of stream. A copy where the core made one, and every sample of a pin that is neither audio nor video
// (allCopied): those are copied out of the input buffers, so that a renderer holding its latest subtitle page
// holds no buffer the pull thread waits for.
inline std::vector<std::string> ExpectedSidecar(const CoreRun& core, const std::string& output, bool allCopied)
{
    std::vector<std::string> lines = {"segment start=0 stop=9223372036854775807 rate=" + std::to_string(1.0)};
    bool started = false, preroll = true;
    for (const Json& s : core.samples)
    {
        if (s["sample"].str != output)
            continue;
        const bool timed = s.Has("time");
        if (!started && !timed)
            continue;
        std::string text = "sample size=" + std::to_string(s["size"].Int());
        if (timed)
        {
            text += " start=" + std::to_string(s["time"].Int()) + " stop=" + std::to_string(s["time"].Int() + 1);
            preroll = preroll && s["time"].Int() < 0;
        }
        if (s.Has("media_time"))
            text += " media_time=" + std::to_string(s["media_time"].Int());
        if (timed)
            text += " sync_point";
        if (!started || s["discontinuity"].b)
            text += " discontinuity";
        if (preroll)
            text += " preroll";
        if (allCopied || s["copy"].b)
            text += " copy";
        lines.push_back(text);
        started = true;
    }
    lines.push_back("eos");
    return lines;
}

inline std::vector<std::string> ReadSidecar(const std::string& path)
{
    std::vector<std::string> lines;
    const Bytes bytes = ReadFile(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(SidecarText(Json::Parse(line), line));
    return lines;
}
} // namespace kolbrin_test::demux
