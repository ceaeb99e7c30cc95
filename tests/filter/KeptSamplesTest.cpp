// The module "kolbrin.ax" in a graph whose downstream pins keep every sample past Stop, as a renderer may: Stop
// completes while the pull thread waits for buffers they hold, the kept bytes stay what ffmpeg copies out of the
// stream, also after the filter is gone, and once they are released nothing of the module is left alive.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/FilterGuids.h"
#include "filter/IDemuxStreamInfo.h"
#include "filter/KeepingInputPin.h"
#include "host/FilterGraph.h"
#include "host/ModuleFilter.h"
#include "host/SourceFilter.h"
#include "params/DemuxerParamGuids.h"
#include "params/IModuleConfig.h"
#include "platform/CBasePin.h"
#include "platform/Format.h"
#include "platform/LoadedModule.h"
#include "support/Eventually.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin::host::FilterGraph;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceOptions;
using kolbrin_test::KeepingInputPin;

const std::string kModulePath = KOLBRIN_AX_PATH;

std::vector<IPin*> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<IPin*> pins;
    IEnumPins* pEnum = nullptr;
    if (filter->EnumPins(&pEnum) != S_OK)
        return pins;
    IPin* pin = nullptr;
    while (pEnum->Next(1, &pin, nullptr) == S_OK)
    {
        PIN_DIRECTION d{};
        pin->QueryDirection(&d);
        if (d == direction)
            pins.push_back(pin);
        else
            pin->Release();
    }
    pEnum->Release();
    return pins;
}

DWORD PidOf(IPin* pin)
{
    IDemuxStreamInfo* info = nullptr;
    DWORD pid = 0xFFFFFFFF;
    if (pin->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&info)) == S_OK)
    {
        info->GetPID(&pid);
        info->Release();
    }
    return pid;
}

class KeptSamples : public ::testing::Test
{
protected:
    KeptSamples() : m_Dir("kept-samples"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string()) {}

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
    kolbrin::LoadedModule m_Module;
};

TEST_F(KeptSamples, StopCompletesAndTheKeptBytesStayValidUntilReleasedWhoeverGoesFirst)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    ASSERT_TRUE(m_Module.Load(kModulePath)) << m_Module.Error();
    struct Case
    {
        const char* stream;
        bool filterFirst;
    };
    // The subtitle pin's samples are copies: they hold copy buffers, not input buffers.
    const Case cases[] = {{"ts_h264_aac.ts", false}, {"ts_h264_aac.ts", true}, {"ts_mpeg2_mp2_dvbsub.ts", true}};
    for (const Case& c : cases)
    {
        const bool filterFirst = c.filterFirst;
        SCOPED_TRACE(std::string(c.stream) + (filterFirst ? ": the filter goes first" : ": the samples go first"));
        KOLBRIN_STREAM_OR_SKIP(one, c.stream);
        // Several times the input region, so that the kept samples stop the pull thread midway.
        const std::string path = (m_Dir / "loop.ts").string();
        ASSERT_TRUE(kolbrin_test::WriteLoopedCopy(one, 4, "mpegts", path));
        const std::vector<kolbrin_test::ProbeStream> probed = kolbrin_test::ReadProbeStreams(one);
        FilterGraph* graph = nullptr;
        ASSERT_EQ(FilterGraph::Create(&graph), S_OK);
        IBaseFilter* filter = nullptr;
        ASSERT_EQ(kolbrin::host::AddModuleFilter(graph, m_Module, DMX::CLSID_NorvaneMpegDemultiplexer,
                                                 L"Demultiplexer", &filter),
                  S_OK);
        // Few input buffers: their count follows the bytes read at connection.
        IModuleConfig* config = nullptr;
        ASSERT_EQ(filter->QueryInterface(IID_IModuleConfig, reinterpret_cast<void**>(&config)), S_OK);
        VARIANT value{};
        value.vt = VT_UI4;
        value.ulVal = 262144;
        EXPECT_EQ(config->SetValue(&DMX::KOLBRIN_INIT_DATA_LENGTH, &value), S_OK);
        EXPECT_EQ(config->CommitChanges(nullptr), S_OK);
        config->Release();

        SourceOptions options;
        options.strPath = kolbrin::Utf8ToWide(path);
        SourceFilter* source = nullptr;
        ASSERT_EQ(SourceFilter::Create(options, &source), S_OK);
        graph->AddFilter(source, L"Source");
        std::vector<IPin*> inputs = PinsOf(filter, PINDIR_INPUT);
        ASSERT_EQ(inputs.size(), 1u);
        ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), inputs[0], nullptr), S_OK);
        inputs[0]->Release();

        std::vector<IPin*> outputs = PinsOf(filter, PINDIR_OUTPUT);
        ASSERT_EQ(outputs.size(), probed.size());
        std::vector<std::unique_ptr<KeepingInputPin>> sinks;
        for (IPin* output : outputs)
        {
            sinks.push_back(std::make_unique<KeepingInputPin>());
            sinks.back()->Keep(true);
            ASSERT_EQ(output->Connect(sinks.back().get(), nullptr), S_OK);
            EXPECT_TRUE(sinks.back()->ReadOnly());
        }

        ASSERT_EQ(graph->Run(), S_OK);
        // The pull thread waits for a buffer that kept samples hold: no more come, and no end of stream.
        size_t last = 0;
        ASSERT_TRUE(kolbrin_test::Eventually([&] {
            size_t now = 0;
            for (const auto& sink : sinks)
                now += sink->Samples().size();
            if (now > 0 && now == last)
                return true;
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return false;
        }));
        for (const auto& sink : sinks)
            EXPECT_EQ(sink->EndOfStreams(), 0);
        ASSERT_EQ(graph->Stop(), S_OK);

        // The kept samples still read what was delivered: ffmpeg's bytes of the stream from its start.
        std::vector<std::string> expected;
        for (IPin* output : outputs)
        {
            int index = -1;
            for (const kolbrin_test::ProbeStream& s : probed)
                if (std::stoul(s.id, nullptr, 16) == PidOf(output))
                    index = s.index;
            ASSERT_GE(index, 0);
            // ffmpeg leaves out the bytes around each DVB subtitle segment: those are compared elsewhere.
            if (probed[static_cast<size_t>(index)].codec_name == "dvb_subtitle")
            {
                expected.push_back({});
                continue;
            }
            expected.push_back(kolbrin_test::RunCommand("ffmpeg -nostdin -v fatal -i '" + path + "' -map 0:" +
                                                        std::to_string(index) + " -c copy -f data -"));
        }
        const auto checkKept = [&] {
            for (size_t i = 0; i < sinks.size(); ++i)
            {
                const std::vector<BYTE> kept = sinks[i]->KeptBytes();
                ASSERT_FALSE(kept.empty());
                if (expected[i].empty())
                    continue;
                ASSERT_LE(kept.size(), expected[i].size());
                EXPECT_TRUE(std::string(kept.begin(), kept.end()) == expected[i].substr(0, kept.size())) << "pin " << i;
            }
        };
        checkKept();

        if (!filterFirst)
            for (const auto& sink : sinks)
                sink->ReleaseKept();
        graph->Teardown();
        graph->Release();
        for (IPin* output : outputs)
            output->Release();
        for (const auto& sink : sinks)
            EXPECT_FALSE(sink->IsConnected());
        static_cast<IBaseFilter*>(source)->Release();
        filter->Release();
        if (filterFirst)
        {
            // The filter is gone; the kept samples still hold their input buffers.
            EXPECT_EQ(m_Module.CanUnloadNow(), S_FALSE);
            checkKept();
            for (const auto& sink : sinks)
                sink->ReleaseKept();
        }
        EXPECT_EQ(m_Module.CanUnloadNow(), S_OK);
    }
}
} // namespace
