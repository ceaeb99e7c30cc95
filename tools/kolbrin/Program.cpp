/*
 * Runs one demultiplexing job in a filter graph and reports it as JSON lines. Main parses the
 * arguments and Run hands them to a DemuxRun, whose Execute calls Build and then, unless only pin
 * information is wanted, RunGraph, PrintPins and PrintSummary. Build loads the module first, since
 * the demultiplexer comes from it, and ends in ConnectSinks, which fills m_Outputs. RunGraph,
 * Totals and the printers work from that list. A failure inside DemuxRun goes through Fail, which
 * writes the message and passes the exit code back. The references taken on the way stay in fields
 * until the destructor returns them.
 */
#include "Program.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "filter/FilterGuids.h"
#include "filter/IDemuxStreamInfo.h"
#include "host/FilterGraph.h"
#include "host/ModuleFilter.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "params/ParameterByName.h"
#include "platform/CBasePin.h"
#include "platform/Format.h"
#include "platform/LoadedModule.h"
#include "platform/MediaGuidNames.h"
#include "platform/MediaGuids.h"
#include "platform/MediaType.h"
#include "platform/Module.h"

namespace kolbrin::tool
{
namespace
{
namespace fs = std::filesystem;
using host::FilterGraph;
using host::SinkFilter;
using host::SourceFilter;

// How often the run looks at its sinks while it waits for them (progress, time limit).
constexpr DWORD kPollMs = 250;

// Covers just the codes listed. Another one, even a success such as S_FALSE, gives "error", so
// Reason adds the number to keep the codes apart.
const char* HResultName(HRESULT hr)
{
    switch (hr)
    {
    case S_OK:
        return "S_OK";
    case E_FAIL:
        return "E_FAIL";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case E_POINTER:
        return "E_POINTER";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_UNEXPECTED:
        return "E_UNEXPECTED";
    case VFW_E_UNSUPPORTED_STREAM:
        return "VFW_E_UNSUPPORTED_STREAM";
    case VFW_E_TIMEOUT:
        return "VFW_E_TIMEOUT";
    case VFW_E_TYPE_NOT_ACCEPTED:
        return "VFW_E_TYPE_NOT_ACCEPTED";
    case VFW_E_NO_ACCEPTABLE_TYPES:
        return "VFW_E_NO_ACCEPTABLE_TYPES";
    default:
        return "error";
    }
}

// "(0x80070057)"
std::string Code(HRESULT hr)
{
    // The text is 12 characters long, well inside the 32 bytes. The cast is there because HRESULT
    // is signed while %X takes an unsigned value.
    char text[32];
    FormatA(text, sizeof(text), "(0x%08X)", static_cast<unsigned>(hr));
    return text;
}

// "E_INVALIDARG (0x80070057)"
std::string Reason(HRESULT hr)
{
    // A code without a name still reads usefully: E_NOINTERFACE gives "error (0x80004002)".
    return HResultName(hr) + std::string(" ") + Code(hr);
}

// Takes the pointer by reference so that the caller's own variable becomes null. A second call on
// it then does nothing.
template <class T> void SafeRelease(T*& p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// The pins of a filter, each with a reference, in the filter's order.
std::vector<IPin*> PinsOf(IBaseFilter* pFilter, PIN_DIRECTION direction)
{
    std::vector<IPin*> pins;
    IEnumPins* pEnum = nullptr;
    // An empty result stands both for a failed enumeration and for a filter with no pin in this
    // direction; callers can't tell them apart.
    if (FAILED(pFilter->EnumPins(&pEnum)))
        return pins;
    // A pin added meanwhile puts the enumerator out of step: start again.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // The pins of an abandoned pass give back their references before the next pass collects
        // them again; otherwise they would leak and be listed twice.
        for (IPin* p : pins)
            p->Release();
        pins.clear();
        // Reset brings the enumerator back in step with the filter's present pins; without it Next
        // would go on reporting out of sync.
        pEnum->Reset();
        IPin* pPin = nullptr;
        HRESULT hr = S_OK;
        while ((hr = pEnum->Next(1, &pPin, nullptr)) == S_OK)
        {
            PIN_DIRECTION dir = PINDIR_INPUT;
            // A matching pin keeps the reference that Next added, which passes to the caller with
            // the vector. A pin whose direction can't be read counts as not matching.
            if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction)
                pins.push_back(pPin);
            else
                pPin->Release();
        }
        // The normal end, S_FALSE, and other errors leave the loop here. After an eighth pass that
        // is still out of step, the pins gathered in that pass are returned.
        if (hr != VFW_E_ENUM_OUT_OF_SYNC)
            break;
    }
    pEnum->Release();
    return pins;
}

std::string PinName(IPin* pPin)
{
    PIN_INFO info{};
    if (FAILED(pPin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo adds a reference to the owning filter in pFilter. Only the name is wanted, so
    // the reference goes back at once.
    SafeRelease(info.pFilter);
    return WideToUtf8(info.achName);
}

// The connection's type, else the pin's first; GUID_NULL for both when the pin offers none.
void PinType(IPin* pPin, GUID* pMajor, GUID* pSubtype)
{
    *pMajor = GUID_NULL;
    *pSubtype = GUID_NULL;
    AM_MEDIA_TYPE mt{};
    if (pPin->ConnectionMediaType(&mt) == S_OK)
    {
        *pMajor = mt.majortype;
        *pSubtype = mt.subtype;
        // The structure lives on the stack, so just what it holds, such as the format block, is
        // freed.
        FreeMediaType(mt);
        return;
    }
    IEnumMediaTypes* pEnum = nullptr;
    if (FAILED(pPin->EnumMediaTypes(&pEnum)))
        return;
    AM_MEDIA_TYPE* pmt = nullptr;
    if (pEnum->Next(1, &pmt, nullptr) == S_OK && pmt != nullptr)
    {
        *pMajor = pmt->majortype;
        *pSubtype = pmt->subtype;
        // Here the enumerator allocated the structure itself, so it is deleted together with its
        // format block.
        DeleteMediaType(pmt);
    }
    pEnum->Release();
}

// One output pin of the demultiplexer and the sink that took it, if one did.
struct Output
{
    IPin* pPin = nullptr; // referenced
    int n = 0;
    std::string strName;
    SinkFilter* pSink = nullptr; // referenced; null when no sink took the pin
};

// Holds the state of one run, from loading the module to the summary. It keeps a reference to the
// Arguments, which must outlive it, and owns raw COM references, so copying is deleted: a copy
// would release them a second time.
class DemuxRun
{
public:
    DemuxRun(const Arguments& arguments, std::FILE* out, std::FILE* err) : m_Args(arguments), m_Out(out), m_Err(err) {}
    DemuxRun(const DemuxRun&) = delete;
    DemuxRun& operator=(const DemuxRun&) = delete;
    ~DemuxRun()
    {
        // Everything of the module goes before the module does.
        if (m_pGraph != nullptr)
            m_pGraph->Teardown();
        // Build may have stopped at any step, so a pointer here can still be null; SafeRelease
        // accepts that.
        for (Output& o : m_Outputs)
        {
            SafeRelease(o.pPin);
            SafeRelease(o.pSink);
        }
        SafeRelease(m_pConfig);
        SafeRelease(m_pDemuxer);
        if (m_pSource != nullptr)
            static_cast<IBaseFilter*>(m_pSource)->Release();
        SafeRelease(m_pGraph);
    }

    int Execute()
    {
        // A failed Build leaves what it had already made in the fields, where the destructor finds
        // it, so returning at once leaks nothing.
        int code = Build();
        if (code != EXIT_OK)
            return code;
        if (m_Args.command == Command::Info)
        {
            // Passing false leaves out the counts, because no sample has flowed in a graph that
            // was only connected.
            PrintPins(false);
            return EXIT_OK;
        }
        // With no sink nothing would end the run: no pin is there to send an end of stream.
        const bool bSinks =
            std::any_of(m_Outputs.begin(), m_Outputs.end(), [](const Output& o) { return o.pSink != nullptr; });
        // When this is skipped, code stays EXIT_OK and m_dSeconds stays 0, so the summary shows
        // "0.000" seconds.
        if (bSinks)
            code = RunGraph();
        PrintPins(true);
        PrintSummary();
        return code;
    }

private:
    // Returns the code it was given, so that a caller can report and leave in one statement.
    int Fail(int code, const std::string& text)
    {
        std::fprintf(m_Err, "kolbrin: %s\n", text.c_str());
        return code;
    }

    std::string ModulePath() const
    {
        if (!m_Args.strModule.empty())
            return m_Args.strModule;
        wchar_t path[4096];
        const DWORD n = GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
        // A length of 0 means the call failed and 4096 that the path was cut off. Both give an
        // empty path here, and the result is then plain "kolbrin.ax", without a directory.
        const fs::path exe = WideToUtf8(std::wstring_view(path, n < 4096 ? n : 0));
        return (exe.parent_path() / "kolbrin.ax").string();
    }

    int Build()
    {
        const std::string module = ModulePath();
        if (!m_Module.Load(module))
            return Fail(EXIT_FAILED, "cannot load " + module + ": " + m_Module.Error());
        HRESULT hr = FilterGraph::Create(&m_pGraph);
        if (FAILED(hr))
            return Fail(EXIT_FAILED, "no graph: " + Reason(hr));

        host::SourceOptions source;
        source.mode = m_Args.bGrowing ? host::SourceMode::GrowingFile : host::SourceMode::File;
        source.strPath = Utf8ToWide(m_Args.strFile);
        source.dwQuietMs = m_Args.dwGrowingMs;
        source.lAlignment = m_Args.lAlignment;
        hr = SourceFilter::Create(source, &m_pSource);
        if (FAILED(hr))
            return Fail(EXIT_FAILED, "cannot open " + m_Args.strFile + ": " + Reason(hr));
        m_pGraph->AddFilter(m_pSource, L"Source");

        const CLSID& clsid =
            m_Args.bStreamParser ? DMX::CLSID_NorvaneStreamParser : DMX::CLSID_NorvaneMpegDemultiplexer;
        hr = host::AddModuleFilter(m_pGraph, m_Module, clsid,
                                   m_Args.bStreamParser ? L"Stream parser" : L"Demultiplexer", &m_pDemuxer);
        if (FAILED(hr))
            return Fail(EXIT_FAILED, "no filter from " + module + ": " + Reason(hr));
        // The configuration interface is a reference of its own beside m_pDemuxer, and
        // PrintSummary uses it again after the run.
        hr = m_pDemuxer->QueryInterface(IID_IModuleConfig, reinterpret_cast<void**>(&m_pConfig));
        if (FAILED(hr))
            return Fail(EXIT_FAILED, "the filter has no parameters: " + Reason(hr));

        // The settings hold before the filter sees the source.
        for (const std::string& setting : m_Args.sets)
        {
            hr = ModuleConfig::SetParameterText(m_pConfig, setting);
            if (FAILED(hr))
                return Fail(EXIT_BAD_ARGUMENTS, "bad setting " + setting + " " + Code(hr));
        }
        if (!m_Args.sets.empty())
        {
            // One commit follows all the settings, so the filter gets them together, and a refusal
            // here is reported without naming a single setting.
            hr = m_pConfig->CommitChanges(nullptr);
            if (FAILED(hr))
                return Fail(EXIT_BAD_ARGUMENTS, "settings refused: " + Reason(hr));
        }

        std::vector<IPin*> inputs = PinsOf(m_pDemuxer, PINDIR_INPUT);
        std::vector<IPin*> sources = PinsOf(m_pSource, PINDIR_OUTPUT);
        // Only the first pin of each list is connected. If either list is empty, the indexing is
        // skipped and the message reads "refused: E_UNEXPECTED (0x8000FFFF)".
        hr = inputs.empty() || sources.empty() ? E_UNEXPECTED : m_pGraph->ConnectDirect(sources[0], inputs[0], nullptr);
        for (IPin* p : inputs)
            p->Release();
        for (IPin* p : sources)
            p->Release();
        if (FAILED(hr))
            return Fail(EXIT_FAILED, "refused: " + Reason(hr));

        // The directory is made only after the demultiplexer has accepted the source, so a refused
        // source leaves no new directory behind.
        if (m_Args.command == Command::Demux && !m_Args.bNull)
        {
            m_OutDir = m_Args.strOutDir.empty() ? fs::path(".") : fs::path(m_Args.strOutDir);
            std::error_code ec;
            fs::create_directories(m_OutDir, ec);
            if (ec)
                return Fail(EXIT_FAILED, "cannot make " + m_OutDir.string() + ": " + ec.message());
        }
        return ConnectSinks();
    }

    // A sink for every output pin; a pin that no sink takes keeps none and leaves no files.
    int ConnectSinks()
    {
        // The same test as in Build, so the directory exists whenever the sinks are given paths.
        const bool bFiles = m_Args.command == Command::Demux && !m_Args.bNull;
        for (IPin* pPin : PinsOf(m_pDemuxer, PINDIR_OUTPUT))
        {
            Output o;
            o.pPin = pPin;
            // The size before the push numbers the pins from 0. Every pin enters m_Outputs before
            // the first sink is made, so an early return below still leaves all pin references to
            // the destructor.
            o.n = static_cast<int>(m_Outputs.size());
            o.strName = PinName(pPin);
            m_Outputs.push_back(o);
        }
        for (Output& o : m_Outputs)
        {
            GUID major = GUID_NULL;
            GUID subtype = GUID_NULL;
            // The pin is not connected yet, so this is normally its first offered type, and the
            // file extension follows that one. PrintPins asks again later and may then see the
            // connection's type.
            PinType(o.pPin, &major, &subtype);
            host::SinkOptions options;
            options.pFilled = m_pSource->GetFilledRange();
            // Pin 0 with MEDIASUBTYPE_H264 gets "0.h264" and "0.samples.jsonl". Without files the
            // names are still built, but at most an error message uses them.
            const std::string stem = std::to_string(o.n);
            const fs::path data = m_OutDir / (stem + "." + ExtensionOfSubtype(subtype));
            const fs::path sidecar = m_OutDir / (stem + ".samples.jsonl");
            if (bFiles)
            {
                options.strDataPath = Utf8ToWide(data.string());
                options.strSidecarPath = Utf8ToWide(sidecar.string());
            }
            SinkFilter* pSink = nullptr;
            HRESULT hr = SinkFilter::Create(options, &pSink);
            if (FAILED(hr))
                return Fail(EXIT_FAILED, "cannot write " + data.string() + ": " + Reason(hr));
            pSink->SetHold(m_Args.lHold);
            const std::wstring name = L"Sink " + Utf8ToWide(stem);
            hr = m_pGraph->AddFilter(pSink, name.c_str());
            if (SUCCEEDED(hr))
                hr = m_pGraph->ConnectDirect(o.pPin, pSink->GetPin(0), nullptr);
            // The reference from Create moves into the Output, which marks the pin as connected
            // for Execute, Totals and PrintPins.
            if (SUCCEEDED(hr))
                o.pSink = pSink;
            else
            {
                // A pin that can't be connected does not end the run. The sink leaves the graph
                // and is released before its files are deleted, and errors from the deletion are
                // ignored.
                m_pGraph->RemoveFilter(pSink);
                pSink->Release();
                if (bFiles)
                {
                    std::error_code ec;
                    fs::remove(data, ec);
                    fs::remove(sidecar, ec);
                }
            }
        }
        return EXIT_OK;
    }

    // Adds up samples, bytes and copied samples over the connected pins. The times are not
    // combined, so only those three fields of the result mean anything.
    host::SinkCounts Totals() const
    {
        host::SinkCounts total;
        for (const Output& o : m_Outputs)
        {
            if (o.pSink == nullptr)
                continue;
            const host::SinkCounts c = o.pSink->GetCounts();
            total.llSamples += c.llSamples;
            total.llBytes += c.llBytes;
            total.llCopied += c.llCopied;
        }
        return total;
    }

    double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(); }

    void ShowProgress(bool bLast)
    {
        if (!m_bProgress)
            return;
        // The last call only wipes the line: \r goes to its start and \033[K erases to its end, so
        // that a following message starts on an empty line.
        if (bLast)
        {
            std::fprintf(m_Err, "\r\033[K");
            return;
        }
        const host::SinkCounts c = Totals();
        // Megabytes are decimal: 2500000 bytes show as 2.5 MB. The trailing erase removes
        // leftovers when the new text is shorter than the old.
        std::fprintf(m_Err, "\r%lld samples, %.1f MB, %.1f s\033[K", static_cast<long long>(c.llSamples),
                     static_cast<double>(c.llBytes) / 1e6, Elapsed());
        std::fflush(m_Err);
    }

    // Runs the graph to its end, an error or the time limit, then always stops it and lists pins
    // that appeared meanwhile. If Run fails, the loop is skipped because code is no longer
    // EXIT_OK.
    int RunGraph()
    {
        m_bProgress = isatty(fileno(m_Err)) != 0;
        m_Start = std::chrono::steady_clock::now();
        HRESULT hr = m_pGraph->Run();
        int code = EXIT_OK;
        if (FAILED(hr))
            code = Fail(EXIT_FAILED, "the graph does not run: " + Reason(hr));
        while (code == EXIT_OK)
        {
            std::wstring waiting;
            hr = m_pGraph->WaitForCompletion(kPollMs, &waiting);
            if (hr == S_OK)
                break;
            // VFW_E_TIMEOUT only says that this poll ended with sinks still waiting; any other
            // result but S_OK is a real failure.
            if (hr != VFW_E_TIMEOUT)
            {
                ShowProgress(true);
                code = Fail(EXIT_FAILED, "the run failed: " + Reason(hr));
            }
            else if (m_Args.dTimeout > 0 && Elapsed() >= m_Args.dTimeout)
            {
                ShowProgress(true);
                char limit[32];
                FormatA(limit, sizeof(limit), "%g", m_Args.dTimeout);
                code = Fail(EXIT_FAILED,
                            "timed out after " + std::string(limit) + " s, still waiting for " + WideToUtf8(waiting));
            }
            else
                ShowProgress(false);
        }
        // Taken before Stop, so the time for stopping is not counted.
        m_dSeconds = Elapsed();
        ShowProgress(true);
        m_pGraph->Stop();
        // Pins that came while the graph ran have no sink.
        std::vector<IPin*> pins = PinsOf(m_pDemuxer, PINDIR_OUTPUT);
        // Relies on new pins coming after the known ones. With 2 outputs and 3 pins, only index 2
        // is added, as number 2.
        for (size_t i = m_Outputs.size(); i < pins.size(); ++i)
        {
            Output o;
            o.pPin = pins[i];
            // The reference now belongs to the Output. The null makes the loop below skip this
            // pin, while the extra references to the known pins are released there.
            pins[i] = nullptr;
            o.n = static_cast<int>(i);
            o.strName = PinName(o.pPin);
            m_Outputs.push_back(o);
        }
        for (IPin* p : pins)
            SafeRelease(p);
        return code;
    }

    void PrintPins(bool bCounts)
    {
        for (const Output& o : m_Outputs)
        {
            GUID major = GUID_NULL;
            GUID subtype = GUID_NULL;
            PinType(o.pPin, &major, &subtype);
            DWORD program = 0;
            DWORD pid = 0;
            DWORD streamId = 0;
            DWORD substreamId = 0;
            IDemuxStreamInfo* pInfo = nullptr;
            // For a pin without this interface the four numbers stay 0 in the line.
            if (SUCCEEDED(o.pPin->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&pInfo))))
            {
                pInfo->GetProgramNumber(&program);
                pInfo->GetPID(&pid);
                pInfo->GetStreamId(&streamId);
                pInfo->GetSubStreamId(&substreamId);
                pInfo->Release();
            }
            std::string line = "{\"pin\": " + QuoteJson(o.strName) + ", \"n\": " + std::to_string(o.n) +
                               ", \"major\": " + QuoteJson(MediaGuidText(major)) +
                               ", \"subtype\": " + QuoteJson(MediaGuidText(subtype)) +
                               ", \"program\": " + std::to_string(program) + ", \"pid\": " + std::to_string(pid) +
                               ", \"stream_id\": " + std::to_string(streamId) +
                               ", \"substream_id\": " + std::to_string(substreamId) +
                               ", \"connected\": " + (o.pSink != nullptr ? "true" : "false");
            if (bCounts)
            {
                // A pin without a sink takes a default SinkCounts, so its line has the same sample
                // and byte keys as the others.
                const host::SinkCounts c = o.pSink != nullptr ? o.pSink->GetCounts() : host::SinkCounts{};
                line += ", \"samples\": " + std::to_string(c.llSamples) + ", \"bytes\": " + std::to_string(c.llBytes);
                if (c.bTimed)
                    line += ", \"first_time\": " + std::to_string(c.rtFirst) +
                            ", \"last_time\": " + std::to_string(c.rtLast);
            }
            line += "}\n";
            std::fputs(line.c_str(), m_Out);
        }
    }

    void PrintSummary()
    {
        GUID guid{};
        std::wstring label;
        // If no parameter has this name, the label stays empty and the line still carries
        // "stream_type" with an empty string.
        if (ModuleConfig::FindParameterByName(m_pConfig, L"Stream type", &guid))
            label = ModuleConfig::EffectiveValueLabel(m_pConfig, guid);
        const host::SinkCounts c = Totals();
        char seconds[32];
        FormatA(seconds, sizeof(seconds), "%.3f", m_dSeconds);
        const std::string line =
            "{\"source\": " + QuoteJson(m_Args.strFile) + ", \"stream_type\": " + QuoteJson(WideToUtf8(label)) +
            ", \"pins\": " + std::to_string(m_Outputs.size()) + ", \"samples\": " + std::to_string(c.llSamples) +
            ", \"bytes\": " + std::to_string(c.llBytes) + ", \"copied\": " + std::to_string(c.llCopied) +
            ", \"seconds\": " + seconds + "}\n";
        std::fputs(line.c_str(), m_Out);
        std::fflush(m_Out);
    }

    const Arguments& m_Args;
    std::FILE* const m_Out;
    std::FILE* const m_Err;
    // First, so that it goes last: the objects above come from it.
    LoadedModule m_Module;
    FilterGraph* m_pGraph = nullptr;
    SourceFilter* m_pSource = nullptr;
    IBaseFilter* m_pDemuxer = nullptr;
    IModuleConfig* m_pConfig = nullptr;
    std::vector<Output> m_Outputs;
    fs::path m_OutDir;
    bool m_bProgress = false;
    std::chrono::steady_clock::time_point m_Start;
    double m_dSeconds = 0;
};
} // namespace

// Searches the table from the top, so the first matching entry wins. Several subtypes share an
// extension: MEDIASUBTYPE_HEVC and MEDIASUBTYPE_HEVC_2 both give "hevc". The result points to a
// string literal, which the caller must not free.
const char* ExtensionOfSubtype(const GUID& subtype)
{
    struct Entry
    {
        const GUID* pSubtype;
        const char* pExtension;
    };
    static const Entry kEntries[] = {
        {&MEDIASUBTYPE_MPEG2_VIDEO, "m2v"},   {&MEDIASUBTYPE_MPEG1Payload, "m2v"},
        {&MEDIASUBTYPE_MPEG1Video, "m2v"},    {&MEDIASUBTYPE_H264, "h264"},
        {&MEDIASUBTYPE_H264_2, "h264"},       {&MEDIASUBTYPE_AVC1, "h264"},
        {&MEDIASUBTYPE_HEVC, "hevc"},         {&MEDIASUBTYPE_HEVC_2, "hevc"},
        {&MEDIASUBTYPE_divx, "m4v"},          {&MEDIASUBTYPE_MPEG1AudioPayload, "mpa"},
        {&MEDIASUBTYPE_MPEG1Audio, "mpa"},    {&MEDIASUBTYPE_MP3, "mpa"},
        {&MEDIASUBTYPE_MPEG2_AUDIO, "mpa"},   {&MEDIASUBTYPE_DOLBY_AC3, "ac3"},
        {&MEDIASUBTYPE_MPEG_ADTS_AAC, "aac"}, {&MEDIASUBTYPE_MPEG_HEAAC, "aac"},
        {&MEDIASUBTYPE_RAW_AAC1, "aac"},      {&MEDIASUBTYPE_LATM_AAC, "aac"},
        {&MEDIASUBTYPE_DTS, "dts"},           {&MEDIASUBTYPE_WAVE_DTS, "dts"},
        {&MEDIASUBTYPE_dtsh, "dts"},          {&MEDIASUBTYPE_DVD_LPCM_AUDIO, "pcm"},
    };
    for (const Entry& e : kEntries)
        if (*e.pSubtype == subtype)
            return e.pExtension;
    return "bin";
}

// The exit code is settled before the DemuxRun is destroyed, so the graph is torn down and the
// module gone by the time the caller gets it.
int Run(const Arguments& arguments, std::FILE* out, std::FILE* err)
{
    DemuxRun run(arguments, out, err);
    return run.Execute();
}

// Arguments that don't parse put the message and the usage text on err and nothing on out, and no
// graph is built. The local Arguments outlive Run, as DemuxRun needs.
int Main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    Arguments arguments;
    std::string error;
    if (!ParseArguments(args, &arguments, &error))
    {
        std::fprintf(err, "kolbrin: %s\n%s", error.c_str(), Usage());
        return EXIT_BAD_ARGUMENTS;
    }
    return Run(arguments, out, err);
}
} // namespace kolbrin::tool
