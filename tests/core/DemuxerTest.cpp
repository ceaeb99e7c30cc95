// The demultiplexer core as the filter drives it: connection with the MXF check and the refusals, GetInfo's
// answers through the life cycle, stop and a fresh connection, mappings that fail on a stopped core, the end of
// the input delivering what the streams still hold, and mapping from another thread while windows are processed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CommonDataParser.h"
#include "core/Demuxer.h"
#include "core/DemuxerSettings.h"
#include "core/SRStream.h"
#include "filter/InputStreamReader.h"
#include "navigation/NavManager.h"
#include "support/RecordingPinOutput.h"
#include "support/RecordingPullCallback.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;
using kolbrin_test::RecordingPinOutput;
using kolbrin_test::RecordingPullCallback;
using kolbrin_test::ScriptedAsyncReader;

// The filter's side: its settings, its callback, and its reader over a source in memory.
struct Filter
{
    explicit Filter(BYTE streamParser = 0) : core(Demuxer::Create(&settings, &callback, streamParser)) {}
    ~Filter()
    {
        if (core != nullptr)
            core->Release();
    }
    HRESULT Connect(std::vector<BYTE> bytes)
    {
        file = bytes;
        // The reader lets go of the old source before that goes.
        reader = std::make_unique<InputStreamReader>();
        source = std::make_unique<ScriptedAsyncReader>(std::move(bytes));
        reader->SetReader(source.get());
        return core->CompleteConnect(reader.get(), L"/media/source.ts");
    }
    // Every byte in windows of n, the unconsumed tail presented again, the last window whatever its length; then
    // the end of the input.
    void Run(UINT32 n = 4096)
    {
        size_t pos = 0;
        while (pos < file.size())
        {
            UINT32 length = static_cast<UINT32>(std::min<size_t>(n, file.size() - pos));
            const UINT32 given = length;
            core->ProcessData(static_cast<LONGLONG>(pos), file.data() + pos, &length);
            pos += length;
            if (length == 0)
            {
                if (given == file.size() - pos)
                    break;
                n *= 2;
            }
        }
        EXPECT_EQ(core->CheckPlayBackward(), 0u);
    }

    DemuxerSettings settings;
    RecordingPullCallback callback;
    std::vector<BYTE> file;
    std::unique_ptr<ScriptedAsyncReader> source;
    std::unique_ptr<InputStreamReader> reader;
    Demuxer* core;
};

std::vector<BYTE> Generated(const std::string& name)
{
    const std::string path = kolbrin_test::GeneratedStream(name);
    return path.empty() ? std::vector<BYTE>{} : kolbrin_test::ReadFile(path);
}

// 10^7 / the first video stream's r_frame_rate, truncated; 333333 without video.
UINT32 FrameDurationOf(const std::string& name)
{
    for (const auto& s : kolbrin_test::ReadProbeStreams(kolbrin_test::StreamPath(name)))
    {
        const size_t slash = s.r_frame_rate.find('/');
        if (s.width == 0 || slash == std::string::npos)
            continue;
        const long long num = std::stoll(s.r_frame_rate.substr(0, slash));
        const long long den = std::stoll(s.r_frame_rate.substr(slash + 1));
        return num > 0 ? static_cast<UINT32>(10000000LL * den / num) : 0;
    }
    return 333333;
}

TEST(Demuxer, GetInfoThroughConnectionStopAndAFreshConnection)
{
    struct Case
    {
        const char* name;
        BYTE streamParser;
        UINT32 type;
    };
    const Case cases[] = {
        {"ts_mpeg2_mp2.ts", 0, E_STREAM_TYPE_TRANSPORT},
        {"ts_h264_aac.ts", 0, E_STREAM_TYPE_TRANSPORT},
        {"ts_hevc_ac3.ts", 0, E_STREAM_TYPE_TRANSPORT},
        {"vob_mpeg2_ac3_lpcm_dvdsub.vob", 0, E_STREAM_TYPE_PROGRAM},
        {"mpeg2_closed_gop.m2v", 0, E_STREAM_TYPE_MPEG2_VIDEO},
        {"mp2_48k.mp2", 1, E_STREAM_TYPE_MPEG2_AUDIO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = Generated(c.name);
        if (bytes.empty())
            continue;
        Filter filter(c.streamParser);
        ASSERT_NE(filter.core, nullptr);
        ASSERT_EQ(filter.Connect(bytes), S_OK);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), c.type);
        ASSERT_FALSE(filter.callback.m_Notifications.empty());
        EXPECT_EQ(filter.callback.m_Notifications.back(), NOTIFY_STREAM_TYPE);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_RESERVED), 0u);
        EXPECT_EQ(filter.core->GetInfo(99), 0u);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_FRAME_DURATION), FrameDurationOf(c.name));
        // No stream has a first timed position before navigation finds one.
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_SPREAD), 0u);
        const size_t outputs = filter.callback.m_Outputs.size();
        EXPECT_GT(outputs, 0u);

        filter.core->Stop();
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), 0u);
        EXPECT_EQ(filter.callback.m_Notifications.back(), NOTIFY_STREAM_TYPE);
        std::vector<SRStream*> left;
        filter.core->GetRoot().GetStreams(left);
        EXPECT_TRUE(left.empty());

        // The same core connects afresh: every stream is asked for again.
        ASSERT_EQ(filter.Connect(bytes), S_OK);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), c.type);
        EXPECT_EQ(filter.callback.m_Outputs.size(), 2 * outputs);
    }
}

TEST(Demuxer, SpreadIsTheLargestMinusTheSmallestFirstTimedPositionSaturated)
{
    const std::vector<BYTE> bytes = Generated("ts_two_programs.ts");
    if (bytes.empty())
        GTEST_SKIP();
    Filter filter;
    ASSERT_EQ(filter.Connect(bytes), S_OK);
    std::vector<SRStream*> streams;
    filter.core->GetRoot().GetStreams(streams);
    ASSERT_GE(streams.size(), 3u);
    struct Case
    {
        LONGLONG a, b;
        UINT32 spread;
    };
    const Case cases[] = {
        {100, 5000, 4900},
        {5000, 5000, 0},
        {0, 0x7FFFFFFFFFFFFFFELL, 0xFFFFFFFFu},
        {0x100000000LL, 0x100000010LL, 16},
    };
    for (const Case& c : cases)
    {
        streams[0]->m_llPosFirst = c.a;
        streams[1]->m_llPosFirst = TIME_NOT_SET; // not counted
        streams[2]->m_llPosFirst = c.b;
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_SPREAD), c.spread) << c.a << " " << c.b;
    }
}

TEST(Demuxer, RefusalsAnswerTheirCodesAndTheCoreConnectsAfterwards)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        HRESULT hr;
    };
    std::vector<BYTE> mxf = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    mxf.resize(300000, 0x47);
    std::vector<Case> cases = {
        {"MXF", mxf, E_FAIL},
        {"no format", std::vector<BYTE>(300000, 0x5A), VFW_E_UNSUPPORTED_STREAM},
    };
    for (const char* name : {"probe_h264_aac.mp4", "probe_mpeg2_mp2.mp4", "probe_mpeg2_mp2.mkv", "probe_h264_ac3.mkv"})
        cases.push_back({name, Generated(name), VFW_E_UNSUPPORTED_STREAM});
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty())
            continue;
        Filter filter;
        EXPECT_EQ(filter.Connect(c.bytes), c.hr);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), 0u);
        if (c.hr == E_FAIL)
        {
            // Refused on its key alone.
            ASSERT_EQ(filter.source->m_Reads.size(), 1u);
            EXPECT_EQ(filter.source->m_Reads[0].lLength, 14);
        }
        filter.core->Stop();
        if (ts.empty())
            continue;
        EXPECT_EQ(filter.Connect(ts), S_OK);
        EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), E_STREAM_TYPE_TRANSPORT);
    }
}

// A bare stream is the whole input: an output the filter refuses leaves nothing to deliver.
TEST(Demuxer, BareStreamWithoutItsOutputFailsTheConnection)
{
    struct Case
    {
        const char* name;
        BYTE streamParser;
    };
    for (const Case& c : {Case{"mpeg2_closed_gop.m2v", 0}, Case{"mp2_48k.mp2", 1}})
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = Generated(c.name);
        if (bytes.empty())
            continue;
        Filter filter(c.streamParser);
        filter.callback.m_fnRefuse = [](const RecordingPullCallback::StreamRequest&) { return true; };
        EXPECT_EQ(filter.Connect(bytes), E_OUTOFMEMORY);
        EXPECT_EQ(filter.callback.m_Requests.size(), 1u);
    }
}

TEST(Demuxer, FailedMappingsOnAStoppedCoreLeaveItWithoutType)
{
    Filter filter;
    RecordingPinOutput out;
    UINT64 handle = 0;
    EXPECT_EQ(filter.core->MapPID(&out, 0x100, 4, 0, 0, &handle, 0), E_INVALIDARG);
    EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), 0u);
    EXPECT_EQ(filter.core->MapStreamId(&out, 0xE0, CommonDataParser::MAP_PS_PACK_HEADER, 0, 0, 1, &handle), E_NOTIMPL);
    EXPECT_EQ(filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE), 0u);
    EXPECT_TRUE(filter.core->GetDispatcher().GetSinks().empty());

    // A PID mapping on a program stream: refused before its sink is made, so no end of stream reaches it.
    const std::vector<BYTE> vob = Generated("vob_mpeg2_ac3_lpcm_dvdsub.vob");
    if (vob.empty())
        GTEST_SKIP();
    ASSERT_EQ(filter.Connect(vob), S_OK);
    const size_t sinks = filter.core->GetDispatcher().GetSinks().size();
    EXPECT_EQ(filter.core->MapPID(&out, 0x100, CommonDataParser::PID_CONTENT_TRANSPORT_PACKET, 0, 0, &handle, 0),
              E_FAIL);
    EXPECT_EQ(filter.core->GetDispatcher().GetSinks().size(), sinks);
    filter.Run();
    EXPECT_EQ(out.m_dwEndOfStreamCalls, 0u);
    for (const auto& o : filter.callback.m_Outputs)
        EXPECT_EQ(o->EndOfStreamCount(), 1u) << std::string(o->m_strName.begin(), o->m_strName.end());
}

// The end of the input delivers the rest before the ends of stream: a bare stream's every byte reaches its output.
TEST(Demuxer, EndOfInputDeliversEverythingThenEndsEveryOutputOnce)
{
    for (const char* name : {"mpeg2_closed_gop.m2v", "ts_mpeg2_mp2.ts"})
    {
        SCOPED_TRACE(name);
        const std::vector<BYTE> bytes = Generated(name);
        if (bytes.empty())
            continue;
        Filter filter;
        ASSERT_EQ(filter.Connect(bytes), S_OK);
        filter.core->ResetTime();
        filter.Run(4096 + 100);
        ASSERT_FALSE(filter.callback.m_Outputs.empty());
        for (const auto& o : filter.callback.m_Outputs)
            EXPECT_EQ(o->EndOfStreamCount(), 1u);
        if (filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE) == E_STREAM_TYPE_MPEG2_VIDEO)
        {
            // The stored sequence header the deliverer may send first lies outside the input.
            std::vector<BYTE> got;
            for (const auto& s : filter.callback.m_Outputs.front()->m_Samples)
                if (s.info.m_bCopy == 0)
                    got.insert(got.end(), s.bytes.begin(), s.bytes.end());
            EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
        }
    }
}

// NewSegment reaches every registry output once and no mapped one.
TEST(Demuxer, NewSegmentReachesEveryDetectedOutputOnce)
{
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (ts.empty())
        GTEST_SKIP();
    Filter filter;
    ASSERT_EQ(filter.Connect(ts), S_OK);
    RecordingPinOutput mapped;
    UINT64 handle = 0;
    ASSERT_EQ(filter.core->MapPID(&mapped, 0x100, CommonDataParser::PID_CONTENT_ELEMENTARY_STREAM, 0, 0, &handle, 0),
              S_OK);
    filter.core->NewSegment();
    for (const auto& o : filter.callback.m_Outputs)
        EXPECT_EQ(o->m_Segments.size(), 1u);
    EXPECT_TRUE(mapped.m_Segments.empty());
    EXPECT_EQ(filter.core->SetOption(4, 1), S_OK);
    EXPECT_EQ(filter.core->GetRoot().m_bAlwaysPtsNavigation, 0);
    EXPECT_EQ(filter.core->SetOption(Demuxer::OPTION_ALWAYS_PTS_NAVIGATION, 7), S_OK);
    EXPECT_EQ(filter.core->GetRoot().m_bAlwaysPtsNavigation, 1);
    EXPECT_EQ(filter.core->IndexLoad(L"/nowhere.inx"), S_FALSE);
}

// Mapping and unmapping on another thread while the pull thread processes windows: the parser lock keeps the tree
// whole (run under the sanitizers).
TEST(Demuxer, MappingFromAnotherThreadDuringProcessing)
{
    for (const char* name : {"ts_mpeg2_mp2.ts", "vob_mpeg2_ac3_lpcm_dvdsub.vob"})
    {
        SCOPED_TRACE(name);
        const std::vector<BYTE> bytes = Generated(name);
        if (bytes.empty())
            continue;
        Filter filter;
        ASSERT_EQ(filter.Connect(bytes), S_OK);
        const bool ts = filter.core->GetInfo(Demuxer::INFO_STREAM_TYPE) == E_STREAM_TYPE_TRANSPORT;
        std::atomic<bool> done{false};
        RecordingPinOutput a, b;
        a.m_bConnected = false; // the outputs record nothing from the other thread
        b.m_bConnected = false;
        std::thread mapper(
            [&]
            {
                int rounds = 0;
                while ((!done.load() || rounds < 20) && rounds < 2000)
                {
                    UINT64 h1 = 0, h2 = 0;
                    if (ts)
                    {
                        filter.core->MapPID(&a, 0x100, CommonDataParser::PID_CONTENT_ELEMENTARY_STREAM, 0, 0, &h1, 0);
                        filter.core->MapPID(&b, 0, CommonDataParser::PID_CONTENT_MPEG2_PSI, 0, 0, &h2, 0);
                        filter.core->UnmapPID(&a, h1, 0x100);
                        filter.core->UnmapPID(&b, h2, 0);
                    }
                    else
                    {
                        filter.core->MapStreamId(&a, 0xE0, CommonDataParser::MAP_PS_PES_STREAM, 0, 0, 1, &h1);
                        filter.core->MapStreamId(&b, 0xBD, CommonDataParser::MAP_PS_ELEMENTARY_STREAM, 0x80, 4, 2, &h2);
                        filter.core->UnmapStreamId(&a, h1);
                        filter.core->UnmapStreamId(&b, h2);
                    }
                    ++rounds;
                }
            });
        filter.Run(2048);
        done = true;
        mapper.join();
        EXPECT_EQ(filter.core->GetDispatcher().GetDataParser().GetMappingCount(), 0u);
        filter.core->Stop();
    }
}
} // namespace
