// A downstream input pin that takes a connection and records what it receives: each sample's pointer, bytes, times,
// media time and flags, the segments, flushes and ends of stream. It can keep the samples it receives referenced
// (as a renderer that holds them past its Stop) until the test lets them go.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/StubInputPin.h"

namespace kolbrin_test
{
// Owned by the test, not by its references.
class KeepingInputPin final : public StubInputPin
{
public:
    // A snapshot taken inside Receive. The bytes are copied, so they stay readable after the
    // sample has gone back to its allocator.
    struct Sample
    {
        // Good for comparing addresses. The memory behind it can be refilled once the sample is
        // released, so read the bytes member instead.
        const BYTE* pData = nullptr;
        std::vector<BYTE> bytes;
        bool bTimed = false;
        REFERENCE_TIME tStart = 0;
        bool bMediaTime = false;
        LONGLONG llMediaTime = 0;
        bool bSyncPoint = false;
        bool bDiscontinuity = false;
        bool bPreroll = false;
    };

    ~KeepingInputPin() { ReleaseKept(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMemInputPin && ppv != nullptr)
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_bRefuseMemInput)
            {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
        }
        return StubInputPin::QueryInterface(riid, ppv);
    }
    // Constant counts: no Release reaches zero or deletes the pin, so the test must keep it alive
    // for as long as a peer may call it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE*) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Refusing a second connector keeps the reference already held from being overwritten.
        if (m_pConnector != nullptr)
            return VFW_E_ALREADY_CONNECTED;
        m_pConnector = pConnector;
        m_pConnector->AddRef();
        return S_OK;
    }
    HRESULT Disconnect() override
    {
        // The pointer is taken out under the lock and released after it, because Release runs
        // foreign code and m_Lock is not recursive. A second call finds null and returns S_FALSE.
        IPin* pConnector = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            pConnector = m_pConnector;
            m_pConnector = nullptr;
        }
        if (pConnector == nullptr)
            return S_FALSE;
        pConnector->Release();
        return S_OK;
    }
    HRESULT ConnectedTo(IPin** ppPin) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        *ppPin = m_pConnector;
        if (m_pConnector == nullptr)
            return VFW_E_NOT_CONNECTED;
        // The caller's reference is added under the lock, so a concurrent Disconnect cannot drop
        // the connector first.
        m_pConnector->AddRef();
        return S_OK;
    }
    HRESULT NotifyAllocator(IMemAllocator*, BOOL bReadOnly) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bReadOnly = bReadOnly != FALSE;
        return S_OK;
    }
    HRESULT Receive(IMediaSample* pSample) override
    {
        Sample s;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        s.pData = pData;
        s.bytes.assign(pData, pData + pSample->GetActualDataLength());
        REFERENCE_TIME tStop = 0;
        // SUCCEEDED rather than S_OK: GetTime returns the success code VFW_S_NO_STOP_TIME when
        // only a start time is set, and that still counts as timed.
        s.bTimed = SUCCEEDED(pSample->GetTime(&s.tStart, &tStop));
        LONGLONG llMediaStop = 0;
        s.bMediaTime = pSample->GetMediaTime(&s.llMediaTime, &llMediaStop) == S_OK;
        // The flag queries answer "no" with S_FALSE, which SUCCEEDED would take for a yes.
        s.bSyncPoint = pSample->IsSyncPoint() == S_OK;
        s.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
        s.bPreroll = pSample->IsPreroll() == S_OK;
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_bKeep)
        {
            // The extra reference keeps the buffer from returning to its allocator, so an upstream
            // thread that needs it waits until ReleaseKept.
            pSample->AddRef();
            m_Kept.push_back(pSample);
        }
        m_Samples.push_back(std::move(s));
        m_Changed.notify_all();
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double dRate) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nSegments;
        m_Rates.push_back(dRate);
        return S_OK;
    }
    HRESULT EndOfStream() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_nEndOfStreams;
        m_Changed.notify_all();
        return S_OK;
    }

    // ---- for the test ----
    void Keep(bool keep)
    {
        // Affects later samples only: Keep(false) leaves those already kept referenced.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bKeep = keep;
    }
    // IMemInputPin is refused from now on (a queue cannot be made on the pin).
    void RefuseMemInput(bool refuse)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bRefuseMemInput = refuse;
    }
    void ReleaseKept()
    {
        // Swapped out so that Release runs without m_Lock: a freed buffer may let the streaming
        // thread go on into Receive, which takes the same lock. The list is left empty, so a
        // repeated call, as from the destructor, does nothing.
        std::vector<IMediaSample*> kept;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            kept.swap(m_Kept);
        }
        for (IMediaSample* pSample : kept)
            pSample->Release();
    }
    // The bytes the kept samples point at now, in the order they came.
    std::vector<BYTE> KeptBytes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<BYTE> bytes;
        for (IMediaSample* pSample : m_Kept)
        {
            BYTE* pData = nullptr;
            pSample->GetPointer(&pData);
            // Read from the live buffers, not from the copies in m_Samples, so a buffer
            // overwritten while held shows up. Kept samples of 188 and 376 bytes give 564 bytes.
            bytes.insert(bytes.end(), pData, pData + pSample->GetActualDataLength());
        }
        return bytes;
    }
    std::vector<Sample> Samples()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Samples;
    }
    void ClearSamples()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Rates, ends of stream and kept samples survive this. After two segments, a clear and one
        // more segment, Segments() gives 1 while Rates() has three entries.
        m_Samples.clear();
        m_nSegments = 0;
    }
    // The rate of each segment, in the order they came.
    std::vector<double> Rates()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Rates;
    }
    int Segments()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nSegments;
    }
    int EndOfStreams()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nEndOfStreams;
    }
    bool ReadOnly()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bReadOnly;
    }
    bool IsConnected()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_pConnector != nullptr;
    }

private:
    // Guards the fields below, since samples may arrive on a streaming thread while the test
    // reads.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    IPin* m_pConnector = nullptr;
    bool m_bKeep = false;
    bool m_bReadOnly = false;
    bool m_bRefuseMemInput = false;
    // Owns one reference per entry.
    std::vector<IMediaSample*> m_Kept;
    std::vector<Sample> m_Samples;
    int m_nSegments = 0;
    std::vector<double> m_Rates;
    int m_nEndOfStreams = 0;
};
} // namespace kolbrin_test
