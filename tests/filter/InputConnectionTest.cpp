// The input connected through the host's source, as a player connects it: every generated container and bare
// video stream (and a PVA file) gives one output pin per output the core reports in kolbrin-dump core, with the
// same names, order and media types; the detected type, the default index name and the input buffers follow;
// disconnecting gives every output back. Then the sources the input takes or refuses, and the pull thread from
// Pause to Stop with nothing connected downstream.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/pva/PVAGenerator.h"
#include "core/Demuxer.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinInput.h"
#include "filter/IDemuxStreamInfo.h"
#include "host/FilterGraph.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "platform/Format.h"
#include "platform/MediaGuidNames.h"
#include "platform/MediaGuids.h"
#include "support/CoreRun.h"
#include "support/LiveCounts.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestLog.h"
#include "support/TestStreams.h"

namespace
{
namespace fs = std::filesystem;
using DMX::DemuxerFilter;
using kolbrin::host::FilterGraph;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceOptions;

// A pin as the graph sees it: its name, the subtypes it offers by name, its stream's key as text and the payload
// offset it answers through IDemuxStreamInfo.
struct PinTypes
{
    std::string name;
    std::vector<std::string> types;
    std::string key;
    long long offset = 0;
    bool operator==(const PinTypes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PinTypes& p)
{
    out << p.name << " " << p.key << " +" << p.offset << " [";
    for (const std::string& t : p.types)
        out << t << " ";
    return out << "]";
}

// A graph with a source and a filter of the class, in a registry of the test's own.
class Connection
{
public:
    explicit Connection(bool streamParser = false)
    {
        HRESULT hr = S_OK;
        m_pFilter = static_cast<DemuxerFilter*>(streamParser ? DemuxerFilter::CreateStreamParser(nullptr, &hr)
                                                             : DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
        EXPECT_EQ(hr, S_OK);
        Filter()->AddRef();
        EXPECT_EQ(FilterGraph::Create(&m_pGraph), S_OK);
        EXPECT_EQ(m_pGraph->AddFilter(Filter(), L"Demultiplexer"), S_OK);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        m_pGraph->Teardown();
        m_pGraph->Release();
        if (m_pSource != nullptr)
            static_cast<IBaseFilter*>(m_pSource)->Release();
        Filter()->Release();
    }

    // A new source over the options, its output connected to the input; the connection's answer.
    HRESULT Connect(const SourceOptions& options)
    {
        if (m_pSource != nullptr)
        {
            m_pGraph->RemoveFilter(m_pSource);
            static_cast<IBaseFilter*>(m_pSource)->Release();
            m_pSource = nullptr;
        }
        HRESULT hr = SourceFilter::Create(options, &m_pSource);
        if (FAILED(hr))
            return hr;
        m_pGraph->AddFilter(m_pSource, L"Source");
        m_EventsBefore = m_pGraph->Events().size();
        return m_pGraph->ConnectDirect(m_pSource->GetPin(0), Input(), nullptr);
    }
    HRESULT ConnectFile(const std::string& path)
    {
        SourceOptions options;
        options.strPath = kolbrin::Utf8ToWide(path);
        return Connect(options);
    }
    void Disconnect()
    {
        IPin* upstream = nullptr;
        if (Input()->ConnectedTo(&upstream) == S_OK)
        {
            upstream->Disconnect();
            upstream->Release();
        }
        Input()->Disconnect();
    }

    std::vector<PinTypes> Outputs() const
    {
        std::vector<PinTypes> pins;
        for (int i = 1; i < m_pFilter->GetPinCount(); ++i)
        {
            auto* pin = static_cast<DMX::DemuxerPinOutput*>(m_pFilter->GetPin(i));
            char key[SPL::STREAM_KEY_TEXT_SIZE];
            PinTypes p{kolbrin::WideToUtf8(pin->Name()), {}, pin->GetStreamKey()->ToString(key), -1};
            CMediaType mt;
            for (int t = 0; pin->GetMediaType(t, &mt) == S_OK; ++t)
                p.types.push_back(kolbrin::MediaGuidText(mt.subtype));
            IDemuxStreamInfo* info = nullptr;
            if (static_cast<IPin*>(pin)->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&info)) == S_OK)
            {
                DWORD offset = 0;
                if (info->GetPayloadOffset(&offset) == S_OK)
                    p.offset = offset;
                info->Release();
            }
            pins.push_back(p);
        }
        return pins;
    }
    size_t GraphChanges() const
    {
        size_t n = 0;
        const auto events = m_pGraph->Events();
        for (size_t i = m_EventsBefore; i < events.size(); ++i)
            n += events[i].lCode == EC_GRAPH_CHANGED ? 1 : 0;
        return n;
    }

    IBaseFilter* Filter() const { return m_pFilter; }
    DemuxerFilter* Demuxer() const { return m_pFilter; }
    DMX::DemuxerPinInput* Input() const { return static_cast<DMX::DemuxerPinInput*>(m_pFilter->GetPin(0)); }
    FilterGraph* Graph() const { return m_pGraph; }
    DMX::DemuxerSettings* Settings() const { return m_pFilter->GetSettings(); }

private:
    DemuxerFilter* m_pFilter = nullptr;
    FilterGraph* m_pGraph = nullptr;
    SourceFilter* m_pSource = nullptr;
    size_t m_EventsBefore = 0;
};

// What kolbrin-dump core reports of the file: its outputs and the detected type.
struct Reported
{
    std::vector<PinTypes> outputs;
    long long type = -1;
};

Reported ReportedByCore(const std::string& path, bool streamParser = false)
{
    std::vector<std::string> args = {"--summary"};
    if (streamParser)
        args.push_back("--stream-parser");
    const kolbrin_test::CoreRun run = kolbrin_test::RunCore(path, args);
    Reported reported;
    reported.type = run.type;
    for (const std::string& line : run.outputLines)
    {
        const kolbrin_test::Json j = kolbrin_test::Json::Parse(line);
        PinTypes p{j["output"].str, {}, j["key"].str, j["payload_offset"].Int()};
        for (const kolbrin_test::Json& t : j["types"].items)
            p.types.push_back(t.str);
        reported.outputs.push_back(p);
    }
    return reported;
}

// The generated streams the demultiplexer takes: containers and bare video.
std::vector<std::string> DemultiplexerStreams()
{
    const std::vector<std::string> extensions = {".ts", ".m2ts", ".vob", ".mpg", ".m1v", ".m2v",
                                                 ".h264", ".hevc", ".m4v", ".h263", ".vc1"};
    std::vector<std::string> paths;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(kolbrin_test::StreamsDir(), ec))
        for (const std::string& extension : extensions)
            if (entry.path().extension() == extension)
                paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class InputConnection : public kolbrin_test::LiveCountsTest
{
protected:
    InputConnection() : m_Dir("input-connection"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    // Connects the file and compares the outputs with what the core reported; disconnects again.
    void CheckFile(Connection& c, const std::string& path, bool streamParser = false)
    {
        SCOPED_TRACE(path);
        const Reported reported = ReportedByCore(path, streamParser);
        ASSERT_FALSE(reported.outputs.empty());
        ASSERT_EQ(c.ConnectFile(path), S_OK);
        EXPECT_EQ(c.Outputs(), reported.outputs);
        EXPECT_EQ(c.GraphChanges(), reported.outputs.size());
        EXPECT_EQ(static_cast<long long>(c.Settings()->m_dwStreamType), reported.type);
        EXPECT_EQ(c.Settings()->GetIndexDefaultFileName(), kolbrin::Utf8ToWide(path) + L".inx");
        ALLOCATOR_PROPERTIES props{};
        ASSERT_EQ(c.Input()->GetPullAllocator()->GetProperties(&props), S_OK);
        EXPECT_EQ(props.cbBuffer, 65536);
        DMX::IDemuxerPull* core = c.Demuxer()->GetDemuxer();
        EXPECT_EQ(props.cBuffers,
                  static_cast<LONG>(DMX::InputBufferCount(core->GetInfo(DMX::Demuxer::INFO_BITRATE),
                                                          core->GetInfo(DMX::Demuxer::INFO_SPREAD), 0x400000)));

        c.Disconnect();
        EXPECT_EQ(c.Demuxer()->GetPinCount(), 1);
        EXPECT_EQ(c.Settings()->m_dwStreamType, 0u);
        EXPECT_TRUE(c.Settings()->GetIndexDefaultFileName().empty());
        EXPECT_TRUE(c.Settings()->GetIndexToLoad().empty());
        EXPECT_TRUE(c.Settings()->GetIndexToSave().empty());
    }

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
};

TEST_F(InputConnection, EveryContainerAndVideoStreamGivesTheCoresOutputs)
{
    const std::vector<std::string> paths = DemultiplexerStreams();
    if (paths.empty() && kolbrin_test::RequireStreams())
        FAIL() << "no generated streams";
    // One filter takes one file after another.
    Connection c;
    for (const std::string& path : paths)
        CheckFile(c, path);

    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    const kolbrin_test::PVAGenerator pva(kolbrin_test::ReadFile(video), kolbrin_test::ReadFile(audio),
                                         kolbrin_test::PVAGenerator::Options{});
    const std::string pvaPath = (m_Dir / "generated.pva").string();
    kolbrin_test::AppendToFile(pvaPath, pva.File());
    CheckFile(c, pvaPath);
}

TEST_F(InputConnection, StreamParserTakesBareAudioOnly)
{
    Connection c(true);
    for (const char* name : {"mp2_48k.mp2", "ac3_stereo.ac3", "aac_lc_48k_stereo.aac"})
    {
        const std::string path = kolbrin_test::GeneratedStream(name);
        if (path.empty())
            continue;
        CheckFile(c, path, true);
        EXPECT_EQ(ReportedByCore(path, true).outputs.size(), 1u) << name;
    }
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_mpeg2_mp2.ts");
    EXPECT_TRUE(FAILED(c.ConnectFile(ts)));
    EXPECT_FALSE(c.Input()->IsConnected());
    EXPECT_EQ(c.Demuxer()->GetPinCount(), 1);
}

TEST_F(InputConnection, SourceWithoutNameOrReader)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    Connection c;
    SourceOptions options;
    options.strPath = kolbrin::Utf8ToWide(path);
    options.bFileSourceFilter = false;
    ASSERT_EQ(c.Connect(options), S_OK);
    EXPECT_GT(c.Demuxer()->GetPinCount(), 1);
    EXPECT_TRUE(c.Settings()->GetIndexDefaultFileName().empty());
    c.Disconnect();

    // A source name longer than a Windows path is taken whole.
    options.bFileSourceFilter = true;
    options.strName = std::wstring(300, L'n') + L".ts";
    ASSERT_EQ(c.Connect(options), S_OK);
    EXPECT_EQ(c.Settings()->GetIndexDefaultFileName(), options.strName + L".inx");
    c.Disconnect();

    // An output pin offers no IAsyncReader: the input refuses it.
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    wchar_t name[] = L"Not a reader";
    Connection other;
    IPin* output = nullptr;
    ASSERT_EQ(other.Demuxer()->CreateOutputPin(&mt, name, &output), S_OK);
    EXPECT_EQ(c.Input()->ReceiveConnection(output, &mt), E_NOINTERFACE);
    EXPECT_FALSE(c.Input()->IsConnected());
    output->Release();
}

// Three rounds of the graph's Pause and Stop, with a sink that is the graph's clock beside the connected
// filter, and Stop asked twice; 0 when every answer was S_OK.
int PauseStopCycles(const std::string& path)
{
    Connection c;
    if (c.ConnectFile(path) != S_OK)
        return 1;
    // A sink that is a clock, connected to nothing: the graph uses its clock, and the trace says so.
    kolbrin::host::SinkOptions options;
    options.bClock = true;
    kolbrin::host::SinkFilter* sink = nullptr;
    if (kolbrin::host::SinkFilter::Create(options, &sink) != S_OK)
        return 1;
    c.Graph()->AddFilter(sink, L"Clock Sink");
    static_cast<IBaseFilter*>(sink)->Release();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        if (c.Graph()->Pause() != S_OK)
            return 2;
        if (c.Graph()->Stop() != S_OK || c.Filter()->Stop() != S_OK)
            return 3;
    }
    return 0;
}

TEST_F(InputConnection, PauseRunsThePullThreadUntilStop)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    const kolbrin_test::LogCapture log =
        kolbrin_test::CaptureLog("TRACE=1\nERROR=1", [&path]() { return PauseStopCycles(path); });
    // Again in this process (after the child, whose logger must be the first), where the fixture sees every
    // thread and object gone again.
    EXPECT_EQ(PauseStopCycles(path), 0);
    if (log.bLoggerTooEarly)
        GTEST_SKIP() << "the logger was set up before the test could";
    EXPECT_EQ(log.iExitCode, 0);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, "CAdaptivePullPin::Process EOS by CheckEOS").size(), 3u);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, "P A U S E").size(), 3u);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, "STOP").size(), 3u);
    EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, "\tDemultiplexer").size(), 3u);
    size_t clockLines = 0;
    for (size_t i = 0; i + 1 < log.lines.size(); ++i)
    {
        if (kolbrin_test::EndsWith(log.lines[i], "\tCLOCK GENERATE"))
        {
            ++clockLines;
            EXPECT_TRUE(kolbrin_test::EndsWith(log.lines[i + 1], "\tClock Sink")) << log.lines[i + 1];
        }
    }
    EXPECT_EQ(clockLines, 3u);
}
} // namespace

namespace
{
// An input whose allocator cannot commit cannot start its pull thread: Pause says so, and the filter is paused
// all the same, so that Stop finds it as the graph left it.
TEST_F(InputConnection, PauseAnswersAnInputThatCannotStart)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    Connection c;
    ASSERT_EQ(c.ConnectFile(path), S_OK);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(c.Input()->GetPullAllocator()->GetProperties(&props), S_OK);
    ALLOCATOR_PROPERTIES none{0, props.cbBuffer, props.cbAlign, props.cbPrefix};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(c.Input()->GetPullAllocator()->SetProperties(&none, &actual), S_OK);
    const HRESULT hr = c.Filter()->Pause();
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(c.Filter()->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(c.Filter()->Stop(), S_OK);
}
} // namespace
