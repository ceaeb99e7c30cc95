// The filter object in this process: the input allocator's count, its pages when memory is short, outputs an
// application creates, and what an output pin without a downstream connection answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/SampleInfo.h"
#include "filter/DemuxerFilter.h"
#include "filter/DemuxerPinInput.h"
#include "filter/IDemuxStreamInfo.h"
#include "host/FilterGraph.h"
#include "platform/MediaGuids.h"
#include "platform/SeekingInterfaces.h"
#include "support/NoTaskMemory.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestLog.h"

namespace
{
using DMX::DemuxerFilter;
using DMX::DemuxerPinOutput;

// A filter of the class with one reference, in a registry of the test's own, joined to a graph.
class FilterInGraph : public ::testing::Test
{
protected:
    // m_Registry takes its path from m_Dir, so m_Dir has to be declared before it: members are
    // built in declaration order, whatever the initializer list says. They are destroyed in
    // reverse, so the directory outlives the setting that points into it.
    FilterInGraph() : m_Dir("demuxer-filter"), m_Registry("KOLBRIN_REGISTRY", (m_Dir / "registry").string())
    {
        HRESULT hr = S_OK;
        m_pFilter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateDemultiplexer(nullptr, &hr));
        EXPECT_EQ(hr, S_OK);
        // This reference belongs to the fixture and is given back in the destructor. Tests use
        // m_pFilter directly and must not release it themselves.
        static_cast<IBaseFilter*>(m_pFilter)->AddRef();
        EXPECT_EQ(kolbrin::host::FilterGraph::Create(&m_pGraph), S_OK);
        EXPECT_EQ(m_pGraph->AddFilter(m_pFilter, L"Demultiplexer"), S_OK);
    }
    ~FilterInGraph() override
    {
        // The graph is torn down and released while the fixture still holds its filter reference,
        // so the filter cannot disappear during the teardown.
        m_pGraph->Teardown();
        m_pGraph->Release();
        static_cast<IBaseFilter*>(m_pFilter)->Release();
    }

    // Counts the EC_GRAPH_CHANGED events whose two parameters are both zero, over everything the
    // graph has recorded so far. The number is a running total: a test that creates an output and
    // then removes it expects 1 and then 2. The fixture's own AddFilter must add none, or the
    // first check would fail.
    size_t GraphChanges() const
    {
        size_t n = 0;
        for (const auto& e : m_pGraph->Events())
            n += e.lCode == EC_GRAPH_CHANGED && e.lParam1 == 0 && e.lParam2 == 0 ? 1 : 0;
        return n;
    }

    kolbrin_test::TempDir m_Dir;
    kolbrin_test::ScopedEnv m_Registry;
    DemuxerFilter* m_pFilter = nullptr;
    kolbrin::host::FilterGraph* m_pGraph = nullptr;
};

TEST(InputBufferCount, TwoSecondsOrTheSpreadDoubledWithinBounds)
{
    struct Case
    {
        const char* name;
        UINT32 bitrate, spread, initLength, count;
    };
    // The figures fit buffers of 65536 bytes, rounded down. 0x400000 / 65536 gives 64, and a
    // spread of 3000000 doubled is 6000000, which gives 91. At 80 Mbit/s the capped 10000000 bytes
    // are doubled too: 20000000 / 65536 gives 305, and the largest bitrate ends at the same cap.
    // Results stay within 4 and 4096. The spread 0x80000000 guards the width of the arithmetic:
    // doubled in 32 bits it would wrap to 0 and yield 4 instead of 4096.
    const Case cases[] = {
        {"defaults", 0, 0, 0x400000, 64},
        {"80 Mbit/s: two seconds capped at 10000000 bytes", 80000000, 0, 0x400000, 305},
        {"a spread larger than two seconds", 8000000, 3000000, 0x400000, 91},
        {"init data length below one buffer", 0, 0, 1000, 4},
        {"init data length 0", 0, 0, 0, 4},
        {"the largest init data length", 0, 0, 0xFFFFFFFF, 4096},
        {"the largest spread", 0, 0xFFFFFFFF, 0x400000, 4096},
        {"a spread whose double passes 32 bits", 0, 0x80000000, 0, 4096},
        {"the largest bitrate", 0xFFFFFFFF, 0, 0, 305},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DMX::InputBufferCount(c.bitrate, c.spread, c.initLength), c.count) << c.name;
}

TEST_F(FilterInGraph, PagesWithoutMemoryLeaveNoCountBehind)
{
    // Both fields start with junk, so the checks below prove that the failing call overwrote them.
    // A caller that frees pElems or walks cElems after a failure must not meet stale values. The
    // pointer 8 is never followed.
    CAUUID pages{7, reinterpret_cast<GUID*>(8)};
    {
        kolbrin_test::NoTaskMemory noMemory;
        EXPECT_EQ(m_pFilter->GetPages(&pages), E_OUTOFMEMORY);
    }
    EXPECT_EQ(pages.cElems, 0u);
    EXPECT_EQ(pages.pElems, nullptr);
    EXPECT_EQ(m_pFilter->GetPages(nullptr), E_POINTER);
}

TEST_F(FilterInGraph, ApplicationOutputCarriesItsTypeAndNoStream)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    wchar_t name[] = L"Application";
    IPin* pin = nullptr;
    EXPECT_EQ(m_pFilter->CreateOutputPin(nullptr, name, &pin), E_POINTER);
    EXPECT_EQ(m_pFilter->CreateOutputPin(&mt, nullptr, &pin), E_POINTER);
    EXPECT_EQ(m_pFilter->CreateOutputPin(&mt, name, nullptr), E_POINTER);
    // The three refused calls must leave no half-made pin behind, so only the input pin is
    // counted.
    EXPECT_EQ(m_pFilter->GetPinCount(), 1);
    ASSERT_EQ(m_pFilter->CreateOutputPin(&mt, name, &pin), S_OK);
    EXPECT_EQ(GraphChanges(), 1u);
    ASSERT_EQ(m_pFilter->GetPinCount(), 2);
    // Pin 0 is the input, so the first output created is pin 1. The pointer from GetPin is
    // borrowed and is not released here; the reference to give back is the one CreateOutputPin
    // stored in pin.
    auto* output = static_cast<DemuxerPinOutput*>(m_pFilter->GetPin(1));
    EXPECT_EQ(static_cast<IPin*>(output), pin);
    EXPECT_EQ(m_pFilter->GetPin(2), nullptr);
    EXPECT_EQ(output->Name(), L"Application");
    EXPECT_EQ(output->GetMediaKind(), DMX::MEDIA_KIND_AUDIO);
    EXPECT_EQ(output->GetStreamCode(), 7u);

    CMediaType offered;
    EXPECT_EQ(output->GetMediaType(0, &offered), S_OK);
    EXPECT_EQ(offered.subtype, MEDIASUBTYPE_DOLBY_AC3);
    // One type is offered, at position 0. Positions past the end and negative ones both answer
    // VFW_S_NO_MORE_ITEMS, unlike the input pin, which rejects a negative position with
    // E_INVALIDARG.
    EXPECT_EQ(output->GetMediaType(1, &offered), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(output->GetMediaType(-1, &offered), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(output->CheckMediaType(&mt), S_OK);
    CMediaType other = mt;
    other.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
    EXPECT_EQ(output->CheckMediaType(&other), S_FALSE);

    IDemuxStreamInfo* info = nullptr;
    ASSERT_EQ(pin->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&info)), S_OK);
    DWORD value = 1;
    EXPECT_EQ(info->GetProgramNumber(&value), S_OK);
    // An output with no stream behind it reports 0x7FFFFFFF as its program number, while the four
    // values read below are 0.
    EXPECT_EQ(value, 0x7FFFFFFFu);
    for (auto get : {&IDemuxStreamInfo::GetStreamId, &IDemuxStreamInfo::GetSubStreamId, &IDemuxStreamInfo::GetPID,
                     &IDemuxStreamInfo::GetPayloadOffset})
    {
        // Reset to a non-zero value each time round, so that a getter returning S_OK without
        // writing anything is caught.
        value = 1;
        EXPECT_EQ((info->*get)(&value), S_OK);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ((info->*get)(nullptr), E_POINTER);
    }
    info->Release();
    void* pv = nullptr;
    EXPECT_EQ(pin->QueryInterface(IID_IMediaSeeking, &pv), E_NOINTERFACE);
    EXPECT_EQ(pin->QueryInterface(IID_IMediaPosition, &pv), E_NOINTERFACE);

    // The application's reference keeps the pin once the filter has let it go.
    m_pFilter->RemoveOutputPins();
    // RemoveOutputPins leaves the input pin in place and reports one more graph change.
    EXPECT_EQ(m_pFilter->GetPinCount(), 1);
    EXPECT_EQ(GraphChanges(), 2u);
    PIN_INFO pinInfo{};
    EXPECT_EQ(pin->QueryPinInfo(&pinInfo), S_OK);
    EXPECT_EQ(std::wstring(pinInfo.achName), L"Application");
    // QueryPinInfo hands out a reference with the filter pointer, which the caller must release.
    // The test allows for null, since the filter has already dropped this pin.
    if (pinInfo.pFilter != nullptr)
        pinInfo.pFilter->Release();
    pin->Release();
}

TEST_F(FilterInGraph, UnconnectedOutputTakesNothingAndHoldsNothingUp)
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_H264);
    wchar_t name[] = L"Video";
    IPin* pin = nullptr;
    ASSERT_EQ(m_pFilter->CreateOutputPin(&mt, name, &pin), S_OK);
    auto* output = static_cast<DemuxerPinOutput*>(m_pFilter->GetPin(1));
    EXPECT_EQ(output->GetMediaKind(), DMX::MEDIA_KIND_VIDEO);
    EXPECT_EQ(output->GetStreamCode(), 8u);

    // Active succeeds without a connection, so an unused output does not stop the filter from
    // starting. Inactive does return an error, because no allocator was ever agreed.
    EXPECT_EQ(output->Active(), S_OK);
    EXPECT_EQ(output->Inactive(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(output->DeliverBeginFlush(), S_FALSE);
    EXPECT_EQ(output->DeliverEndFlush(), S_FALSE);
    EXPECT_EQ(output->DeliverEndOfStream(), VFW_E_NOT_CONNECTED);

    // These calls go through the interface the core uses. EndOfStream answers S_FALSE here, a
    // success code, whereas DeliverEndOfStream on the same pin fails with VFW_E_NOT_CONNECTED.
    DMX::IDemuxerPinOutput* core = output->GetPinOutput();
    const BYTE data[16] = {};
    DMX::SampleInfo sample{};
    EXPECT_EQ(core->DeliverSample(data, sizeof(data), &sample), S_FALSE);
    // The segment's rate is kept even with nobody downstream to receive it, as CurrentRate shows.
    EXPECT_EQ(core->NewSegment(0, TIME_NOT_SET, 2.0), S_OK);
    EXPECT_EQ(output->CurrentRate(), 2.0);
    EXPECT_EQ(core->EndOfStream(), S_FALSE);
    EXPECT_FALSE(core->IsConnected());
    EXPECT_FALSE(core->IsPESOutput());
    EXPECT_EQ(core->QuerySink(), 0);
    // Nothing connected downstream: the pull worker has nobody to read for.
    EXPECT_FALSE(m_pFilter->CheckEOS());
    // Without a downstream pin there is nobody to tell of an allocator.
    IMemAllocator* allocator = reinterpret_cast<IMemAllocator*>(1);
    EXPECT_EQ(output->DecideAllocator(nullptr, &allocator), E_POINTER);
    EXPECT_EQ(allocator, nullptr);
    pin->Release();
}

TEST_F(FilterInGraph, InputPinTakesAnyTypeButNoPushedSamples)
{
    auto* input = static_cast<DMX::DemuxerPinInput*>(m_pFilter->GetPin(0));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Name(), L"Input");
    CMediaType mt;
    struct Case
    {
        int position;
        HRESULT hr;
    };
    for (const Case& c : {Case{-1, E_INVALIDARG}, Case{0, S_OK}, Case{1, VFW_S_NO_MORE_ITEMS}})
        EXPECT_EQ(input->GetMediaType(c.position, &mt), c.hr) << c.position;
    EXPECT_EQ(input->GetMediaType(0, nullptr), E_POINTER);
    // Fetched again because the last calls above were the ones past the end and with null.
    // GUID_NULL in both fields names no particular format, which goes with CheckMediaType
    // accepting a type other than the one offered.
    input->GetMediaType(0, &mt);
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.subtype, GUID_NULL);
    mt.SetType(&MEDIATYPE_Stream);
    EXPECT_EQ(input->CheckMediaType(&mt), S_OK);
    void* pv = nullptr;
    // Without IMemInputPin an upstream filter has no way to push samples in; the input is read by
    // the filter's pull worker instead.
    EXPECT_EQ(static_cast<IPin*>(input)->QueryInterface(IID_IMemInputPin, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
}
TEST(DemuxerFilterTrace, ApplicationOutputNamesItsTypes)
{
    // The return value of the lambda comes back as iExitCode, so the codes 1, 2 and 3 tell which
    // step failed. This filter joins no graph, so creating outputs has to work without one.
    const kolbrin_test::LogCapture log = kolbrin_test::CaptureLog("TRACE=1", []() {
        HRESULT hr = S_OK;
        auto* filter = static_cast<DemuxerFilter*>(DemuxerFilter::CreateStreamParser(nullptr, &hr));
        if (filter == nullptr)
            return 1;
        static_cast<IBaseFilter*>(filter)->AddRef();
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
        wchar_t known[] = L"Known";
        wchar_t unknown[] = L"Unknown";
        IPin* pin = nullptr;
        if (filter->CreateOutputPin(&mt, known, &pin) != S_OK)
            return 2;
        pin->Release();
        // The trace has no name for this subtype and must print its digits. The first two bytes of
        // the last field form the fourth group, giving 0102-030405060708.
        const GUID other = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
        mt.SetSubtype(&other);
        if (filter->CreateOutputPin(&mt, unknown, &pin) != S_OK)
            return 3;
        pin->Release();
        static_cast<IBaseFilter*>(filter)->Release();
        return 0;
    });
    if (log.bLoggerTooEarly)
        GTEST_SKIP() << "the logger was set up before the test could";
    EXPECT_EQ(log.iExitCode, 0);
    for (const char* text : {"DemuxerFilter::CreateOutputPin Known", "DemuxerFilter::CreateOutputPin Unknown",
                             "    sub type  :  MEDIASUBTYPE_DOLBY_AC3",
                             "    sub type  :  {12345678-9ABC-DEF0-0102-030405060708}"})
        EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, text).size(), 1u) << text;
    // Both outputs are audio, so this line appears twice, while each subtype line above appears
    // once.
    EXPECT_EQ(kolbrin_test::LinesEndingWith(log.lines, "    major type:  MEDIATYPE_Audio").size(), 2u);
}
// A stream the media-type builders know nothing of still gets its output: the core keeps its data apart, and
// an application can see it.
TEST_F(FilterInGraph, StreamWithoutMediaTypeGetsItsOutput)
{
    // The second and third arguments are what GetStreamId and GetSubStreamId return below, 0xBD
    // and 0x80. The 4 passed to CreateStreamOutput comes back from GetPayloadOffset.
    const SPL::StreamKey key(1, 0xBD, 0x80, 0, 0);
    DMX::IDemuxerPinOutput* output = m_pFilter->CreateStreamOutput(L"Private", key, nullptr, 4);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(GraphChanges(), 1u);
    auto* pin = static_cast<DemuxerPinOutput*>(m_pFilter->GetPin(1));
    EXPECT_EQ(pin->GetPinOutput(), output);
    EXPECT_EQ(pin->MediaTypeCount(), 0u);
    EXPECT_EQ(*pin->GetStreamKey(), key);
    EXPECT_EQ(pin->GetMediaKind(), DMX::MEDIA_KIND_NONE);
    IDemuxStreamInfo* info = nullptr;
    ASSERT_EQ(static_cast<IPin*>(pin)->QueryInterface(IID_IDemuxStreamInfo, reinterpret_cast<void**>(&info)), S_OK);
    DWORD value = 0;
    EXPECT_EQ(info->GetStreamId(&value), S_OK);
    EXPECT_EQ(value, 0xBDu);
    EXPECT_EQ(info->GetSubStreamId(&value), S_OK);
    EXPECT_EQ(value, 0x80u);
    EXPECT_EQ(info->GetPayloadOffset(&value), S_OK);
    EXPECT_EQ(value, 4u);
    info->Release();
    CMediaType mt;
    // With no media types the list ends at position 0 already, and the call still returns a
    // success code, so callers must compare with S_OK before using mt.
    EXPECT_EQ(pin->GetMediaType(0, &mt), VFW_S_NO_MORE_ITEMS);
}
} // namespace
