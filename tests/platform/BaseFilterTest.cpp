// The filter and pin bases: connection rules, state changes over the pins, enumerators, names, graph membership,
// the input pin's streaming checks and the output pin's allocator decision.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CBaseFilter.h"
#include "platform/CBaseInputPin.h"
#include "platform/CBaseOutputPin.h"
#include "platform/CMemAllocator.h"
#include "platform/MediaGuids.h"
#include "support/LiveCounts.h"

namespace
{
// {5B0E4C59-9E0B-4C5C-9B67-3C1E2F1A7D01}
constexpr CLSID kTestClsid = {0x5B0E4C59, 0x9E0B, 0x4C5C, {0x9B, 0x67, 0x3C, 0x1E, 0x2F, 0x1A, 0x7D, 0x01}};

// Without the full flag the type has a major type but no subtype or format, which makes it a
// partial type for Connect. Full types get the same subtype and format whatever the major type is,
// because these tests tell types apart by the major type.
CMediaType TypeOf(const GUID& major, bool full = true)
{
    CMediaType mt;
    mt.SetType(&major);
    if (full)
    {
        mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
        mt.SetFormatType(&FORMAT_MPEG2Video);
    }
    return mt;
}

// What a test pin does and what it saw.
struct Script
{
    GUID accept = GUID_NULL; // the major type CheckMediaType takes; GUID_NULL: any
    std::vector<GUID> offer; // the major types GetMediaType answers
    // The failure codes here are returned by the pin before its base class does any work. A
    // success code lets the base decide the result.
    HRESULT hrCompleteConnect = S_OK;
    HRESULT hrActive = S_OK;
    HRESULT hrDecideBufferSize = S_OK;
    bool bNoMemInputPin = false;

    // Calls are counted on entry, so a call scripted to fail counts too.
    int nCheckConnect = 0;
    int nCompleteConnect = 0;
    int nBreakConnect = 0;
    int nActive = 0;
    int nInactive = 0;
    int nRun = 0;
    REFERENCE_TIME tRun = 0;
};

// Puts the scripted behaviour on top of an input or an output base. Each override records the call
// or applies the script and then hands over to the base, so the rules under test stay those of the
// base classes.
template <class Base> class ScriptedPin final : public Base
{
public:
    ScriptedPin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pName)
        : Base(L"scripted pin", pFilter, pLock, nullptr, pName)
    {
    }

    Script script;

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Hiding IMemInputPin makes an input pin look like a peer that takes no pushed samples,
        // while its other interfaces stay available.
        if (riid == IID_IMemInputPin && script.bNoMemInputPin)
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Base::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // A refusal is S_FALSE, which SUCCEEDED accepts, so the base has to compare with S_OK. The
        // row "a full type the pin itself refuses (S_FALSE)" relies on this.
        return script.accept == GUID_NULL || pmt->majortype == script.accept ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
        // VFW_S_NO_MORE_ITEMS is a success code that ends the list.
        if (iPosition < 0 || static_cast<size_t>(iPosition) >= script.offer.size())
            return VFW_S_NO_MORE_ITEMS;
        *pMediaType = TypeOf(script.offer[static_cast<size_t>(iPosition)]);
        return S_OK;
    }
    HRESULT CheckConnect(IPin* pPin) override
    {
        ++script.nCheckConnect;
        return Base::CheckConnect(pPin);
    }
    HRESULT CompleteConnect(IPin* pPin) override
    {
        ++script.nCompleteConnect;
        return FAILED(script.hrCompleteConnect) ? script.hrCompleteConnect : Base::CompleteConnect(pPin);
    }
    HRESULT BreakConnect() override
    {
        ++script.nBreakConnect;
        return Base::BreakConnect();
    }
    HRESULT Active() override
    {
        ++script.nActive;
        // A scripted failure skips Base::Active, so the pin does not become active and the
        // filter's Pause sees the error.
        return FAILED(script.hrActive) ? script.hrActive : Base::Active();
    }
    HRESULT Inactive() override
    {
        ++script.nInactive;
        return Base::Inactive();
    }
    HRESULT Run(REFERENCE_TIME tStart) override
    {
        ++script.nRun;
        script.tRun = tStart;
        return Base::Run(tStart);
    }

    // ---- what only some bases have ----
    HRESULT SizeAllocator(IMemAllocator* pAlloc)
    {
        if (FAILED(script.hrDecideBufferSize))
            return script.hrDecideBufferSize;
        // Two buffers of 64 bytes, alignment 1 and no prefix. The allocator test looks for this
        // count of 2 to prove that the connection came through here.
        ALLOCATOR_PROPERTIES request = {2, 64, 1, 0}, actual{};
        return pAlloc->SetProperties(&request, &actual);
    }
    // With this-> the member is looked up when the function is used, and member functions of a
    // class template are compiled only then. A base without the member is thus no error as long as
    // nobody calls the function for it.
    void SetRunTimeError() { this->m_bRunTimeError = TRUE; }
    IMemAllocator* Allocator() const { return this->m_pAllocator; }
};

// Gives DecideBufferSize a place outside the shared template, since it belongs to output pins and
// an override there would not fit the input base. It passes the call on to the script.
class OutputBase : public CBaseOutputPin
{
public:
    OutputBase(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
        : CBaseOutputPin(pObjectName, pFilter, pLock, phr, pName)
    {
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES*) override
    {
        // The downcast holds only while OutputBase is used as the base of ScriptedPin<OutputBase>.
        // Deriving another class from it would make this undefined behaviour.
        return static_cast<ScriptedPin<OutputBase>*>(this)->SizeAllocator(pAlloc);
    }
};

using InputPin = ScriptedPin<CBaseInputPin>;
using OutputPin = ScriptedPin<OutputBase>;

class TestFilter final : public CBaseFilter
{
public:
    // The base receives the address of m_Lock before that member is constructed, so it may keep
    // the pointer but must not lock it yet.
    TestFilter() : CBaseFilter(L"test filter", nullptr, &m_Lock, kTestClsid) {}

    // The filter owns the new pin and the returned pointer is borrowed, good for as long as the
    // filter lives. The pin version is not raised here: a test with an open enumerator has to call
    // IncrementPinVersion itself.
    InputPin* AddInput(LPCWSTR pName)
    {
        auto* pPin = new InputPin(this, &m_Lock, pName);
        m_Pins.emplace_back(pPin);
        return pPin;
    }
    OutputPin* AddOutput(LPCWSTR pName)
    {
        auto* pPin = new OutputPin(this, &m_Lock, pName);
        m_Pins.emplace_back(pPin);
        return pPin;
    }

    int GetPinCount() override { return static_cast<int>(m_Pins.size()); }
    CBasePin* GetPin(int n) override
    {
        // The pointer is returned without a reference, and an index out of range gives null, which
        // ends a walk over the pins.
        return n >= 0 && n < GetPinCount() ? m_Pins[static_cast<size_t>(n)].get() : nullptr;
    }

    // The count after one more reference and its release.
    ULONG RefCount()
    {
        AddRef();
        return Release();
    }

private:
    CCritSec m_Lock;
    // Declared after m_Lock so that it is destroyed first: the pins hold a pointer to that lock.
    std::vector<std::unique_ptr<CBasePin>> m_Pins;
};

// A filter with one reference held by the test.
struct FilterRef
{
    FilterRef() : p(new TestFilter()) { p->AddRef(); }
    ~FilterRef() { p->Release(); }
    // A copy would release the same single reference a second time.
    FilterRef(const FilterRef&) = delete;
    FilterRef& operator=(const FilterRef&) = delete;
    TestFilter* operator->() const { return p; }
    TestFilter* p;
};

// Disconnects both sides, so that filters can go in any order.
void Unplug(CBasePin* a)
{
    if (IPin* pPeer = a->GetConnected())
        pPeer->Disconnect();
    a->Disconnect();
}

class BaseFilterTest : public kolbrin_test::LiveCountsTest
{
};

// ---- connections ----

// Two filters: "Out" and "Out2" on the upstream one, "In" and "In2" on the downstream one.
struct Rig
{
    FilterRef up;
    FilterRef down;
    OutputPin* out = up->AddOutput(L"Out");
    OutputPin* out2 = up->AddOutput(L"Out2");
    InputPin* in = down->AddInput(L"In");
    InputPin* in2 = down->AddInput(L"In2");

    // Stop comes first, since a pin refuses Disconnect with VFW_E_NOT_STOPPED while its filter is
    // active. The references to both filters are given up after this body, when no connection is
    // left between them.
    ~Rig()
    {
        up->Stop();
        down->Stop();
        for (CBasePin* pPin : {static_cast<CBasePin*>(out), static_cast<CBasePin*>(out2), static_cast<CBasePin*>(in),
                               static_cast<CBasePin*>(in2)})
            Unplug(pPin);
    }
};

// One row of the connection table: setup prepares a fresh Rig, call makes the one call under test,
// and the rest is what must hold afterwards. The break counts cover the call alone, not the setup.
struct ConnectCase
{
    const char* name;
    std::function<void(Rig&)> setup;
    std::function<HRESULT(Rig&)> call;
    HRESULT hr;
    bool bConnected; // Out and In connected afterwards
    GUID major;      // the connection's major type when connected
    int nOutBreaks;  // BreakConnect calls on Out
    int nInBreaks;   // and on In
};

TEST_F(BaseFilterTest, ConnectionRules)
{
    const CMediaType video = TypeOf(MEDIATYPE_Video);
    const CMediaType audio = TypeOf(MEDIATYPE_Audio);
    const CMediaType partialAudio = TypeOf(MEDIATYPE_Audio, false);
    // Builds the call for a row that connects Out to In. It keeps the pointer and not the type, so
    // the media types must outlive the table, as the locals above do.
    const auto connect = [](const AM_MEDIA_TYPE* pmt) { return [pmt](Rig& r) { return r.out->Connect(r.in, pmt); }; };
    const ConnectCase cases[] = {
        {"this pin's types first, the first the peer takes",
         [](Rig& r)
         {
             // Out proposes Video first and In refuses it, which costs In one BreakConnect. Audio
             // is then accepted, so the row expects 0 breaks on Out and 1 on In.
             r.out->script.offer = {MEDIATYPE_Video, MEDIATYPE_Audio};
             r.in->script.accept = MEDIATYPE_Audio;
             r.in->script.offer = {MEDIATYPE_Video};
         },
         connect(nullptr), S_OK, true, MEDIATYPE_Audio, 0, 1},
        {"then the peer's types", [](Rig& r) { r.in->script.offer = {MEDIATYPE_Audio}; }, connect(nullptr), S_OK, true,
         MEDIATYPE_Audio, 0, 0},
        {"a partial type picks among the candidates",
         [](Rig& r) {
             // The partial type names Audio, so the Video candidate is dropped before In is asked.
             // That is why this row expects no break on In, unlike the first one.
             r.out->script.offer = {MEDIATYPE_Video, MEDIATYPE_Audio};
         },
         connect(&partialAudio), S_OK, true, MEDIATYPE_Audio, 0, 0},
        {"a full type alone", [](Rig& r) { r.out->script.offer = {MEDIATYPE_Video}; }, connect(&audio), S_OK, true,
         MEDIATYPE_Audio, 0, 0},
        {"no type both take",
         [](Rig& r)
         {
             // In offers nothing itself, so Out's single Video type is the whole search. Its
             // refusal leaves one break on each side.
             r.out->script.offer = {MEDIATYPE_Video};
             r.in->script.accept = MEDIATYPE_Audio;
         },
         connect(nullptr), VFW_E_NO_ACCEPTABLE_TYPES, false, GUID_NULL, 1, 1},
        {"a full type the peer refuses", [](Rig& r) { r.in->script.accept = MEDIATYPE_Audio; }, connect(&video),
         VFW_E_TYPE_NOT_ACCEPTED, false, GUID_NULL, 1, 1},
        {"a full type the pin itself refuses (S_FALSE)", [](Rig& r) { r.out->script.accept = MEDIATYPE_Audio; },
         connect(&video), VFW_E_TYPE_NOT_ACCEPTED, false, GUID_NULL, 1, 0},
        {"ReceiveConnection with a refused type", [](Rig& r) { r.in->script.accept = MEDIATYPE_Audio; },
         [&](Rig& r) { return r.in->ReceiveConnection(r.out, &video); }, VFW_E_TYPE_NOT_ACCEPTED, false, GUID_NULL, 0,
         1},
        {"Connect to a pin of the same direction", [](Rig&) {}, [](Rig& r) { return r.out->Connect(r.out2, nullptr); },
         VFW_E_INVALID_DIRECTION, false, GUID_NULL, 1, 0},
        {"ReceiveConnection from a pin of the same direction", [](Rig&) {},
         [&](Rig& r) { return r.in->ReceiveConnection(r.in2, &video); }, VFW_E_INVALID_DIRECTION, false, GUID_NULL, 0,
         1},
        {"the receiving pin's CompleteConnect fails", [](Rig& r) { r.in->script.hrCompleteConnect = E_ABORT; },
         connect(&video), E_ABORT, false, GUID_NULL, 1, 1},
        {"the connecting pin's CompleteConnect fails: the peer is disconnected",
         [](Rig& r) { r.out->script.hrDecideBufferSize = E_ABORT; }, connect(&video), E_ABORT, false, GUID_NULL, 1, 1},
        {"Connect while connected", [&](Rig& r) { ASSERT_EQ(r.out->Connect(r.in2, &video), S_OK); }, connect(&video),
         VFW_E_ALREADY_CONNECTED, false, GUID_NULL, 0, 0},
        {"a peer already connected ends the search",
         [&](Rig& r)
         {
             // In now belongs to Out2. Out must stop at the first attempt and report that, not go
             // on to Audio and end with VFW_E_NO_ACCEPTABLE_TYPES. In expects no break, since its
             // existing connection has to survive.
             ASSERT_EQ(r.out2->Connect(r.in, &video), S_OK);
             r.out->script.offer = {MEDIATYPE_Video, MEDIATYPE_Audio};
         },
         connect(nullptr), VFW_E_ALREADY_CONNECTED, false, GUID_NULL, 1, 0},
        {"ReceiveConnection while connected", [&](Rig& r) { ASSERT_EQ(r.out2->Connect(r.in, &video), S_OK); },
         [&](Rig& r) { return r.in->ReceiveConnection(r.out, &video); }, VFW_E_ALREADY_CONNECTED, false, GUID_NULL, 0,
         0},
        {"Connect while the filter runs", [](Rig& r) { ASSERT_EQ(r.up->Pause(), S_OK); }, connect(&video),
         VFW_E_NOT_STOPPED, false, GUID_NULL, 0, 0},
        {"a peer whose filter runs", [](Rig& r) { ASSERT_EQ(r.down->Pause(), S_OK); }, connect(&video),
         VFW_E_NOT_STOPPED, false, GUID_NULL, 1, 0},
        {"Disconnect while the filter runs",
         [&](Rig& r)
         {
             ASSERT_EQ(r.out->Connect(r.in, &video), S_OK);
             // Pausing the downstream filter is enough, because the pin asks its own filter. The
             // refused call changes nothing, so both ends stay connected and no break is counted.
             ASSERT_EQ(r.down->Pause(), S_OK);
         },
         [](Rig& r) { return r.in->Disconnect(); }, VFW_E_NOT_STOPPED, true, MEDIATYPE_Video, 0, 0},
    };
    for (const ConnectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new Rig for each row means that no script, counter or connection carries over to the
        // next.
        Rig r;
        // A failed ASSERT inside a setup only leaves that lambda, so the row still goes on to its
        // call after reporting the failure.
        c.setup(r);
        // Taken after the setup, so that a break caused by the preparation is not charged to the
        // call under test.
        const int outBreaks = r.out->script.nBreakConnect;
        const int inBreaks = r.in->script.nBreakConnect;
        EXPECT_EQ(c.call(r), c.hr);
        const bool bConnected = r.out->GetConnected() == r.in && r.in->GetConnected() == r.out;
        EXPECT_EQ(bConnected, c.bConnected);
        if (c.bConnected)
        {
            AM_MEDIA_TYPE mt{};
            EXPECT_EQ(r.in->ConnectionMediaType(&mt), S_OK);
            EXPECT_EQ(mt.majortype, c.major);
            // ConnectionMediaType fills mt with a copy whose format block, if there is one,
            // belongs to the caller.
            FreeMediaType(mt);
        }
        else
        {
            // Not a test for null: in some rows Out is rightly connected to In2, or In to Out2.
            // The two pins just must not be connected to each other.
            EXPECT_NE(r.in->GetConnected(), r.out);
            EXPECT_NE(r.out->GetConnected(), r.in);
        }
        EXPECT_EQ(r.out->script.nBreakConnect - outBreaks, c.nOutBreaks) << "BreakConnect of Out";
        EXPECT_EQ(r.in->script.nBreakConnect - inBreaks, c.nInBreaks) << "BreakConnect of In";
        r.up->Stop();
        r.down->Stop();
    }
}

TEST_F(BaseFilterTest, DisconnectBreaksTheConnection)
{
    Rig r;
    const CMediaType video = TypeOf(MEDIATYPE_Video);
    ASSERT_EQ(r.out->Connect(r.in, &video), S_OK);
    IPin* pPeer = nullptr;
    ASSERT_EQ(r.in->ConnectedTo(&pPeer), S_OK);
    EXPECT_EQ(pPeer, static_cast<IPin*>(r.out));
    // ConnectedTo hands out a reference, unlike GetConnected, which the other checks use without a
    // Release.
    pPeer->Release();
    // A borrowed pointer without a reference. It must not be used after the Disconnect below,
    // where the pin lets go of its allocator.
    IMemAllocator* pAllocator = r.in->Allocator();
    ASSERT_NE(pAllocator, nullptr) << "the input's own allocator was taken";

    EXPECT_EQ(r.in->Disconnect(), S_OK);
    EXPECT_EQ(r.in->script.nBreakConnect, 1);
    EXPECT_EQ(r.in->Allocator(), nullptr);
    // Disconnecting an unconnected pin is not an error, only a call without effect.
    EXPECT_EQ(r.in->Disconnect(), S_FALSE);
    EXPECT_EQ(r.in->ConnectedTo(&pPeer), VFW_E_NOT_CONNECTED);
    // pPeer still held the old address, so this shows that ConnectedTo sets its output to null
    // when it fails.
    EXPECT_EQ(pPeer, nullptr);
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(r.in->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
    // The input's Disconnect did not reach this side: Out still counts as connected, returns S_OK
    // and runs its own BreakConnect.
    EXPECT_EQ(r.out->Disconnect(), S_OK);
    EXPECT_EQ(r.out->script.nBreakConnect, 1);
}

// ---- the allocator of an output pin ----

TEST_F(BaseFilterTest, OutputTakesThePeersAllocatorElseItsOwn)
{
    const CMediaType video = TypeOf(MEDIATYPE_Video);
    {
        Rig r;
        ASSERT_EQ(r.out->Connect(r.in, &video), S_OK);
        // Out announced the allocator as writable, so the input may change the buffers it
        // receives.
        EXPECT_FALSE(r.in->IsReadOnly());
        ALLOCATOR_PROPERTIES props{};
        ASSERT_EQ(r.in->Allocator()->GetProperties(&props), S_OK);
        EXPECT_EQ(props.cBuffers, 2) << "DecideBufferSize sized the peer's allocator";
        // The filter's Pause commits it, Stop decommits it.
        ASSERT_EQ(r.up->Pause(), S_OK);
        IMediaSample* pSample = nullptr;
        ASSERT_EQ(r.out->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), S_OK);
        pSample->Release();
        ASSERT_EQ(r.up->Stop(), S_OK);
        // The allocator is still there but decommitted, so the call returns an error at once and
        // does not wait for a buffer.
        EXPECT_EQ(r.out->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    }
    {
        // A peer that offers no IMemInputPin cannot be pushed to.
        Rig r;
        r.in->script.bNoMemInputPin = true;
        // The error of the failed interface query comes back from Connect unchanged, and Out
        // undoes its half of the connection once.
        EXPECT_EQ(r.out->Connect(r.in, &video), E_NOINTERFACE);
        EXPECT_EQ(r.out->script.nBreakConnect, 1);
    }
}

TEST_F(BaseFilterTest, UnconnectedOutputDeliversNothing)
{
    FilterRef f;
    OutputPin* out = f->AddOutput(L"Out");
    IMediaSample* pSample = nullptr;
    // The sample is null here. The call gets by with that because the missing connection is
    // noticed before the sample is used.
    EXPECT_EQ(out->Deliver(pSample), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->DeliverEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->DeliverBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->DeliverEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(out->DeliverNewSegment(0, 1, 1.0), VFW_E_NOT_CONNECTED);
    // The missing allocator is reported as E_NOINTERFACE here, but as VFW_E_NO_ALLOCATOR by Active
    // and Inactive below.
    EXPECT_EQ(out->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(out->Active(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(out->Inactive(), VFW_E_NO_ALLOCATOR);
    // Stream calls belong to input pins.
    EXPECT_EQ(out->EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(out->BeginFlush(), E_UNEXPECTED);
}

// ---- the input pin's streaming checks ----

TEST_F(BaseFilterTest, InputChecksItsStreamingState)
{
    Rig r;
    const CMediaType video = TypeOf(MEDIATYPE_Video);
    ASSERT_EQ(r.out->Connect(r.in, &video), S_OK);
    // Only the upstream filter is paused. That commits the allocator, so a sample can be had,
    // while the receiving filter stays stopped for the first step.
    ASSERT_EQ(r.up->Pause(), S_OK);
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(r.out->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), S_OK);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        HRESULT hrReceive;
    };
    // The steps build on each other and must stay in this order. A flush is checked before a
    // runtime error: with both set, Receive answers S_FALSE, and the error shows again only if
    // EndFlush does not clear it.
    const Step steps[] = {
        {"stopped", [] {}, VFW_E_WRONG_STATE},
        {"paused", [&] { r.down->Pause(); }, S_OK},
        {"flushing", [&] { r.in->BeginFlush(); }, S_FALSE},
        {"after the flush", [&] { r.in->EndFlush(); }, S_OK},
        {"after a runtime error", [&] { r.in->SetRunTimeError(); }, VFW_E_RUNTIME_ERROR},
        {"flushing after it", [&] { r.in->BeginFlush(); }, S_FALSE},
        {"EndFlush clears the error", [&] { r.in->EndFlush(); }, S_OK},
        {"Inactive clears both",
         [&]
         {
             // Both conditions are set again so that Inactive alone has to remove them. The filter
             // itself stays paused, so the following delivery can succeed.
             r.in->BeginFlush();
             r.in->SetRunTimeError();
             EXPECT_EQ(r.in->Inactive(), S_OK);
         },
         S_OK},
    };
    for (const Step& step : steps)
    {
        step.action();
        // Deliver passes the sample to the input pin and returns its answer, so this checks the
        // input's Receive. The same sample serves in each step.
        EXPECT_EQ(r.out->Deliver(pSample), step.hrReceive) << step.name;
    }
    pSample->Release();
    // Inactive decommitted the allocator: the upstream pin waits for no buffer.
    EXPECT_EQ(r.out->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    r.down->Stop();

    FilterRef lone;
    InputPin* unconnected = lone->AddInput(L"In");
    // Without a connection there is no allocator to decommit, and the pin reports that.
    EXPECT_EQ(unconnected->Inactive(), VFW_E_NO_ALLOCATOR);
}

TEST_F(BaseFilterTest, InputTakesAReadOnlyAllocatorAndGivesItBack)
{
    Rig r;
    HRESULT hr = S_OK;
    auto* pAllocator = new CMemAllocator(L"upstream", nullptr, &hr);
    // A new allocator starts at a count of 0, so this is the test's own reference. The final
    // Release is expected to return 0 because of it.
    pAllocator->AddRef();
    EXPECT_EQ(r.in->NotifyAllocator(pAllocator, TRUE), S_OK);
    EXPECT_TRUE(r.in->IsReadOnly());
    // The returned count shows the holders: one for the test, one taken by the pin in
    // NotifyAllocator, and one from this call, which is given back on the next line.
    EXPECT_EQ(pAllocator->AddRef(), 3u);
    pAllocator->Release();
    IMemAllocator* pGot = nullptr;
    // The pin already has an allocator and must return that one with a new reference, not create
    // one of its own.
    EXPECT_EQ(r.in->GetAllocator(&pGot), S_OK);
    EXPECT_EQ(pGot, static_cast<IMemAllocator*>(pAllocator));
    pGot->Release();
    // Called directly, without a connection, because the allocator was also handed over without
    // one.
    EXPECT_EQ(r.in->BreakConnect(), S_OK);
    EXPECT_EQ(pAllocator->Release(), 0u) << "BreakConnect kept the allocator";
}

// ---- state changes ----

class FixedClock final : public IReferenceClock
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IReferenceClock>(this, IID_IReferenceClock, riid, ppv);
    }
    ULONG AddRef() override { return ++m_cRef; }
    // The clock is a local of the test, so the count is only recorded and reaching 0 deletes
    // nothing. It starts at 1 for the test itself.
    ULONG Release() override { return --m_cRef; }
    // The time stands still at 1000, which makes the stream time predictable.
    HRESULT GetTime(REFERENCE_TIME* pTime) override
    {
        *pTime = 1000;
        return S_OK;
    }
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
    ULONG m_cRef = 1;
};

TEST_F(BaseFilterTest, StateChangesReachTheConnectedPins)
{
    Rig r;
    const CMediaType video = TypeOf(MEDIATYPE_Video);
    ASSERT_EQ(r.out->Connect(r.in, &video), S_OK);
    Script& connected = r.out->script;
    Script& idle = r.out2->script;

    // Run on a stopped filter goes through Pause, so a connected pin sees one Active and then one
    // Run with the start time 400.
    EXPECT_EQ(r.up->Run(400), S_OK) << "Run from Stopped pauses first";
    EXPECT_EQ(connected.nActive, 1);
    EXPECT_EQ(connected.nRun, 1);
    EXPECT_EQ(connected.tRun, 400);
    // Out2 has no connection, so the filter must pass over it for both calls.
    EXPECT_EQ(idle.nActive + idle.nRun, 0) << "an unconnected pin takes no part";
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(r.up->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);

    EXPECT_EQ(r.up->Pause(), S_OK);
    EXPECT_EQ(connected.nActive, 1) << "only Pause from Stopped activates";
    EXPECT_EQ(r.up->Stop(), S_OK);
    // The second Stop finds the filter stopped already. It succeeds, but must not deactivate the
    // pins again.
    EXPECT_EQ(r.up->Stop(), S_OK);
    EXPECT_EQ(connected.nInactive, 1) << "only Stop from a running state deactivates";

    connected.hrActive = E_ABORT;
    EXPECT_EQ(r.up->Pause(), E_ABORT);
    EXPECT_TRUE(r.up->IsStopped()) << "a failed activation leaves the filter stopped";
    // Run has to pause first, which fails again, so the pin's Run is not reached and its count
    // stays at 1.
    EXPECT_EQ(r.up->Run(0), E_ABORT);
    EXPECT_EQ(connected.nRun, 1);
}

TEST_F(BaseFilterTest, ClockAndStreamTime)
{
    FilterRef f;
    REFERENCE_TIME t = 0;
    // With no clock set there is no time to measure against, so the call fails.
    EXPECT_EQ(f->StreamTime(t), VFW_E_NO_CLOCK);
    FixedClock clock;
    EXPECT_EQ(f->SetSyncSource(&clock), S_OK);
    EXPECT_EQ(clock.m_cRef, 2u) << "the filter holds its clock";
    IReferenceClock* pGot = nullptr;
    EXPECT_EQ(f->GetSyncSource(&pGot), S_OK);
    EXPECT_EQ(pGot, static_cast<IReferenceClock*>(&clock));
    pGot->Release();
    ASSERT_EQ(f->Run(400), S_OK);
    EXPECT_EQ(f->StreamTime(t), S_OK);
    // The clock's 1000 less the start time of 400 gives 600.
    EXPECT_EQ(t, 600);
    f->Stop();
    // Locals are destroyed in reverse order, so the clock goes before the filter. The filter has
    // to give it up here, or it would release a clock that no longer exists.
    EXPECT_EQ(f->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock.m_cRef, 1u);
}

// ---- enumerators ----

TEST_F(BaseFilterTest, PinEnumeratorFallsOutOfStepWhenPinsChange)
{
    FilterRef f;
    f->AddInput(L"In");
    f->AddOutput(L"Out");
    IEnumPins* pEnum = nullptr;
    ASSERT_EQ(f->EnumPins(&pEnum), S_OK);
    IPin* pins[4] = {};
    ULONG fetched = 0;
    // Four pins are asked for and two exist, so the answer is S_FALSE with the number found. Each
    // returned pin carries a reference to be released.
    EXPECT_EQ(pEnum->Next(4, pins, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i)
        pins[i]->Release();

    f->AddOutput(L"Out 2");
    // AddOutput only stores the pin. Raising the version is what tells open enumerators that their
    // position is out of date.
    f->IncrementPinVersion();
    EXPECT_EQ(pEnum->Next(1, pins, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pEnum->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    IEnumPins* pClone = nullptr;
    EXPECT_EQ(pEnum->Clone(&pClone), VFW_E_ENUM_OUT_OF_SYNC);
    // Reset adopts the new version and goes back to the start. Skipping the two old pins then
    // leaves exactly the added one.
    EXPECT_EQ(pEnum->Reset(), S_OK);
    EXPECT_EQ(pEnum->Skip(2), S_OK);
    EXPECT_EQ(pEnum->Next(4, pins, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    PIN_INFO info{};
    EXPECT_EQ(pins[0]->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Out 2");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    // QueryPinInfo returns the filter with a reference of its own, which the caller must release.
    info.pFilter->Release();
    pins[0]->Release();
    pEnum->Release();
}

TEST_F(BaseFilterTest, MediaTypeEnumeratorListsThePinsTypes)
{
    FilterRef f;
    OutputPin* out = f->AddOutput(L"Out");
    out->script.offer = {MEDIATYPE_Video, MEDIATYPE_Audio};
    IEnumMediaTypes* pEnum = nullptr;
    ASSERT_EQ(out->EnumMediaTypes(&pEnum), S_OK);
    AM_MEDIA_TYPE* types[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pEnum->Next(3, types, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(types[0]->majortype, MEDIATYPE_Video);
    EXPECT_EQ(types[1]->majortype, MEDIATYPE_Audio);
    // The enumerator hands out allocated media types, so the caller frees both the format block
    // and the structure.
    DeleteMediaType(types[0]);
    DeleteMediaType(types[1]);
    out->IncrementTypeVersion();
    EXPECT_EQ(pEnum->Next(1, types, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pEnum->Reset(), S_OK);
    EXPECT_EQ(pEnum->Skip(1), S_OK);
    // One of the two types was skipped before, so a skip of two runs past the end and gives
    // S_FALSE.
    EXPECT_EQ(pEnum->Skip(2), S_FALSE);
    pEnum->Release();
}

// ---- names, identity and the graph ----

// A graph that only counts its references and records what it is told.
class RecordingGraph final : public IFilterGraph, public IMediaEventSink
{
public:
    // Both base interfaces derive from IUnknown, so a direct cast to it would be ambiguous.
    // IUnknown goes through IFilterGraph, which gives the object one identity pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IFilterGraph)
            *ppv = static_cast<IFilterGraph*>(this);
        else if (riid == IID_IMediaEventSink)
            *ppv = static_cast<IMediaEventSink*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_cRef; }
    // The graph is a local of the test: Release only counts and never deletes.
    ULONG Release() override { return --m_cRef; }
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
    // Keeps the last event only, so a test has to look at it before it causes the next one.
    HRESULT Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override
    {
        m_lCode = code;
        m_p1 = p1;
        m_p2 = p2;
        return S_OK;
    }

    ULONG m_cRef = 1;
    LONG m_lCode = 0;
    LONG_PTR m_p1 = 0;
    LONG_PTR m_p2 = 0;
};

TEST_F(BaseFilterTest, GraphMembershipTakesNoReference)
{
    FilterRef f;
    RecordingGraph graph;
    // Without a graph there is no sink to take the event, and the same answer is expected again
    // after the filter has left.
    EXPECT_EQ(f->NotifyEvent(EC_COMPLETE, S_OK, 0), E_NOTIMPL) << "outside a graph";
    ASSERT_EQ(f->JoinFilterGraph(&graph, L"Test"), S_OK);
    // A graph normally holds references to its filters, so a reference back would form a cycle
    // that neither side could end.
    EXPECT_EQ(graph.m_cRef, 1u) << "the filter keeps its graph and event sink without a reference";
    EXPECT_EQ(f->NotifyEvent(EC_COMPLETE, S_OK, 0), S_OK);
    EXPECT_EQ(graph.m_lCode, EC_COMPLETE);
    // The test passed 0 as the second parameter. For EC_COMPLETE the filter puts in its own
    // IBaseFilter pointer, while EC_GRAPH_CHANGED below keeps its 2 unchanged.
    EXPECT_EQ(graph.m_p2, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(f.p))) << "the renderer that finished";
    EXPECT_EQ(f->NotifyEvent(EC_GRAPH_CHANGED, 1, 2), S_OK);
    EXPECT_EQ(graph.m_p2, 2);
    FILTER_INFO info{};
    ASSERT_EQ(f->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Test");
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(&graph));
    // QueryFilterInfo does add a reference to the graph it returns, although the filter holds none
    // itself.
    info.pGraph->Release();
    // The filter outlives the graph at the end of this test and keeps a bare pointer to it, so it
    // has to leave the graph first.
    ASSERT_EQ(f->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(f->NotifyEvent(EC_COMPLETE, S_OK, 0), E_NOTIMPL);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(f->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kTestClsid);
    EXPECT_EQ(f->GetSetupData(), nullptr);
}

TEST_F(BaseFilterTest, NamesAreCutTo127Characters)
{
    const std::wstring longName(200, L'n');
    FilterRef f;
    InputPin* in = f->AddInput(longName.c_str());
    RecordingGraph graph;
    f->JoinFilterGraph(&graph, longName.c_str());
    FILTER_INFO filterInfo{};
    ASSERT_EQ(f->QueryFilterInfo(&filterInfo), S_OK);
    // The name field holds 128 characters, so 127 are left beside the terminator. The
    // 200-character name must be cut there and still be terminated.
    EXPECT_EQ(std::wstring(filterInfo.achName), longName.substr(0, 127));
    filterInfo.pGraph->Release();
    PIN_INFO pinInfo{};
    ASSERT_EQ(in->QueryPinInfo(&pinInfo), S_OK);
    EXPECT_EQ(std::wstring(pinInfo.achName), longName.substr(0, 127));
    pinInfo.pFilter->Release();
    LPWSTR id = nullptr;
    ASSERT_EQ(in->QueryId(&id), S_OK);
    EXPECT_EQ(std::wstring(id), longName) << "the id is the whole name";
    IPin* pFound = nullptr;
    // The search compares the whole id. A comparison with the shortened name would not find this
    // pin.
    EXPECT_EQ(f->FindPin(id, &pFound), S_OK);
    EXPECT_EQ(pFound, static_cast<IPin*>(in));
    pFound->Release();
    // QueryId allocates the string with the COM task allocator, so it has to be freed by the
    // matching function.
    CoTaskMemFree(id);
    EXPECT_EQ(f->FindPin(L"none", &pFound), VFW_E_NOT_FOUND);
    // As in the test above, the filter must forget the local graph before that is destroyed.
    f->JoinFilterGraph(nullptr, nullptr);
}

TEST_F(BaseFilterTest, PinsCountOnTheirFilter)
{
    FilterRef f;
    InputPin* in = f->AddInput(L"In");
    // The count is compared with this starting value, so the test does not depend on how many
    // references the filter begins with.
    const ULONG before = f->RefCount();
    IMemInputPin* pMem = nullptr;
    ASSERT_EQ(in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMem)), S_OK);
    EXPECT_EQ(f->RefCount(), before + 1) << "a pin's reference is its filter's";
    IQualityControl* pQuality = nullptr;
    // Asking one interface of the pin for another must reach the same pin, so both references are
    // counted on the filter and both have to go before the count returns to its start.
    ASSERT_EQ(pMem->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&pQuality)), S_OK);
    pQuality->Release();
    pMem->Release();
    EXPECT_EQ(f->RefCount(), before);
    IBaseFilter* pFilter = nullptr;
    // IBaseFilter inherits from IMediaFilter and that from IPersist, and each of the three has to
    // be found under its own identifier.
    ASSERT_EQ(f->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
    IMediaFilter* pMedia = nullptr;
    EXPECT_EQ(pFilter->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&pMedia)), S_OK);
    pMedia->Release();
    IPersist* pPersist = nullptr;
    EXPECT_EQ(pFilter->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&pPersist)), S_OK);
    pPersist->Release();
    pFilter->Release();
}
} // namespace
