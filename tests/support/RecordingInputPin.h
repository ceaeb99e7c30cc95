// A downstream input pin for tests of whatever delivers to one: it records every call (samples with their
// properties and bytes, segments, end of stream, flushes) in order, answers Receive as the test scripts it, and can
// hold a delivery inside Receive until its BeginFlush, as a renderer waiting for its clock does, or until the test
// lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/StubInputPin.h"

namespace kolbrin_test
{
// Owned by the test, not by its references: Release never deletes it, so a test can check that every reference
// taken was given back (RefCount() back at 1).
class RecordingInputPin final : public StubInputPin
{
public:
    enum class Kind
    {
        Sample,
        NewSegment,
        EndOfStream,
        BeginFlush,
        EndFlush
    };

    struct Event
    {
        Kind kind;
        LONG lLength = 0; // samples: actual length
        bool bSyncPoint = false;
        bool bDiscontinuity = false;
        bool bPreroll = false;
        bool bTimed = false;
        REFERENCE_TIME tStart = 0; // samples: stream times when timed; segments: the segment
        REFERENCE_TIME tStop = 0;
        double dRate = 0.0;
        HRESULT hrAnswered = S_OK; // samples: what Receive answered
        bool bFlushing = false;    // the pin was flushing when the call came
    };

    // ---- IUnknown ----
    ULONG AddRef() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return ++m_cRef;
    }
    ULONG Release() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return --m_cRef;
    }
    ULONG RefCount()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_cRef;
    }

    // ---- IMemInputPin ----
    HRESULT Receive(IMediaSample* pSample) override
    {
        Event e{Kind::Sample};
        e.lLength = pSample->GetActualDataLength();
        e.bSyncPoint = pSample->IsSyncPoint() == S_OK;
        e.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
        e.bPreroll = pSample->IsPreroll() == S_OK;
        e.bTimed = SUCCEEDED(pSample->GetTime(&e.tStart, &e.tStop));
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        std::unique_lock<std::mutex> lock(m_Lock);
        e.bFlushing = m_bFlushing;
        ++m_nReceiveCalls;
        if (m_bBlockInReceive && !m_bFlushing)
        {
            m_bInReceive = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_bFlushing || !m_bBlockInReceive; });
            m_bInReceive = false;
        }
        if (m_bFlushing)
            e.hrAnswered = S_FALSE;
        else if (m_nRefuseAt != 0 && m_nReceiveCalls == m_nRefuseAt)
            e.hrAnswered = m_hrRefusal;
        if (e.hrAnswered == S_OK && m_bKeepBytes && pData != nullptr)
            m_Bytes.insert(m_Bytes.end(), pData, pData + e.lLength);
        m_Events.push_back(e);
        m_Changed.notify_all();
        return e.hrAnswered;
    }

    // ---- IPin: what a delivering queue calls ----
    HRESULT EndOfStream() override { return Record({Kind::EndOfStream}); }
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override
    {
        Event e{Kind::NewSegment};
        e.tStart = tStart;
        e.tStop = tStop;
        e.dRate = dRate;
        return Record(e);
    }
    HRESULT BeginFlush() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bFlushing = true;
        m_Events.push_back({Kind::BeginFlush});
        m_Changed.notify_all();
        return S_OK;
    }
    HRESULT EndFlush() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bFlushing = false;
        m_Events.push_back({Kind::EndFlush});
        m_Changed.notify_all();
        return S_OK;
    }

    // ---- for the test ----

    // Receive waits, once it is called, until BeginFlush (then it answers S_FALSE) or until it is let go here.
    void BlockInReceive(bool block)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bBlockInReceive = block;
        m_Changed.notify_all();
    }
    // The n-th Receive (from 1) answers the code.
    void RefuseAt(int n, HRESULT hr)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_nRefuseAt = n;
        m_hrRefusal = hr;
    }
    void KeepBytes(bool keep)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bKeepBytes = keep;
    }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Events;
    }
    std::vector<BYTE> Bytes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Bytes;
    }

    // True once the condition holds (checked under the pin's lock); false when it did not within the time.
    template <class Condition> bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kTimeout)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, timeout, [&] { return condition(*this); });
    }
    bool WaitForEvents(size_t n, std::chrono::milliseconds timeout = kTimeout)
    {
        return WaitUntil([n](const RecordingInputPin& pin) { return pin.m_Events.size() >= n; }, timeout);
    }
    bool WaitInReceive(std::chrono::milliseconds timeout = kTimeout)
    {
        return WaitUntil([](const RecordingInputPin& pin) { return pin.m_bInReceive; }, timeout);
    }
    // Read only inside WaitUntil's condition, which runs under the lock.
    bool InReceive() const { return m_bInReceive; }
    size_t EventCount() const { return m_Events.size(); }

    // Long enough for a loaded machine; a test that fails waits this long once.
    static constexpr std::chrono::milliseconds kTimeout{10000};

private:
    HRESULT Record(const Event& event)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Event e = event;
        e.bFlushing = m_bFlushing;
        m_Events.push_back(e);
        m_Changed.notify_all();
        return S_OK;
    }

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    ULONG m_cRef = 1;
    std::vector<Event> m_Events;
    std::vector<BYTE> m_Bytes;
    bool m_bFlushing = false;
    bool m_bBlockInReceive = false;
    bool m_bInReceive = false;
    bool m_bKeepBytes = false;
    int m_nReceiveCalls = 0;
    int m_nRefuseAt = 0;
    HRESULT m_hrRefusal = S_FALSE;
};
} // namespace kolbrin_test
