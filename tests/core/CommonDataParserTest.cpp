// The common data parser: container and bare-video detection over generated streams, the transport packet size
// carried into the playback and scan processors, the window processing with skips that reach past a window, the
// last window at the end of data, and the scan processor's type.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/CommonDataParser.h"
#include "core/DataDispatcher.h"
#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "core/ScanProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "support/RecordingPullCallback.h"
#include "support/StreamEdits.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;
using kolbrin_test::RecordingPullCallback;

// A processor that records what it is given and answers as a test sets it.
class ScriptedProcessor : public SPL::ParserProcessorBase
{
public:
    struct Call
    {
        LONGLONG llPosition;
        const BYTE* pData;
        UINT32 dwSize;
    };

    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE, BYTE) override
    {
        m_Calls.push_back({position, data, size});
        m_dwProcessed = std::min(size, m_dwProcessEach);
        m_dwUnconsumedNow = m_Calls.size() == 1 ? m_dwFirstSkip : 0;
        return true;
    }
    void Reset() override { ++m_iResets; }
    void EndOfStream() override { m_iEndOfStream = static_cast<int>(m_Calls.size()); }
    UINT32 GetProcessed() const override { return m_dwProcessed; }
    UINT32 GetUnconsumed() const override { return m_dwUnconsumedNow; }

    std::vector<Call> m_Calls;
    // Bytes processed of each call (at most its size).
    UINT32 m_dwProcessEach = 0xFFFFFFFFu;
    // The skip past its window that the first call asks for.
    UINT32 m_dwFirstSkip = 0;
    int m_iResets = 0;
    // The number of Process calls before end of stream; -1 when it never came.
    int m_iEndOfStream = -1;

private:
    UINT32 m_dwProcessed = 0;
    UINT32 m_dwUnconsumedNow = 0;
};

class ParserWithProcessor : public CommonDataParser
{
public:
    ParserWithProcessor() : CommonDataParser(nullptr) {}
    ScriptedProcessor* Install()
    {
        auto processor = std::make_unique<ScriptedProcessor>();
        ScriptedProcessor* raw = processor.get();
        SPL_SYS::CAutoLock lock(&m_Lock);
        SetProcessor(std::move(processor), E_STREAM_TYPE_MPEG2_VIDEO);
        return raw;
    }
};

// The parser with a dispatcher as its stream factory, as the core holds it.
struct Core
{
    DemuxerSettings settings;
    RecordingPullCallback callback;
    SRRoot root{&settings};
    DataDispatcher dispatcher{&settings, &callback, &root, 0};
    CommonDataParser parser{&dispatcher};
};

std::vector<BYTE> Head(const std::vector<BYTE>& bytes, size_t n)
{
    return std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<long>(std::min(n, bytes.size())));
}

TEST(CommonDataParser, SkipPastWindowsConsumesThemAndParsesTheRestAtItsOwnPosition)
{
    ParserWithProcessor parser;
    ScriptedProcessor* processor = parser.Install();
    processor->m_dwFirstSkip = 1000;
    std::vector<BYTE> bytes(2000);

    UINT32 length = 100;
    parser.ProcessData(0, bytes.data(), &length);
    EXPECT_EQ(length, 100u);
    // Two windows shorter than what is left of the skip: consumed whole, nothing parsed.
    for (LONGLONG pos : {100, 400})
    {
        length = 300;
        parser.ProcessData(pos, bytes.data() + pos, &length);
        EXPECT_EQ(length, 300u);
    }
    ASSERT_EQ(processor->m_Calls.size(), 1u);
    // The last 400 bytes of the skip lie in this window; parsing starts behind them, at their position.
    length = 500;
    parser.ProcessData(700, bytes.data() + 700, &length);
    ASSERT_EQ(processor->m_Calls.size(), 2u);
    EXPECT_EQ(processor->m_Calls[1].llPosition, 1100);
    EXPECT_EQ(processor->m_Calls[1].pData, bytes.data() + 1100);
    EXPECT_EQ(processor->m_Calls[1].dwSize, 100u);
    EXPECT_EQ(length, 500u);

    // A flush forgets the skip.
    processor->m_dwFirstSkip = 0;
    parser.FlushParser();
    EXPECT_EQ(processor->m_iResets, 1);
}

TEST(CommonDataParser, WindowWithoutProcessorIsConsumed)
{
    CommonDataParser parser(nullptr);
    std::vector<BYTE> bytes(500, 0x47);
    UINT32 length = 500;
    EXPECT_EQ(parser.ProcessData(0, bytes.data(), &length), S_OK);
    EXPECT_EQ(length, 500u);
    EXPECT_EQ(parser.EndOfData(0, bytes.data(), 500), S_OK);
    EXPECT_EQ(parser.CreateScanParser(nullptr), nullptr);
}

TEST(CommonDataParser, EndOfDataPresentsTheRestWhileSomeIsConsumedThenEndsTheStream)
{
    struct Case
    {
        UINT32 length;
        UINT32 processEach;
        std::vector<LONGLONG> positions; // of the Process calls
    };
    const Case cases[] = {
        {120, 50, {1000, 1050, 1100}}, // the last 20 bytes in a call of their own
        {120, 0, {1000}},              // nothing taken: presented once
        {120, 120, {1000}},
        {0, 50, {}}, // an empty last window: only the end of stream
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " by " << c.processEach);
        ParserWithProcessor parser;
        ScriptedProcessor* processor = parser.Install();
        processor->m_dwProcessEach = c.processEach;
        std::vector<BYTE> bytes(c.length + 1);
        parser.EndOfData(1000, bytes.data(), c.length);
        ASSERT_EQ(processor->m_Calls.size(), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i)
        {
            EXPECT_EQ(processor->m_Calls[i].llPosition, c.positions[i]);
            EXPECT_EQ(processor->m_Calls[i].pData, bytes.data() + (c.positions[i] - 1000));
        }
        EXPECT_EQ(processor->m_iEndOfStream, static_cast<int>(c.positions.size()));
    }
}

TEST(CommonDataParser, ContainersAndBareVideoOfTheGeneratedSetGetTheirTypeCodes)
{
    struct Case
    {
        const char* name;
        UINT32 type;
    };
    const Case cases[] = {
        {"ts_mpeg2_mp2.ts", E_STREAM_TYPE_TRANSPORT},         {"m2ts_h264_lpcm.m2ts", E_STREAM_TYPE_TRANSPORT},
        {"vob_mpeg2_ac3x2.vob", E_STREAM_TYPE_PROGRAM},       {"mpeg1_system.mpg", E_STREAM_TYPE_SYSTEM},
        {"mpeg2_16x9.m2v", E_STREAM_TYPE_MPEG2_VIDEO},        {"mpeg1.m1v", E_STREAM_TYPE_MPEG1_VIDEO},
        {"h264_main_bframes.h264", E_STREAM_TYPE_H264_VIDEO}, {"hevc_main.hevc", E_STREAM_TYPE_HEVC},
        {"mpeg4_simple.m4v", E_STREAM_TYPE_MPEG4_VIDEO},      {"h263_cif.h263", E_STREAM_TYPE_H263_VIDEO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        const std::vector<BYTE> file = kolbrin_test::ReadFile(path);
        Core core;
        const std::vector<BYTE> probe = Head(file, 0x40000);
        HRESULT hr = core.parser.DetectContainer(probe.data(), static_cast<UINT32>(probe.size()));
        if (hr == 1)
        {
            const std::vector<BYTE> buffered = Head(file, 0x240000);
            hr = core.parser.DetectVideoStream(buffered.data(), static_cast<UINT32>(buffered.size()), 1,
                                               buffered.size() == file.size() ? 1 : 0);
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(core.parser.GetTypeCode(), c.type);
        EXPECT_NE(core.parser.GetProcessor(), nullptr);
        // A bare stream made its output as it was detected; a container makes them as it meets its streams.
        const bool bare =
            c.type != E_STREAM_TYPE_TRANSPORT && c.type != E_STREAM_TYPE_PROGRAM && c.type != E_STREAM_TYPE_SYSTEM;
        EXPECT_EQ(core.callback.m_Requests.size(), bare ? 1u : 0u);
    }
}

TEST(CommonDataParser, TransportPacketSizeOfTheProbeReachesPlaybackAndScanProcessors)
{
    struct Case
    {
        const char* name;
        bool to204;
        UINT32 packetSize;
    };
    const Case cases[] = {
        {"m2ts_h264_lpcm.m2ts", false, 192},
        {"ts_mpeg2_mp2.ts", true, 204},
        {"ts_mpeg2_mp2.ts", false, 188},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.packetSize);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        std::vector<BYTE> file = kolbrin_test::ReadFile(path);
        if (c.to204)
            file = kolbrin_test::TransportTo204(file);
        Core core;
        const std::vector<BYTE> probe = Head(file, 0x40000);
        ASSERT_EQ(core.parser.DetectContainer(probe.data(), static_cast<UINT32>(probe.size())), S_OK);
        auto* playback = dynamic_cast<STREAMS::ProcessorDTS*>(core.parser.GetProcessor());
        ASSERT_NE(playback, nullptr);
        EXPECT_EQ(playback->GetConsumer().GetPacketSize(), c.packetSize);
        EXPECT_EQ(playback->GetParser().GetPacketSize(), c.packetSize);
        std::unique_ptr<SPL::ParserProcessorBase> scan(core.parser.CreateScanParser(nullptr));
        auto* scanTS = dynamic_cast<ScanProcessorTS*>(scan.get());
        ASSERT_NE(scanTS, nullptr);
        EXPECT_EQ(scanTS->GetConsumer().GetPacketSize(), c.packetSize);
        EXPECT_EQ(scanTS->GetParser().GetPacketSize(), c.packetSize);

        // Parsed from the first window on, on that grid: the program's streams are met.
        for (size_t pos = 0; pos < file.size();)
        {
            UINT32 length = static_cast<UINT32>(std::min<size_t>(65536, file.size() - pos));
            core.parser.ProcessData(static_cast<LONGLONG>(pos), file.data() + pos, &length);
            pos += std::max<UINT32>(length, 1);
        }
        EXPECT_EQ(playback->GetConsumer().GetRejectedUnits(), 0u);
        EXPECT_FALSE(playback->GetStream().GetPIDStreamMap().empty());
    }
}

TEST(CommonDataParser, HevcSlicesWithoutParameterSetsAbortAndBuildNothing)
{
    KOLBRIN_STREAM_OR_SKIP(path, "hevc_main.hevc");
    const std::vector<BYTE> file = kolbrin_test::ReadFile(path);
    // Recognised as HEVC by its slices alone only when there are hundreds of them.
    const std::vector<BYTE> once = kolbrin_test::WithoutHevcParameterSets(file);
    std::vector<BYTE> slices;
    for (int i = 0; i < 12; ++i)
        slices.insert(slices.end(), once.begin(), once.end());
    Core core;
    EXPECT_EQ(core.parser.DetectVideoStream(slices.data(), static_cast<UINT32>(slices.size()), 1), E_ABORT);
    EXPECT_EQ(core.parser.GetTypeCode(), 0u);
    EXPECT_EQ(core.parser.GetProcessor(), nullptr);
    EXPECT_TRUE(core.callback.m_Requests.empty());
}
} // namespace
