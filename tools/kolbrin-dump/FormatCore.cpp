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
// decimal, up to 0xFFFF; repeatable). --set writes the text as the pending value of the parameter with that
// display name ("PTS jump threshold=10000000"); the sets are committed before the core starts. The lines are
// CoreHost's, in event order, then {"type": CODE}. Exit 2 on bad arguments, also a setting no parameter has or one
// its parameter refuses (read-only, outside its values), with its code:
//   kolbrin-dump core: bad setting Indexing mode=4 (0x80070057)
// 1 when the core refuses the input, with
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

// The GUID of the parameter with the display name; false when none has it.
bool FindParameter(IModuleConfig* config, const std::wstring& name, GUID& guid)
{
    LONG count = 0;
    config->ListParameters(&count, nullptr);
    if (count <= 0)
        return false;
    std::vector<GUID> guids(static_cast<std::size_t>(count));
    if (config->ListParameters(&count, guids.data()) != S_OK)
        return false;
    for (const GUID& candidate : guids)
    {
        IParamConfig* param = nullptr;
        if (FAILED(config->GetParameter(&candidate, &param)))
            continue;
        BSTR text = nullptr;
        const bool same = SUCCEEDED(param->GetName(&text)) && name == std::wstring_view(text, SysStringLen(text));
        SysFreeString(text);
        param->Release();
        if (same)
        {
            guid = candidate;
            return true;
        }
    }
    return false;
}

// "Name=value": the value as text made the named parameter's pending value. The parameter's answer, or
// E_INVALIDARG for a setting without '=' or a name no parameter has.
HRESULT SetParameter(IModuleConfig* config, const std::string& setting)
{
    const std::size_t eq = setting.find('=');
    GUID guid{};
    if (eq == std::string::npos || !FindParameter(config, kolbrin::Utf8ToWide(setting.substr(0, eq)), guid))
        return E_INVALIDARG;
    const std::wstring text = kolbrin::Utf8ToWide(setting.substr(eq + 1));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value.bstrVal == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = config->SetValue(&guid, &value);
    VariantClear(&value);
    return hr;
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

std::string HexCode(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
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
        CoreParameters* parameters = new CoreParameters;
        parameters->NonDelegatingAddRef();
        const std::unique_ptr<CoreParameters, void (*)(CoreParameters*)> holder(
            parameters, [](CoreParameters* p) { p->NonDelegatingRelease(); });
        IModuleConfig* config = parameters;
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
                const HRESULT hr = SetParameter(config, value);
                if (FAILED(hr))
                    return BadArgument("bad setting " + value + " (" + HexCode(hr) + ")");
            }
            else
                return BadArgument("unknown option --" + name);
        }
        if (const HRESULT hr = config->CommitChanges(nullptr); FAILED(hr))
            return BadArgument("settings not committed (" + HexCode(hr) + ")");

        dump::CoreHost::Printing printing;
        printing.summary = options.Has("summary");
        printing.notifyAll = options.Has("notify-all");
        dump::CoreHost host(out, printing, options.Has("stream-parser"));
        host.Settings() = *parameters->GetSettings();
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
