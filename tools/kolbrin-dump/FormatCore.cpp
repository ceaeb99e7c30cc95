// Format "core": the demultiplexer's core over a container or a bare elementary stream, as the filter drives it
// (CoreHost).
//   kolbrin-dump core FILE [--type CODE] [--window N|random[:SEED]] [--stream-parser] [--set "Name=value"]...
//                          [--override TYPE=REPLACEMENT]... [--notify-all] [--summary]
// Without --type the container probes choose over the first 256 KiB: a transport stream (3), a program stream
// (2), an MPEG-1 system stream (1) or a PVA file (5); an input with no container is refused. CODE forces the
// type the input is taken as: 3, 2, 1 or 5 (a container); 4 or 14 (MPEG video; the last line tells which by the
// sequence extension), 8 H.264, 9 MPEG-4 Part 2, 10 VC-1, 11 H.263, 23 HEVC; with --stream-parser only
// 6 MPEG audio, 7 AC-3 and 13 AAC, which the demultiplexer refuses (the stream parser refuses containers). A
// container's streams are found by an initial parse over its first "Init data length" bytes before any sample
// leaves, so that the output lines come first, in the order the streams are decided. The file comes in windows
// of N bytes (default 65536; 0 the whole file at once; random: the sizes of "--chunk random", SEED choosing
// them). --override makes a transport stream's PMT entries of stream_type TYPE count as REPLACEMENT (each hex or
// decimal, up to 0xFFFF; repeatable). --set gives a setting by its parameter name ("PTS jump threshold=10000000"). The lines are CoreHost's,
// in event order, then {"type": CODE}. Exit 2 on bad arguments (an unknown setting too), 1 when the core refuses
// the input, with
//   kolbrin-dump core: refused: VFW_E_UNSUPPORTED_STREAM (0x80040265)
// on stderr and nothing on stdout; 3 when a sample other than a copy was not the input's bytes at its position
// inside the window being processed.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CoreHost.h"
#include "Dump.h"
#include "core/DemuxerSettings.h"

namespace
{
using DMX::DemuxerSettings;

bool ParseInteger(const std::string& text, long long min, long long max, long long* value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    *value = v;
    return true;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// A setting by its parameter name: false for an unknown name or a value that does not fit the field.
bool ApplySetting(DemuxerSettings& s, const std::string& name, const std::string& value)
{
    long long v = 0;
    auto flag = [&](BYTE& field)
    {
        if (!ParseInteger(value, 0, 0xFF, &v))
            return false;
        field = static_cast<BYTE>(v);
        return true;
    };
    auto code = [&](UINT32& field)
    {
        if (!ParseInteger(value, 0, 0xFFFFFFFFLL, &v))
            return false;
        field = static_cast<UINT32>(v);
        return true;
    };
    auto time = [&](REFERENCE_TIME& field)
    {
        if (!ParseInteger(value, LLONG_MIN, LLONG_MAX, &v))
            return false;
        field = v;
        return true;
    };
    const std::pair<const char*, std::function<bool()>> table[] = {
        {"Stream type", [&] { return code(s.m_dwStreamType); }},
        {"Subpicture support", [&] { return flag(s.m_bSubpictureSupport); }},
        {"Enable synchronise", [&] { return flag(s.m_bEnableSynchronise); }},
        {"Init mode", [&] { return code(s.m_dwInitMode); }},
        {"Init data length", [&] { return code(s.m_dwInitDataLength); }},
        {"Disable navigation", [&] { return flag(s.m_bDisableNavigation); }},
        {"Always PTS navigation", [&] { return flag(s.m_bAlwaysPtsNavigation); }},
        {"Disable navigation scan", [&] { return flag(s.m_bDisableNavigationScan); }},
        {"Disable navigation init scan", [&] { return flag(s.m_bDisableNavigationInitScan); }},
        {"External specified duration", [&] { return time(s.m_rtExternalDuration); }},
        {"PTS jump threshold", [&] { return time(s.m_rtPtsJumpThreshold); }},
        {"Base time", [&] { return time(s.m_rtBaseTime); }},
        {"Indexing mode", [&] { return code(s.m_dwIndexingMode); }},
        {"Index to load", [&] { return s.SetIndexToLoad(Widen(value)), true; }},
        {"Index to save", [&] { return s.SetIndexToSave(Widen(value)), true; }},
        {"Index default file name", [&] { return s.SetIndexDefaultFileName(Widen(value)), true; }},
        {"Indexing status", [&] { return code(s.m_dwIndexingStatus); }},
        {"Select info passesd by media time", [&] { return code(s.m_dwMediaTimeMode); }},
        {"Fast AVC navigate", [&] { return flag(s.m_bFastAVCNavigate); }},
        {"Do not generate discontinuity on data drop", [&] { return flag(s.m_bNoDiscontinuityOnDataDrop); }},
    };
    for (const auto& entry : table)
        if (name == entry.first)
            return entry.second();
    return false;
}

// The window sizes: fixed, or those of "--chunk random" from the seed.
bool ParseWindow(const std::string& text, dump::Options& plan)
{
    plan.randomChunks = false;
    if (text.rfind("random", 0) == 0)
    {
        plan.randomChunks = true;
        if (text.size() == 6)
            return true;
        long long seed = 0;
        if (text[6] != ':' || !ParseInteger(text.substr(7), 0, 0xFFFFFFFFLL, &seed))
            return false;
        plan.seed = static_cast<std::uint32_t>(seed);
        return true;
    }
    long long size = 0;
    if (!ParseInteger(text, 0, 0xFFFFFFFFLL, &size))
        return false;
    plan.chunk = static_cast<std::uint32_t>(size);
    return true;
}

int BadArgument(const std::string& what)
{
    std::fprintf(stderr, "kolbrin-dump core: %s\n", what.c_str());
    return 2;
}

bool IsTakenType(long long type)
{
    switch (type)
    {
    case DMX::E_STREAM_TYPE_TRANSPORT:
    case DMX::E_STREAM_TYPE_PROGRAM:
    case DMX::E_STREAM_TYPE_SYSTEM:
    case DMX::E_STREAM_TYPE_PVA:
    case DMX::E_STREAM_TYPE_MPEG2_VIDEO:
    case DMX::E_STREAM_TYPE_MPEG1_VIDEO:
    case DMX::E_STREAM_TYPE_H264_VIDEO:
    case DMX::E_STREAM_TYPE_MPEG4_VIDEO:
    case DMX::E_STREAM_TYPE_VC1_VIDEO:
    case DMX::E_STREAM_TYPE_H263_VIDEO:
    case DMX::E_STREAM_TYPE_HEVC:
    case DMX::E_STREAM_TYPE_MPEG2_AUDIO:
    case DMX::E_STREAM_TYPE_AC3:
    case DMX::E_STREAM_TYPE_AAC:
        return true;
    default:
        return false;
    }
}

class CoreFormat : public dump::Format
{
public:
    const char* Name() const override { return "core"; }
    const char* Help() const override
    {
        return "the core over a container or a bare stream: [--type CODE] [--window N|random[:SEED]] [--stream-parser] "
               "[--set \"Name=value\"]... [--override TYPE=REPLACEMENT]... [--notify-all] [--summary]";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        if (options.inplace)
            return BadArgument("--inplace is not an option of this format");
        for (const std::string& flag : options.flags)
            if (flag != "stream-parser" && flag != "notify-all" && flag != "summary")
                return BadArgument("unknown option --" + flag);
        dump::Options windows;
        long long type = dump::CoreHost::TYPE_DETECT;
        DemuxerSettings settings;
        std::vector<std::pair<WORD, WORD>> overrides;
        for (const auto& [name, value] : options.valueList)
        {
            if (name == "window")
            {
                if (!ParseWindow(value, windows))
                    return BadArgument("bad window " + value);
            }
            else if (name == "type")
            {
                if (!ParseInteger(value, 0, 0xFFFFFFFFLL, &type) || !IsTakenType(type))
                    return BadArgument("bad type " + value);
            }
            else if (name == "override")
            {
                // TYPE=REPLACEMENT, each hex or decimal up to 0xFFFF.
                const size_t eq = value.find('=');
                long long from = 0;
                long long to = 0;
                if (eq == std::string::npos || !ParseInteger(value.substr(0, eq), 0, 0xFFFF, &from) ||
                    !ParseInteger(value.substr(eq + 1), 0, 0xFFFF, &to))
                    return BadArgument("bad override " + value);
                overrides.emplace_back(static_cast<WORD>(from), static_cast<WORD>(to));
            }
            else if (name == "set")
            {
                const size_t eq = value.find('=');
                if (eq == std::string::npos || !ApplySetting(settings, value.substr(0, eq), value.substr(eq + 1)))
                    return BadArgument("bad setting " + value);
            }
            else
                return BadArgument("unknown option --" + name);
        }
        dump::CoreHost::Printing printing;
        printing.summary = options.Has("summary");
        printing.notifyAll = options.Has("notify-all");
        dump::CoreHost host(out, printing, options.Has("stream-parser"));
        host.Settings() = settings;
        for (const auto& [from, to] : overrides)
            host.SetStreamTypeOverride(from, to);
        const HRESULT hr = host.Connect(static_cast<UINT32>(type), file.data(), file.size());
        if (FAILED(hr))
        {
            std::fprintf(stderr, "kolbrin-dump core: refused: VFW_E_UNSUPPORTED_STREAM (0x%08X)\n",
                         static_cast<unsigned>(hr));
            return 1;
        }
        // A window of 0 is the whole file: buffers as long as a length can say.
        dump::ChunkPlan plan(windows, 0xFFFFFFFFu);
        dump::ReleaseBehind release{file};
        host.Run(file.data(), file.size(), [&] { return plan.Next(); }, [&](UINT64 start) { release(start); });
        if (printing.summary)
            host.PrintSummaries();
        out.Line(dump::Fields().UInt("type", host.GetTypeCode()));
        if (host.HasMisplacedSample())
        {
            std::fprintf(stderr, "kolbrin-dump core: a sample is not the input's bytes at its position in its "
                                 "window\n");
            return 3;
        }
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(CoreFormat);
} // namespace
