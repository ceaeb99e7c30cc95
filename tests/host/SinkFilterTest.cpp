// The sink on its own, fed by a pin that pushes samples a test makes: its sidecar lines, the types it takes, when it
// says the stream is complete, and the samples it holds.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GraphChain.h"
#include "platform/CBaseOutputPin.h"
#include "platform/MediaGuids.h"
#include "support/LiveCounts.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin::host::FilterGraph;
using kolbrin::host::SinkFilter;
using kolbrin::host::SinkOptions;

// With accept left at GUID_NULL the pin takes a type of any kind, so the sink's own list decides
// the connection. Setting accept to one major type lets a test make both sides refuse.
class PushPin final : public CBaseOutputPin
{
public:
    PushPin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pName)
        : CBaseOutputPin(L"push pin", pFilter, pLock, nullptr, pName)
    {
    }
    // The major type the pin takes; GUID_NULL: any.
    GUID accept = GUID_NULL;

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        return accept == GUID_NULL || pmt->majortype == accept ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        // The pin offers exactly one type, at position 0. Any other position ends the enumeration.
        if (iPosition != 0)
            return VFW_S_NO_MORE_ITEMS;
        *pMediaType = CMediaType();
        pMediaType->SetType(&MEDIATYPE_Video);
        pMediaType->SetSubtype(&MEDIASUBTYPE_H264);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override
    {
        // Four buffers of 256 bytes, alignment 1, no prefix. HoldKeepsTheLatestSamples counts free
        // buffers against these four, and Push must not be given a size above 256.
        ALLOCATOR_PROPERTIES request = {4, 256, 1, 0}, actual{};
        return pAlloc->SetProperties(&request, &actual);
    }
};

// A filter whose one output pin the test drives itself.
class PushFilter final : public CBaseFilter
{
public:
    explicit PushFilter(LPCWSTR pPinName)
        : CBaseFilter(L"push filter", nullptr, &m_Lock, GUID_NULL), m_Pin(this, &m_Lock, pPinName)
    {
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    PushPin& Pin() { return m_Pin; }

    // A sample of `size` bytes of the value, with what the test sets on it, delivered.
    template <class Set> HRESULT Push(LONG size, Set set)
    {
        // The bytes count up from the size itself, cut to eight bits: a size of 3 gives 3, 4, 5.
        // Samples of different sizes can so be told apart in the data file. The size is not
        // checked against the buffer. The caller's function runs after the length is set and
        // before delivery, so it can change whatever the sink is going to see.
        IMediaSample* pSample = nullptr;
        HRESULT hr = m_Pin.GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* p = nullptr;
        pSample->GetPointer(&p);
        for (LONG i = 0; i < size; ++i)
            p[i] = static_cast<BYTE>(size + i);
        pSample->SetActualDataLength(size);
        set(pSample);
        hr = m_Pin.Deliver(pSample);
        // This gives up only the reference from GetDeliveryBuffer. A sink that holds the sample
        // keeps its buffer out of the allocator beyond this point.
        pSample->Release();
        return hr;
    }

private:
    // Declared ahead of the pin, which receives its address, so the lock is constructed before the
    // pin and destroyed after it.
    CCritSec m_Lock;
    PushPin m_Pin;
};

// A graph of a push filter and a sink.
struct PushChain
{
    // Both filters are added but not connected, so a test can first change what the push pin
    // accepts and then check the result of Connect itself.
    explicit PushChain(const SinkOptions& options, LPCWSTR pPinName = L"Video")
    {
        EXPECT_EQ(FilterGraph::Create(&pGraph), S_OK);
        pPush = new PushFilter(pPinName);
        // An object of the base classes starts with a reference count of zero. This reference is
        // the chain's own and is matched by the Release in the destructor. The sink's Create
        // already hands one over.
        pPush->AddRef();
        EXPECT_EQ(SinkFilter::Create(options, &pSink), S_OK);
        EXPECT_EQ(pGraph->AddFilter(pPush, L"Push"), S_OK);
        EXPECT_EQ(pGraph->AddFilter(pSink, L"Sink"), S_OK);
    }
    ~PushChain()
    {
        // The graph is taken down first, while the chain's references still keep both filters
        // alive.
        pGraph->Teardown();
        pGraph->Release();
        pPush->Release();
        pSink->Release();
    }
    // A copy would release the same three pointers a second time.
    PushChain(const PushChain&) = delete;
    PushChain& operator=(const PushChain&) = delete;

    HRESULT Connect(const AM_MEDIA_TYPE* pmt = nullptr)
    {
        // A null type leaves the choice to the two pins. The result is passed on unchecked,
        // because some tests expect a refusal.
        return pGraph->ConnectDirect(&pPush->Pin(), pSink->GetPin(0), pmt);
    }
    bool Completed()
    {
        for (const FilterGraph::Event& event : pGraph->Events())
            if (event.lCode == EC_COMPLETE)
                return true;
        return false;
    }

    FilterGraph* pGraph = nullptr;
    PushFilter* pPush = nullptr;
    SinkFilter* pSink = nullptr;
};

std::vector<std::string> ReadLines(const std::string& path)
{
    // A file that cannot be opened gives an empty list, which then fails the comparison with the
    // expected lines.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class SinkFilterTest : public kolbrin_test::LiveCountsTest
{
};

TEST_F(SinkFilterTest, SidecarLines)
{
    kolbrin_test::TempDir dir("sidecar");
    SinkOptions options;
    options.strDataPath = (dir / "data").wstring();
    options.strSidecarPath = (dir / "data.jsonl").wstring();
    {
        // The quote in the pin name makes each line depend on correct escaping. The inner block
        // destroys the chain, and with it the sink, before the two files are read back.
        PushChain chain(options, L"Vid\"eo");
        ASSERT_EQ(chain.Connect(), S_OK);
        ASSERT_EQ(chain.pGraph->Run(), S_OK);
        PushPin& pin = chain.pPush->Pin();
        // The times are in units of 100 ns, so the segment runs from 0 to 9 seconds.
        EXPECT_EQ(pin.DeliverNewSegment(0, 90000000, 2.5), S_OK);
        EXPECT_EQ(chain.pPush->Push(10,
                                    [](IMediaSample* s)
                                    {
                                        REFERENCE_TIME start = 100, stop = 200;
                                        s->SetTime(&start, &stop);
                                        // Start and end of the media time are equal here. The
                                        // expected line carries a single media_time value.
                                        LONGLONG media = 4711, mediaEnd = 4711;
                                        s->SetMediaTime(&media, &mediaEnd);
                                        s->SetSyncPoint(TRUE);
                                        s->SetDiscontinuity(TRUE);
                                        s->SetPreroll(TRUE);
                                    }),
                  S_OK);
        EXPECT_EQ(chain.pPush->Push(3,
                                    [](IMediaSample* s)
                                    {
                                        // With a null stop only the start time is set, so the line
                                        // has a start but no stop. The negative value must come
                                        // through with its sign.
                                        REFERENCE_TIME start = -5;
                                        s->SetTime(&start, nullptr);
                                    }),
                  S_OK);
        // An empty sample without times still gets its own line and still counts as a sample.
        EXPECT_EQ(chain.pPush->Push(0, [](IMediaSample*) {}), S_OK);
        EXPECT_EQ(pin.DeliverBeginFlush(), S_OK);
        EXPECT_EQ(chain.pPush->Push(1, [](IMediaSample*) {}), S_FALSE) << "refused while flushing";
        EXPECT_EQ(pin.DeliverEndFlush(), S_OK);
        EXPECT_EQ(pin.DeliverNewSegment(-10, 20, -1.0), S_OK);
        EXPECT_EQ(pin.DeliverEndOfStream(), S_OK);
        EXPECT_TRUE(chain.Completed());
        const kolbrin::host::SinkCounts counts = chain.pSink->GetCounts();
        // The sample refused during the flush is not counted: three samples remain, with 10 + 3 +
        // 0 = 13 bytes.
        EXPECT_EQ(counts.llSamples, 3);
        EXPECT_EQ(counts.llBytes, 13);
        EXPECT_EQ(counts.llSegments, 2);
        EXPECT_EQ(counts.llBeginFlushes, 1);
        EXPECT_EQ(counts.llEndFlushes, 1);
        EXPECT_EQ(counts.llEndOfStreams, 1);
        EXPECT_FALSE(chain.pSink->IsAllocatorReadOnly());
        EXPECT_EQ(chain.pGraph->Stop(), S_OK);
    }
    // The lines follow the order of the calls. A time or flag that the sample does not carry is
    // left out rather than written as null or false, and the refused sample has no line at all.
    const std::vector<std::string> expected = {
        R"({"segment": "Vid\"eo", "start": 0, "stop": 90000000, "rate": 2.5})",
        R"({"sample": "Vid\"eo", "size": 10, "start": 100, "stop": 200, "media_time": 4711, "sync_point": true, "discontinuity": true, "preroll": true})",
        R"({"sample": "Vid\"eo", "size": 3, "start": -5})",
        R"({"sample": "Vid\"eo", "size": 0})",
        R"({"begin_flush": "Vid\"eo"})",
        R"({"end_flush": "Vid\"eo"})",
        R"({"segment": "Vid\"eo", "start": -10, "stop": 20, "rate": -1})",
        R"({"eos": "Vid\"eo"})",
    };
    EXPECT_EQ(ReadLines((dir / "data.jsonl").string()), expected);
    // The data file is the payloads one after another with nothing between them: 10 to 19, then 3,
    // 4, 5. The empty sample adds nothing.
    std::vector<BYTE> data;
    for (LONG size : {10, 3})
        for (LONG i = 0; i < size; ++i)
            data.push_back(static_cast<BYTE>(size + i));
    EXPECT_EQ(kolbrin_test::ReadFile((dir / "data").string()), data);
}

TEST_F(SinkFilterTest, TakesTheTypesOfItsList)
{
    // The one entry names only a major type. The last audio case below shows that it also admits a
    // type with a subtype and format filled in.
    SinkOptions audioOnly;
    CMediaType audio;
    audio.SetType(&MEDIATYPE_Audio);
    audioOnly.types = {audio};
    {
        PushChain chain(audioOnly);
        ASSERT_EQ(chain.Connect(), S_OK) << "the sink's own type, which the push pin takes";
        // The call fills in a copy of the connection's type, whose format block belongs to the
        // caller, hence FreeMediaType.
        AM_MEDIA_TYPE mt{};
        ASSERT_EQ(chain.pSink->GetPin(0)->ConnectionMediaType(&mt), S_OK);
        EXPECT_EQ(mt.majortype, MEDIATYPE_Audio);
        FreeMediaType(mt);
    }
    {
        PushChain chain(audioOnly);
        // Now the push pin refuses the sink's audio and the sink refuses the push pin's video, so
        // going through both lists finds nothing.
        chain.pPush->Pin().accept = MEDIATYPE_Video;
        EXPECT_EQ(chain.Connect(), VFW_E_NO_ACCEPTABLE_TYPES) << "neither takes the other's types";
        CMediaType video;
        video.SetType(&MEDIATYPE_Video);
        video.SetSubtype(&MEDIASUBTYPE_H264);
        // The format type makes this a complete type. DirectShow treats one without it as partial
        // and searches the pins' lists for a match, while a complete type is tried as it stands,
        // hence the different error code.
        video.SetFormatType(&FORMAT_VideoInfo2);
        EXPECT_EQ(chain.Connect(&video), VFW_E_TYPE_NOT_ACCEPTED);
    }
    {
        PushChain chain(audioOnly);
        CMediaType aac = audio;
        aac.SetSubtype(&MEDIASUBTYPE_RAW_AAC1);
        aac.SetFormatType(&FORMAT_WaveFormatEx);
        EXPECT_EQ(chain.Connect(&aac), S_OK);
    }
    {
        // An empty list of types places no limit on the connection.
        PushChain chain(SinkOptions{});
        EXPECT_EQ(chain.Connect(), S_OK) << "any type";
        IMemInputPin* pInput = nullptr;
        ASSERT_EQ(chain.pSink->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)), S_OK);
        EXPECT_EQ(pInput->ReceiveCanBlock(), S_FALSE) << "Receive never blocks";
        pInput->Release();
    }
}

TEST_F(SinkFilterTest, CompleteOnlyWhileRunning)
{
    PushChain chain(SinkOptions{});
    ASSERT_EQ(chain.Connect(), S_OK);
    PushPin& pin = chain.pPush->Pin();
    EXPECT_EQ(pin.DeliverEndOfStream(), VFW_E_WRONG_STATE) << "stopped";
    ASSERT_EQ(chain.pGraph->Pause(), S_OK);
    // The paused sink accepts the end of stream and remembers it. Run then reports completion
    // without the pin sending anything more.
    EXPECT_EQ(pin.DeliverEndOfStream(), S_OK);
    EXPECT_FALSE(chain.Completed()) << "paused: the renderer has not played it";
    ASSERT_EQ(chain.pGraph->Run(), S_OK);
    EXPECT_TRUE(chain.Completed()) << "sent once the sink runs";
    // A timeout of 0 asks for the present state without waiting.
    EXPECT_EQ(chain.pGraph->WaitForCompletion(0), S_OK);

    // A flush takes the end of stream back: after a new run it must come again.
    ASSERT_EQ(chain.pGraph->Stop(), S_OK);
    ASSERT_EQ(chain.pGraph->Pause(), S_OK);
    // The same steps as above up to here, but the flush that follows removes the remembered end of
    // stream, so Run has nothing to report.
    EXPECT_EQ(pin.DeliverEndOfStream(), S_OK);
    EXPECT_EQ(pin.DeliverBeginFlush(), S_OK);
    EXPECT_EQ(pin.DeliverEndFlush(), S_OK);
    ASSERT_EQ(chain.pGraph->Run(), S_OK);
    // On a timeout this receives the name of the filter that has not finished, as it was given to
    // AddFilter.
    std::wstring waiting;
    EXPECT_EQ(chain.pGraph->WaitForCompletion(0, &waiting), VFW_E_TIMEOUT);
    EXPECT_EQ(waiting, L"Sink");
    EXPECT_EQ(pin.DeliverEndOfStream(), S_OK);
    EXPECT_EQ(chain.pGraph->WaitForCompletion(0), S_OK);
    EXPECT_EQ(chain.pGraph->Stop(), S_OK);
}

TEST_F(SinkFilterTest, HoldKeepsTheLatestSamples)
{
    PushChain chain(SinkOptions{});
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.pGraph->Run(), S_OK);
    IMemAllocator* pAllocator = nullptr;
    IMemInputPin* pInput = nullptr;
    ASSERT_EQ(chain.pSink->GetPin(0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput)), S_OK);
    // The free count of the connection's allocator shows from outside how many samples the sink
    // keeps, since each held sample occupies one buffer. The reference is kept to the end so that
    // the count can still be read after Stop.
    ASSERT_EQ(pInput->GetAllocator(&pAllocator), S_OK);
    pInput->Release();
    const auto free = [&]
    {
        // Starting at -1 keeps a failed call from passing for a real count.
        LONG n = -1;
        pAllocator->GetFreeCount(&n);
        return n;
    };
    // The third sample pushes out the first, so two of the four buffers stay occupied.
    chain.pSink->SetHold(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chain.pPush->Push(1, [](IMediaSample*) {}), S_OK);
    EXPECT_EQ(free(), 2) << "the two latest of four buffers are held";
    // Lowering the limit lets go of samples already held, without waiting for another to arrive.
    chain.pSink->SetHold(0);
    EXPECT_EQ(free(), 4);
    // Three held buffers leave one for the next push. Holding all four would leave
    // GetDeliveryBuffer waiting for a buffer that never comes free.
    chain.pSink->SetHold(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chain.pPush->Push(1, [](IMediaSample*) {}), S_OK);
    EXPECT_EQ(free(), 1);
    EXPECT_EQ(chain.pPush->Pin().DeliverBeginFlush(), S_OK);
    EXPECT_EQ(free(), 4) << "a flush lets them go";
    EXPECT_EQ(chain.pPush->Pin().DeliverEndFlush(), S_OK);
    // The limit of 3 outlives the flush: two new samples are both held, which leaves 4 - 2 = 2
    // free.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(chain.pPush->Push(1, [](IMediaSample*) {}), S_OK);
    EXPECT_EQ(free(), 2);
    EXPECT_EQ(chain.pGraph->Stop(), S_OK);
    EXPECT_EQ(free(), 4) << "so does Stop";
    pAllocator->Release();
}

// A sink that only counts takes no lock per sample: its counts must still be those of a sink that writes files,
// and exact when samples come from two threads at once.
TEST_F(SinkFilterTest, CountsWithAndWithoutFiles)
{
    kolbrin_test::TempDir dir("counts");
    SinkOptions files;
    files.strDataPath = (dir / "data").wstring();
    files.strSidecarPath = (dir / "data.jsonl").wstring();
    // The same pushes run against both kinds of sink with the same expected numbers, so a
    // difference between the two ways of counting shows up under the case's name.
    const struct
    {
        const char* name;
        SinkOptions options;
    } cases[] = {{"files", files}, {"count only", SinkOptions{}}};
    const auto timed = [](REFERENCE_TIME t)
    {
        // The time is captured by value because the returned function is used after timed has
        // returned. SetTime needs a pointer to a variable that is not const, hence the local copy.
        return [t](IMediaSample* s)
        {
            REFERENCE_TIME start = t;
            s->SetTime(&start, nullptr);
        };
    };
    const auto untimed = [](IMediaSample*) {};
    const auto expect = [](const kolbrin::host::SinkCounts& counts, LONGLONG llSamples, LONGLONG llBytes,
                           REFERENCE_TIME rtFirst, REFERENCE_TIME rtLast)
    {
        EXPECT_EQ(counts.llSamples, llSamples);
        EXPECT_EQ(counts.llBytes, llBytes);
        EXPECT_TRUE(counts.bTimed);
        EXPECT_EQ(counts.rtFirst, rtFirst);
        EXPECT_EQ(counts.rtLast, rtLast);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PushChain chain(c.options);
        ASSERT_EQ(chain.Connect(), S_OK);
        ASSERT_EQ(chain.pGraph->Run(), S_OK);
        EXPECT_EQ(chain.pPush->Push(5, untimed), S_OK);
        // A sample without a time counts but does not make the totals timed.
        EXPECT_FALSE(chain.pSink->GetCounts().bTimed);
        EXPECT_EQ(chain.pPush->Push(4, timed(300)), S_OK);
        EXPECT_EQ(chain.pPush->Push(2, untimed), S_OK);
        EXPECT_EQ(chain.pPush->Push(1, timed(100)), S_OK);
        // The bytes are 5 + 4 + 2 + 1 = 12. First and last go by arrival, not by size: 300 came
        // first and 100 last, although 100 is smaller. The untimed sample between them changes
        // neither.
        expect(chain.pSink->GetCounts(), 4, 12, 300, 100);

        constexpr int kEach = 2000;
        const auto push = [&](REFERENCE_TIME t)
        {
            // The results are not checked here, but a lost sample would show in the exact totals
            // below.
            for (int i = 0; i < kEach; ++i)
                chain.pPush->Push(3, timed(t));
        };
        std::thread other(push, 7);
        // Both threads stamp their samples with 7, so the last time is the same whichever of them
        // finishes last.
        push(7);
        other.join();
        // Each thread adds 2000 samples of 3 bytes: 4 + 4000 = 4004 samples and 12 + 12000 = 12012
        // bytes. The first time is still 300.
        expect(chain.pSink->GetCounts(), 4 + 2 * kEach, 12 + 6 * kEach, 300, 7);
        EXPECT_EQ(chain.pGraph->Stop(), S_OK);
    }
}
} // namespace
