// The output pins connected: generated streams run from the host's source through the filter into a host sink per
// pin, whose bytes must equal what ffmpeg copies out of the same stream, whatever the sinks hold back; a seek by
// byte while the pull thread waits for buffers the sinks hold; disconnection of the input.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/CSequentialAllocator.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinInput.h"
#include "filter/IDemuxStreamInfo.h"
#include "host/FilterGraph.h"
#include "host/SinkFilter.h"
#include "host/SourceFilter.h"
#include "platform/Format.h"
#include "support/Eventually.h"
#include "support/LiveCounts.h"
#include "support/ScopedEnv.h"
#include "support/TestDump.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
namespace fs = std::filesystem;
using DMX::DemuxerFilter;
using DMX::DemuxerPinOutput;
using kolbrin::host::FilterGraph;
using kolbrin::host::SinkFilter;
using kolbrin::host::SinkOptions;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceOptions;

constexpr DWORD kRunTimeoutMs = 60000;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

DWORD StreamInfo(IPin* pin, HRESULT (IDemuxStreamInfo::*get)(DWORD*))
{
    IDemuxStreamInfo* info = nullptr;
    if (pin->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&info)) != S_OK)
        return 0xFFFFFFFF;
    DWORD value = 0xFFFFFFFF;
    (info->*get)(&value);
    info->Release();
    return value;
}

// The ffprobe stream index that carries the pin's stream: by PID in a transport stream, by stream id (ffprobe adds
// 0x100) or private sub-stream id in a program stream; -1 when none does.
int ProbeIndexOf(IPin* pin, const std::vector<kolbrin_test::ProbeStream>& streams, bool transport)
{
    const DWORD pid = StreamInfo(pin, &IDemuxStreamInfo::GetPID);
    const DWORD streamId = StreamInfo(pin, &IDemuxStreamInfo::GetStreamId);
    const DWORD subStreamId = StreamInfo(pin, &IDemuxStreamInfo::GetSubStreamId);
    DWORD wanted = transport ? pid : (streamId == 0xBD ? subStreamId : 0x100 + streamId);
    for (const kolbrin_test::ProbeStream& s : streams)
        if (std::stoul(s.id, nullptr, 16) == wanted)
            return s.index;
    return -1;
}

// A graph of the host's source over a file, the filter, and a host sink on every output pin, writing its bytes
// and sidecar into a folder of the test's own.
class Graph
{
public:
    explicit Graph(const fs::path& dir) : m_Dir(dir)
    {
        HRESULT hr = S_OK;
        m_pFilter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
        EXPECT_EQ(hr, S_OK);
        Filter()->AddRef();
        EXPECT_EQ(FilterGraph::Create(&m_pGraph), S_OK);
        EXPECT_EQ(m_pGraph->AddFilter(Filter(), L"Demultiplexer"), S_OK);
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph()
    {
        m_pGraph->Teardown();
        m_pGraph->Release();
        for (SinkFilter* sink : m_Sinks)
            static_cast<IBaseFilter*>(sink)->Release();
        if (m_pSource != nullptr)
            static_cast<IBaseFilter*>(m_pSource)->Release();
        Filter()->Release();
    }

    // The source over the file connected to the input, then a sink on every output pin.
    HRESULT Connect(const std::string& path, LONG lAlignment = 1)
    {
        SourceOptions options;
        options.strPath = kolbrin::Utf8ToWide(path);
        options.lAlignment = lAlignment;
        HRESULT hr = SourceFilter::Create(options, &m_pSource);
        if (FAILED(hr))
            return hr;
        m_pGraph->AddFilter(m_pSource, L"Source");
        hr = m_pGraph->ConnectDirect(m_pSource->GetPin(0), m_pFilter->GetPin(0), nullptr);
        if (FAILED(hr))
            return hr;
        for (int i = 1; i < m_pFilter->GetPinCount(); ++i)
        {
            SinkOptions sink;
            sink.strDataPath = kolbrin::Utf8ToWide((m_Dir / (std::to_string(i) + ".bin")).string());
            sink.strSidecarPath = kolbrin::Utf8ToWide((m_Dir / (std::to_string(i) + ".jsonl")).string());
            SinkFilter* pSink = nullptr;
            hr = SinkFilter::Create(sink, &pSink);
            if (FAILED(hr))
                return hr;
            m_Sinks.push_back(pSink);
            m_pGraph->AddFilter(pSink, L"Sink");
            hr = m_pGraph->ConnectDirect(m_pFilter->GetPin(i), pSink->GetPin(0), nullptr);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    IBaseFilter* Filter() const { return m_pFilter; }
    DemuxerFilter* Demuxer() const { return m_pFilter; }
    FilterGraph* Get() const { return m_pGraph; }
    size_t Outputs() const { return m_Sinks.size(); }
    IPin* Output(size_t n) const { return m_pFilter->GetPin(static_cast<int>(n) + 1); }
    SinkFilter* Sink(size_t n) const { return m_Sinks[n]; }
    fs::path Data(size_t n) const { return m_Dir / (std::to_string(n + 1) + ".bin"); }
    fs::path Sidecar(size_t n) const { return m_Dir / (std::to_string(n + 1) + ".jsonl"); }

private:
    fs::path m_Dir;
    DemuxerFilter* m_pFilter = nullptr;
    FilterGraph* m_pGraph = nullptr;
    SourceFilter* m_pSource = nullptr;
    std::vector<SinkFilter*> m_Sinks;
};

// What ffmpeg copies out of one stream of the file.
std::string FfmpegBytes(const std::string& path, int index)
{
    return kolbrin_test::RunCommand("ffmpeg -nostdin -v fatal -i '" + path + "' -map 0:" + std::to_string(index) +
                                    " -c copy -f data -");
}

// A run opens with the segment [0, end) at rate 1 and a discontinuous sync point, and ends with one end of stream.
void CheckSidecarFrame(const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 3u);
    const kolbrin_test::Json segment = kolbrin_test::Json::Parse(lines[0]);
    EXPECT_FALSE(segment["segment"].IsNull()) << lines[0];
    EXPECT_NE(lines[0].find("\"start\": 0, \"stop\": 9223372036854775807, \"rate\": 1}"), std::string::npos)
        << lines[0];
    const kolbrin_test::Json first = kolbrin_test::Json::Parse(lines[1]);
    EXPECT_FALSE(first["sample"].IsNull()) << lines[1];
    EXPECT_TRUE(first["sync_point"].b) << lines[1];
    EXPECT_TRUE(first["discontinuity"].b) << lines[1];
    size_t ends = 0;
    for (const std::string& line : lines)
        ends += line.rfind("{\"eos\"", 0) == 0 ? 1 : 0;
    EXPECT_EQ(ends, 1u);
    EXPECT_EQ(lines.back().rfind("{\"eos\"", 0), 0u) << lines.back();
}

class OutputDelivery : public kolbrin_test::LiveCountsTest
{
protected:
    OutputDelivery() : m_Dir("output-delivery"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
};

TEST_F(OutputDelivery, EveryPinGivesWhatFfmpegCopiesWhateverTheSinksHold)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    struct Case
    {
        const char* stream;
        bool transport;
        LONG hold;            // samples each sink keeps referenced
        int loops = 0;        // the stream this many times over (ffmpeg -stream_loop)
        DWORD initLength = 0; // "Init data length" (0: the default): small, the input region wraps
    };
    const Case cases[] = {
        {"ts_h264_aac.ts", true, 0},
        {"ts_h264_aac.ts", true, 1},
        {"ts_h264_aac.ts", true, 16},
        {"ts_mpeg2_mp2.ts", true, 0},
        {"mpeg1_system.mpg", false, 0},
        {"mpeg1_system.mpg", false, 8},
        {"vob_h264_ac3.vob", false, 0},
        {"vob_h264_ac3.vob", false, 1},
        {"ts_h264_aac.ts", true, 0, 9, 65536},
        {"ts_h264_aac.ts", true, 8, 9, 65536},
        {"vob_h264_ac3.vob", false, 1, 9, 65536},
        {"mpeg1_system.mpg", false, 4, 9, 65536},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.stream) + "-hold" + std::to_string(c.hold) + "-loops" +
                                 std::to_string(c.loops) + "-init" + std::to_string(c.initLength);
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(original, c.stream);
        const fs::path dir = m_Dir / name;
        fs::create_directories(dir);
        std::string path = original;
        if (c.loops > 0)
        {
            path = (dir / ("loop-" + std::string(c.stream))).string();
            ASSERT_TRUE(kolbrin_test::WriteLoopedCopy(original, c.loops, c.transport ? "mpegts" : "vob", path));
        }
        const std::vector<kolbrin_test::ProbeStream> probed = kolbrin_test::ReadProbeStreams(original);
        {
            Graph g(dir);
            if (c.initLength != 0)
                g.Demuxer()->GetSettings()->m_dwInitDataLength = c.initLength;
            ASSERT_EQ(g.Connect(path), S_OK);
            ASSERT_GT(g.Outputs(), 0u);
            for (size_t i = 0; i < g.Outputs(); ++i)
                g.Sink(i)->SetHold(c.hold);
            ASSERT_EQ(g.Get()->Run(), S_OK);
            std::wstring waiting;
            ASSERT_EQ(g.Get()->WaitForCompletion(kRunTimeoutMs, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
            ASSERT_EQ(g.Get()->Stop(), S_OK);
            for (size_t i = 0; i < g.Outputs(); ++i)
            {
                SCOPED_TRACE("pin " + kolbrin::WideToUtf8(static_cast<DemuxerPinOutput*>(g.Output(i))->Name()));
                EXPECT_TRUE(g.Sink(i)->IsAllocatorReadOnly());
                const int index = ProbeIndexOf(g.Output(i), probed, c.transport);
                ASSERT_GE(index, 0);
                const std::string expected = FfmpegBytes(path, index);
                ASSERT_FALSE(expected.empty());
                const std::string got = ReadText(g.Data(i));
                EXPECT_EQ(got.size(), expected.size());
                EXPECT_TRUE(got == expected);
                CheckSidecarFrame(ReadLines(g.Sidecar(i)));
            }

            // Disconnecting the input takes every pin away, unlinked on both sides.
            std::vector<IPin*> outputs;
            for (size_t i = 0; i < g.Outputs(); ++i)
            {
                outputs.push_back(g.Output(i));
                outputs.back()->AddRef();
            }
            IPin* input = g.Demuxer()->GetPin(0);
            IPin* upstream = nullptr;
            ASSERT_EQ(input->ConnectedTo(&upstream), S_OK);
            upstream->Disconnect();
            upstream->Release();
            input->Disconnect();
            EXPECT_EQ(g.Demuxer()->GetPinCount(), 1);
            for (size_t i = 0; i < outputs.size(); ++i)
            {
                IPin* peer = nullptr;
                EXPECT_EQ(outputs[i]->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
                EXPECT_EQ(g.Sink(i)->GetPin(0)->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
                outputs[i]->Release();
            }
        }
    }
}

TEST_F(OutputDelivery, ByteSeekWhileTheSinksHoldTheBuffersStartsEachPinAfreshAtThatByte)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    KOLBRIN_STREAM_OR_SKIP(one, "ts_h264_aac.ts");
    // Ten times over: more than the input buffers hold, so the sinks' hold stops the pull thread midway.
    const std::string path = (m_Dir / "loop.ts").string();
    ASSERT_TRUE(kolbrin_test::WriteLoopedCopy(one, 9, "mpegts", path));
    const LONGLONG size = static_cast<LONGLONG>(fs::file_size(path));
    const LONGLONG seekTo = size / 2 + 1000;

    Graph g(m_Dir.Path());
    // Few input buffers (the count follows the bytes read at connection), so that the file is several regions.
    g.Demuxer()->GetSettings()->m_dwInitDataLength = 262144;
    ASSERT_EQ(g.Connect(path), S_OK);
    ASSERT_GT(g.Outputs(), 0u);
    for (size_t i = 0; i < g.Outputs(); ++i)
        g.Sink(i)->SetHold(1000000);
    ASSERT_EQ(g.Get()->Run(), S_OK);
    // The buffers the pull thread reads into next are held downstream: it waits, and the sinks get no more.
    const auto total = [&g] {
        LONGLONG n = 0;
        for (size_t i = 0; i < g.Outputs(); ++i)
            n += g.Sink(i)->GetCounts().llSamples;
        return n;
    };
    LONGLONG last = -1;
    ASSERT_TRUE(kolbrin_test::Eventually([&] {
        const LONGLONG now = total();
        if (now > 0 && now == last)
            return true;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return false;
    }));
    for (size_t i = 0; i < g.Outputs(); ++i)
        ASSERT_EQ(g.Sink(i)->GetCounts().llEndOfStreams, 0);
    std::vector<LONGLONG> before;
    for (size_t i = 0; i < g.Outputs(); ++i)
        before.push_back(g.Sink(i)->GetCounts().llSamples);

    ASSERT_EQ(g.Demuxer()->SeekInput(seekTo * UNITS, size * UNITS, true), S_OK);
    for (size_t i = 0; i < g.Outputs(); ++i)
        g.Sink(i)->SetHold(0);
    std::wstring waiting;
    ASSERT_EQ(g.Get()->WaitForCompletion(kRunTimeoutMs, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
    ASSERT_EQ(g.Get()->Stop(), S_OK);

    for (size_t i = 0; i < g.Outputs(); ++i)
    {
        SCOPED_TRACE("pin " + std::to_string(i));
        EXPECT_GT(before[i], 0);
        const std::vector<std::string> lines = ReadLines(g.Sidecar(i));
        const auto flush = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("{\"begin_flush\"", 0) == 0; });
        ASSERT_NE(flush, lines.end());
        ASSERT_GE(lines.end() - flush, 4);
        EXPECT_EQ(flush[1].rfind("{\"end_flush\"", 0), 0u) << flush[1];
        EXPECT_EQ(flush[2].rfind("{\"segment\"", 0), 0u) << flush[2];
        const kolbrin_test::Json first = kolbrin_test::Json::Parse(flush[3]);
        EXPECT_FALSE(first["sample"].IsNull()) << flush[3];
        EXPECT_TRUE(first["sync_point"].b) << flush[3];
        EXPECT_TRUE(first["discontinuity"].b) << flush[3];
        EXPECT_FALSE(first["media_time"].IsNull()) << flush[3];
        for (auto line = flush + 3; line != lines.end(); ++line)
        {
            const kolbrin_test::Json j = kolbrin_test::Json::Parse(*line);
            if (!j["media_time"].IsNull())
            {
                EXPECT_GE(j["media_time"].Int(), seekTo) << *line;
            }
            EXPECT_TRUE(j["begin_flush"].IsNull() && j["end_flush"].IsNull()) << *line;
        }
        EXPECT_EQ(lines.back().rfind("{\"eos\"", 0), 0u) << lines.back();
    }
}
} // namespace

namespace
{
// A subtitle renderer shows a page until the next one comes; every sink here keeps its latest samples, as many as
// a quarter of the input buffers at most, while the region wraps many times over.
TEST_F(OutputDelivery, SinksHoldingTheirLatestSamplesAsTheRegionWrapsHoldNothingUp)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    KOLBRIN_STREAM_OR_SKIP(one, "ts_mpeg2_mp2_dvbsub.ts");
    const std::string path = (m_Dir / "loop.ts").string();
    ASSERT_TRUE(kolbrin_test::WriteLoopedCopy(one, 9, "mpegts", path));
    const std::vector<kolbrin_test::ProbeStream> probed = kolbrin_test::ReadProbeStreams(one);

    constexpr LONG kQuarter = -1; // a quarter of the input buffers
    struct Case
    {
        DWORD initLength; // "Init data length" (0: the default)
        LONG hold;        // samples each sink keeps (0: none, the subtitle bytes the others must give)
    };
    const Case cases[] = {{65536, 0},           {65536, 1}, {2097152, 0}, {2097152, 1},
                          {2097152, kQuarter}, {0, 0},     {0, kQuarter}};
    std::string subtitleBytes; // of the last run whose sinks kept none
    for (const Case& c : cases)
    {
        SCOPED_TRACE("init " + std::to_string(c.initLength) + " hold " + std::to_string(c.hold));
        const fs::path dir = m_Dir / ("init" + std::to_string(c.initLength) + "-hold" + std::to_string(c.hold));
        fs::create_directories(dir);
        Graph g(dir);
        if (c.initLength != 0)
            g.Demuxer()->GetSettings()->m_dwInitDataLength = c.initLength;
        ASSERT_EQ(g.Connect(path), S_OK);
        ALLOCATOR_PROPERTIES input{};
        ASSERT_EQ(g.Demuxer()->GetInputAllocator()->GetProperties(&input), S_OK);
        const LONG hold = c.hold == kQuarter ? input.cBuffers / 4 : c.hold;
        SCOPED_TRACE("input buffers " + std::to_string(input.cBuffers) + ", each sink keeps " +
                     std::to_string(hold));
        // More than the few copy buffers a pin keeps for stored headers.
        if (c.hold == kQuarter)
        {
            ASSERT_GT(hold, 5);
        }
        size_t subtitles = 0;
        for (size_t i = 0; i < g.Outputs(); ++i)
        {
            const bool subtitle =
                static_cast<DemuxerPinOutput*>(g.Output(i))->GetMediaKind() == DMX::MEDIA_KIND_NONE;
            subtitles += subtitle ? 1 : 0;
            g.Sink(i)->SetHold(hold);
        }
        ASSERT_EQ(subtitles, 1u);
        ASSERT_EQ(g.Get()->Run(), S_OK);
        std::wstring waiting;
        ASSERT_EQ(g.Get()->WaitForCompletion(kRunTimeoutMs, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
        ASSERT_EQ(g.Get()->Stop(), S_OK);
        for (size_t i = 0; i < g.Outputs(); ++i)
        {
            if (static_cast<DemuxerPinOutput*>(g.Output(i))->GetMediaKind() == DMX::MEDIA_KIND_NONE)
            {
                const std::string got = ReadText(g.Data(i));
                EXPECT_FALSE(got.empty());
                if (c.hold == 0)
                    subtitleBytes = got;
                else
                    EXPECT_TRUE(got == subtitleBytes) << "subtitle pin " << got.size() << " bytes, not "
                                                      << subtitleBytes.size();
                continue;
            }
            const int index = ProbeIndexOf(g.Output(i), probed, true);
            ASSERT_GE(index, 0);
            EXPECT_TRUE(ReadText(g.Data(i)) == FfmpegBytes(path, index)) << "pin " << i;
        }
    }
}
} // namespace

namespace
{
// Every generated container stream, read at one of three alignments in turn: each pin's bytes equal ffmpeg's copy
// of its stream, where ffmpeg's copy is the stream's bytes as they stand.
TEST_F(OutputDelivery, EveryGeneratedContainerStreamGivesFfmpegsBytesPerPin)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    // ffmpeg leaves out bytes around each DVB subtitle segment and the header of each DVD LPCM packet; DVD
    // subpictures and Blu-ray LPCM have no pin by default.
    const std::vector<std::string> reshaped = {"dvb_subtitle", "pcm_dvd", "dvd_subtitle", "pcm_bluray"};
    const LONG alignments[] = {1, 512, 65536};
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(kolbrin_test::StreamsDir()))
    {
        const std::string extension = entry.path().extension().string();
        if (extension == ".ts" || extension == ".m2ts" || extension == ".vob" || extension == ".mpg")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty());
    size_t n = 0;
    for (const std::string& path : paths)
    {
        const LONG alignment = alignments[n++ % std::size(alignments)];
        SCOPED_TRACE(path + " at alignment " + std::to_string(alignment));
        const std::vector<kolbrin_test::ProbeStream> probed = kolbrin_test::ReadProbeStreams(path);
        const bool transport = path.ends_with(".ts") || path.ends_with(".m2ts");
        const fs::path dir = m_Dir / fs::path(path).filename();
        fs::create_directories(dir);
        Graph g(dir);
        ASSERT_EQ(g.Connect(path, alignment), S_OK);
        ASSERT_GT(g.Outputs(), 0u);
        ASSERT_EQ(g.Get()->Run(), S_OK);
        std::wstring waiting;
        ASSERT_EQ(g.Get()->WaitForCompletion(kRunTimeoutMs, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
        ASSERT_EQ(g.Get()->Stop(), S_OK);
        for (size_t i = 0; i < g.Outputs(); ++i)
        {
            SCOPED_TRACE("pin " + kolbrin::WideToUtf8(static_cast<DemuxerPinOutput*>(g.Output(i))->Name()));
            const int index = ProbeIndexOf(g.Output(i), probed, transport);
            ASSERT_GE(index, 0);
            const std::string codec = probed[static_cast<size_t>(index)].codec_name;
            if (std::find(reshaped.begin(), reshaped.end(), codec) != reshaped.end())
                continue;
            const std::string expected = FfmpegBytes(path, index);
            const std::string got = ReadText(g.Data(i));
            EXPECT_EQ(got.size(), expected.size()) << codec;
            EXPECT_TRUE(got == expected) << codec;
            CheckSidecarFrame(ReadLines(g.Sidecar(i)));
        }
    }
}
} // namespace
