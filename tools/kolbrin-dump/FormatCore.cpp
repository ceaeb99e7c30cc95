// Format "core": the demultiplexer's core over a container or a bare elementary stream, as the filter drives it
// (CoreHost, through PullDriver, around the core's Demuxer).
//   kolbrin-dump core FILE [--type CODE] [--window N|random[:SEED]] [--stream-parser] [--set "Name=value"]...
//                          [--override TYPE=REPLACEMENT]... [--map-pid PID:CONTENT[:CODE]]...
//                          [--map-stream-id ID:CODE[:SUB[:OFFSET]]]... [--unmap-at BYTE] [--reset-at BYTE]
//                          [--notify-all] [--summary]
// The file is connected as the filter connects its input: an MXF file is refused, then the core detects what the
// file holds through the filter's reader and runs its initial parse, which makes the outputs of the streams it
// finds before any sample leaves, so that the output lines come first, in the order the streams are decided.
// The demultiplexer takes a transport stream (3), a program stream (2), an MPEG-1 system stream (1), a PVA file
// (5) and bare MPEG-2 (4) or MPEG-1 (14) video, H.264 (8), MPEG-4 Part 2 (9), VC-1 (10), H.263 (11) and HEVC
// (23); with --stream-parser the core takes bare MPEG audio (6), AC-3 (7) and AAC (13) only. --type CODE names
// the type the file must be detected as (4 and 14 both stand for MPEG video); else exit 1, with
//   kolbrin-dump core: detected type 4, not --type 8
// on stderr. The file comes in windows of N bytes (default 65536; 0 the whole file at once; random: the sizes of
// "--chunk random", SEED choosing them); a window of 188 bytes or fewer waits for more, and what is left at the
// end of the file is the core's end of data. --override makes a transport stream's PMT entries of stream_type
// TYPE count as REPLACEMENT (each hex or decimal, up to 0xFFFF; repeatable). --set writes the text as the pending
// value of the parameter with that display name ("PTS jump threshold=10000000"); the sets are committed before
// the core starts. --map-pid and --map-stream-id (each part hex or decimal, omitted ones 0) are mapped after
// connecting, each onto an output named as written ("map-pid 0x100:1"); --unmap-at unmaps every successful one
// before the first window at or past BYTE; --reset-at resets the time there, drops the tail and reads on from BYTE.
// The lines are CoreHost's, in event order, ending with the core stopped ({"stop": N}), then
// {"type": CODE}, the stream type the core answered (GetInfo 2) before it stopped; --type checks that answer. Exit 2 on
// bad arguments, also a setting no parameter has or one its parameter refuses (read-only, outside its values), with its
// code:
//   kolbrin-dump core: bad setting Indexing mode=4 (0x80070057)
// 1 when the core refuses the input, with
//   kolbrin-dump core: refused: E_FAIL (0x80004005)
// for an MXF file, else
//   kolbrin-dump core: refused: VFW_E_UNSUPPORTED_STREAM (0x80040265)
// on stderr and nothing on stdout; 3 when a sample other than a copy was not the input's bytes at its position
// inside the window being processed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreHost.h"
#include "Dump.h"
#include "params/DemuxerConfig.h"
#include "params/ParameterByName.h"
#include "platform/CUnknown.h"
#include "platform/Format.h"

namespace
{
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

// The demultiplexer's parameter object in a COM object of its own, as the filter holds it.
class CoreParameters : public CUnknown, public DMX::DemuxerConfig
{
public:
    CoreParameters() : CUnknown(L"CoreParameters", nullptr) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IModuleConfig)
            return GetInterface(static_cast<IModuleConfig*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
};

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

// No --type: whatever detection finds.
constexpr long long TYPE_ANY = -1;

// MPEG-1 and MPEG-2 video are one bare stream, told apart by the sequence extension detection finds.
bool SameType(UINT32 asked, UINT32 detected)
{
    const auto mpegVideo = [](UINT32 t)
    { return t == DMX::E_STREAM_TYPE_MPEG2_VIDEO || t == DMX::E_STREAM_TYPE_MPEG1_VIDEO; };
    return asked == detected || (mpegVideo(asked) && mpegVideo(detected));
}

const char* RefusalName(HRESULT hr)
{
    switch (hr)
    {
    case VFW_E_UNSUPPORTED_STREAM:
        return "VFW_E_UNSUPPORTED_STREAM";
    case E_FAIL:
        return "E_FAIL";
    case E_POINTER:
        return "E_POINTER";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    default:
        return "error";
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
        long long type = TYPE_ANY;
        CoreParameters* parameters = new CoreParameters;
        parameters->NonDelegatingAddRef();
        const std::unique_ptr<CoreParameters, void (*)(CoreParameters*)> holder(parameters, [](CoreParameters* p)
                                                                                { p->NonDelegatingRelease(); });
        IModuleConfig* config = parameters;
        std::vector<std::pair<WORD, WORD>> overrides;
        dump::CoreHost::Extras extras;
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
            else if (name == "map-pid" || name == "map-stream-id")
            {
                // PID:CONTENT[:CODE] or ID:CODE[:SUB[:OFFSET]], omitted parts 0.
                dump::CoreHost::Mapping m;
                m.name = name + " " + value;
                m.pid = name == "map-pid";
                const std::size_t most = m.pid ? 3 : 4;
                std::size_t count = 0;
                std::size_t from = 0;
                bool good = true;
                while (good)
                {
                    const std::size_t colon = value.find(':', from);
                    long long v = 0;
                    good = count < most &&
                           ParseInteger(value.substr(from, colon == std::string::npos ? colon : colon - from), 0,
                                        0xFFFFFFFFLL, &v);
                    if (good)
                        m.values[count++] = static_cast<UINT32>(v);
                    if (colon == std::string::npos)
                        break;
                    from = colon + 1;
                }
                if (!good || count < 2)
                    return BadArgument("bad " + name + " " + value);
                extras.mappings.push_back(m);
            }
            else if (name == "unmap-at" || name == "reset-at")
            {
                long long at = 0;
                if (!ParseInteger(value, 0, 0x7FFFFFFFFFFFFFFFLL, &at))
                    return BadArgument("bad " + name + " " + value);
                (name == "unmap-at" ? extras.unmapAt : extras.resetAt) = static_cast<UINT64>(at);
            }
            else if (name == "set")
            {
                const HRESULT hr = ModuleConfig::SetParameterText(config, value);
                if (FAILED(hr))
                    return BadArgument("bad setting " + value + " (" + dump::HexText(hr) + ")");
            }
            else
                return BadArgument("unknown option --" + name);
        }
        if (const HRESULT hr = config->CommitChanges(nullptr); FAILED(hr))
            return BadArgument("settings not committed (" + dump::HexText(hr) + ")");

        dump::CoreHost::Printing printing;
        printing.summary = options.Has("summary");
        printing.notifyAll = options.Has("notify-all");
        dump::CoreHost host(out, printing, options.Has("stream-parser"));
        host.Settings() = *parameters->GetSettings();
        for (const auto& [from, to] : overrides)
            host.SetStreamTypeOverride(from, to);
        if (const HRESULT hr = host.Connect(options.file); FAILED(hr))
        {
            std::fprintf(stderr, "kolbrin-dump core: refused: %s (0x%08X)\n", RefusalName(hr),
                         static_cast<unsigned>(hr));
            return 1;
        }
        const UINT32 detected = host.GetStreamType();
        if (type != TYPE_ANY && !SameType(static_cast<UINT32>(type), detected))
        {
            std::fprintf(stderr, "kolbrin-dump core: detected type %u, not --type %lld\n", detected, type);
            return 1;
        }
        host.SetExtras(std::move(extras));
        // A window of 0 is the whole file: buffers as long as a length can say.
        dump::ChunkPlan plan(windows, 0xFFFFFFFFu);
        dump::ReleaseBehind release{file};
        host.Run(
            file.data(), file.size(), [&] { return plan.Next(); }, [&](UINT64 start) { release(start); });
        if (printing.summary)
            host.PrintSummaries();
        // Read before the core stops, as it forgets the type then.
        const UINT32 streamType = host.GetStreamType();
        host.Stop();
        out.Line(dump::Fields().UInt("type", streamType));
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
