// A pull worker whose hooks record what the thread hands them, over the host's source in any of its modes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/apullpin/CAdaptivePullPin.h"
#include "host/SourceFilter.h"
#include "platform/CMemAllocator.h"
#include "support/Eventually.h"
#include "support/TestFiles.h"

namespace kolbrin_test
{
// One buffer as Receive saw it.
struct PulledBuffer
{
    LONGLONG llPosition;        // absolute byte position
    REFERENCE_TIME rtRequested; // the requested start handed with it
    REFERENCE_TIME rtStart;     // the buffer's own times: relative to the aligned start
    REFERENCE_TIME rtStop;
    LONG lActual;
    LONG lSize;
    bool bDiscontinuity;
};

class RecordingPullPin final : public DMX::CAdaptivePullPin
{
public:
    RecordingPullPin(LONG cBuffers, LONG cbBuffer) : m_cBuffers(cBuffers), m_cbBuffer(cbBuffer) {}
    ~RecordingPullPin() override
    {
        Disconnect();
        ReleaseHeld();
    }

    HRESULT DecideAllocator(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override
    {
        ALLOCATOR_PROPERTIES request{};
        request.cBuffers = m_cBuffers;
        request.cbBuffer = m_cbBuffer;
        return CAdaptivePullPin::DecideAllocator(pAlloc, pProps != nullptr ? pProps : &request);
    }

    HRESULT Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequestedStart) override
    {
        PulledBuffer buffer{};
        buffer.llPosition = rtStart / UNITS;
        buffer.rtRequested = rtRequestedStart;
        pSample->GetTime(&buffer.rtStart, &buffer.rtStop);
        buffer.lActual = pSample->GetActualDataLength();
        buffer.lSize = pSample->GetSize();
        buffer.bDiscontinuity = pSample->IsDiscontinuity() == S_OK;
        BYTE* pData = nullptr;
        pSample->GetPointer(&pData);
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_bFlushing)
            return S_FALSE;
        m_Buffers.push_back(buffer);
        m_Bytes.insert(m_Bytes.end(), pData, pData + buffer.lActual);
        m_Events.push_back("Receive " + std::to_string(buffer.llPosition));
        if (m_bHold)
        {
            pSample->AddRef();
            m_Held.push_back(pSample);
        }
        ++m_nReceives;
        return m_Receive ? m_Receive(m_nReceives) : S_OK;
    }

    HRESULT EndOfStream() override
    {
        std::function<HRESULT(RecordingPullPin&, int)> onEnd;
        int n = 0;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Events.push_back("EndOfStream");
            n = ++m_nEndOfStreams;
            onEnd = m_EndOfStream;
        }
        return onEnd ? onEnd(*this, n) : S_OK;
    }

    void OnError(HRESULT hr) override { Record("OnError", hr); }
    void NotifyErrorAbort(HRESULT hr) override { Record("EC_ERRORABORT", hr); }

    // As the input pin's flush: deliveries are refused until EndFlush, and what downstream held comes back.
    HRESULT BeginFlush() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Events.push_back("BeginFlush");
            m_bFlushing = true;
        }
        ReleaseHeld();
        return S_OK;
    }
    HRESULT EndFlush() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back("EndFlush start " + std::to_string(m_rtStart / UNITS));
        m_bFlushing = false;
        return S_OK;
    }
    HRESULT OnSeek() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back("OnSeek start " + std::to_string(m_rtStart / UNITS) + " stop " +
                           std::to_string(m_rtStop / UNITS));
        return S_OK;
    }
    BOOL CheckEOS() override { return m_bWanted.load() ? TRUE : FALSE; }

    // ---- What the test sets before the thread runs ----
    // Receive keeps every buffer until the next flush (a downstream that does not let go).
    void SetHold(bool bHold)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bHold = bHold;
    }
    void SetWanted(bool bWanted) { m_bWanted.store(bWanted); }
    // Receive's answer for its n-th buffer, counted from 1.
    void OnReceive(std::function<HRESULT(int)> fn) { m_Receive = std::move(fn); }
    // EndOfStream's answer for its n-th call, counted from 1 (S_OK without one).
    void OnEndOfStream(std::function<HRESULT(RecordingPullPin&, int)> fn) { m_EndOfStream = std::move(fn); }

    // ---- What the thread did ----
    std::vector<PulledBuffer> Buffers()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Buffers;
    }
    std::vector<BYTE> Bytes()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Bytes;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Events;
    }
    int Receives()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nReceives;
    }
    int EndOfStreams()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nEndOfStreams;
    }
    // The events of one kind, with their codes.
    std::vector<std::string> EventsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& event : Events())
            if (event.compare(0, prefix.size(), prefix) == 0)
                found.push_back(event);
        return found;
    }
    void ClearRecords()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Buffers.clear();
        m_Bytes.clear();
        m_Events.clear();
        m_nReceives = 0;
        m_nEndOfStreams = 0;
    }
    void ReleaseHeld()
    {
        std::vector<IMediaSample*> held;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            held.swap(m_Held);
        }
        for (IMediaSample* pSample : held)
            pSample->Release();
    }

    static std::string Code(const char* what, HRESULT hr)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%s 0x%08X", what, static_cast<unsigned>(hr));
        return text;
    }

private:
    void Record(const char* what, HRESULT hr)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back(Code(what, hr));
    }

    const LONG m_cBuffers;
    const LONG m_cbBuffer;
    std::mutex m_Lock;
    std::vector<PulledBuffer> m_Buffers;
    std::vector<BYTE> m_Bytes;
    std::vector<std::string> m_Events;
    std::vector<IMediaSample*> m_Held;
    int m_nReceives = 0;
    int m_nEndOfStreams = 0;
    bool m_bFlushing = false;
    bool m_bHold = false;
    std::atomic<bool> m_bWanted{true};
    std::function<HRESULT(int)> m_Receive;
    std::function<HRESULT(RecordingPullPin&, int)> m_EndOfStream;
};

// An IAsyncReader in front of another: it can throw from its n-th SyncReadAligned (counted from 1; 0 never), and
// it counts the runs the worker ended (each end of a command drains the reader's queue, down to an empty answer
// of WaitForNext). Owned by the test: its references do not delete it.
class ProbeReader final : public IAsyncReader
{
public:
    explicit ProbeReader(IAsyncReader* pInner, int nThrowAt = 0) : m_pInner(pInner), m_nThrowAt(nThrowAt) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IAsyncReader>(this, IID_IAsyncReader, riid, ppv);
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }

    HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps, IMemAllocator** ppActual) override
    {
        return m_pInner->RequestAllocator(pPreferred, pProps, ppActual);
    }
    HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) override { return m_pInner->Request(pSample, dwUser); }
    HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override
    {
        const HRESULT hr = m_pInner->WaitForNext(dwTimeout, ppSample, pdwUser);
        if (ppSample != nullptr && *ppSample == nullptr)
            ++m_nDrains;
        return hr;
    }
    HRESULT SyncReadAligned(IMediaSample* pSample) override
    {
        if (++m_nReads == m_nThrowAt)
            throw std::runtime_error("the device went away");
        return m_pInner->SyncReadAligned(pSample);
    }
    HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override
    {
        return m_pInner->SyncRead(llPosition, lLength, pBuffer);
    }
    HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override { return m_pInner->Length(pTotal, pAvailable); }
    HRESULT BeginFlush() override { return m_pInner->BeginFlush(); }
    HRESULT EndFlush() override { return m_pInner->EndFlush(); }

    ULONG RefCount() const { return m_cRef.load(); }
    // How often the worker finished a command (a run, a pause).
    int Drains() const { return m_nDrains.load(); }

private:
    IAsyncReader* const m_pInner;
    const int m_nThrowAt;
    std::atomic<int> m_nReads{0};
    std::atomic<int> m_nDrains{0};
    std::atomic<ULONG> m_cRef{1};
};

// The host's source over the bytes, in the mode, with its output pin. The growing modes start with the first
// llInitial bytes; Grow hands over the rest from a writer thread in pieces and then ends the growth.
class PullSource
{
public:
    PullSource(kolbrin::host::SourceMode mode, const std::vector<BYTE>& bytes, LONG lAlignment, size_t cbInitial)
        : m_Dir("pullpin"), m_Bytes(bytes), m_Mode(mode)
    {
        using kolbrin::host::SourceMode;
        kolbrin::host::SourceOptions options;
        options.mode = mode;
        options.lAlignment = lAlignment;
        const bool bGrowing = mode == SourceMode::GrowingFile || mode == SourceMode::GrowingMemory;
        m_cbPresent = bGrowing ? std::min(cbInitial, bytes.size()) : bytes.size();
        const std::vector<BYTE> present(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(m_cbPresent));
        if (mode == SourceMode::File || mode == SourceMode::GrowingFile)
        {
            m_Path = m_Dir / "source.bin";
            AppendToFile(m_Path, present);
            options.strPath = m_Path.wstring();
        }
        else
        {
            options.bytes = present;
        }
        EXPECT_EQ(kolbrin::host::SourceFilter::Create(options, &m_pFilter), S_OK);
        if (m_pFilter != nullptr)
        {
            EXPECT_EQ(m_pFilter->FindPin(L"Output", &m_pPin), S_OK);
        }
    }
    ~PullSource()
    {
        if (m_Writer.joinable())
            m_Writer.join();
        if (m_pPin != nullptr)
            m_pPin->Release();
        if (m_pFilter != nullptr)
            m_pFilter->Release();
    }
    PullSource(const PullSource&) = delete;
    PullSource& operator=(const PullSource&) = delete;

    // Starts the writer: the missing bytes in pieces of cbPiece, a few milliseconds apart, then the end of growth.
    void Grow(size_t cbPiece)
    {
        m_Writer = std::thread(
            [this, cbPiece]
            {
                for (size_t at = m_cbPresent; at < m_Bytes.size(); at += cbPiece)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    const size_t n = std::min(cbPiece, m_Bytes.size() - at);
                    const std::vector<BYTE> piece(m_Bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                  m_Bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
                    if (m_Mode == kolbrin::host::SourceMode::GrowingFile)
                        AppendToFile(m_Path, piece);
                    else
                        m_pFilter->Append(piece.data(), piece.size());
                }
                m_pFilter->EndGrowing();
            });
    }
    void WaitForWriter()
    {
        if (m_Writer.joinable())
            m_Writer.join();
    }

    IUnknown* Upstream() const { return m_pPin; }
    kolbrin::host::SourceFilter* Filter() const { return m_pFilter; }
    IAsyncReader* Reader() const
    {
        IAsyncReader* pReader = nullptr;
        m_pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
        if (pReader != nullptr)
            pReader->Release(); // the pin keeps it alive
        return pReader;
    }

private:
    TempDir m_Dir;
    std::filesystem::path m_Path;
    const std::vector<BYTE> m_Bytes;
    const kolbrin::host::SourceMode m_Mode;
    size_t m_cbPresent = 0;
    kolbrin::host::SourceFilter* m_pFilter = nullptr;
    IPin* m_pPin = nullptr;
    std::thread m_Writer;
};

// Runs the call on a thread of its own and fails the whole test program when it has not returned in time: a
// test of a stop must fail, not hang.
inline HRESULT Within(const char* what, const std::function<HRESULT()>& call,
                      std::chrono::seconds bound = std::chrono::seconds(20))
{
    std::packaged_task<HRESULT()> task(call);
    std::future<HRESULT> result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(bound) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::abort();
    }
    runner.join();
    return result.get();
}
} // namespace kolbrin_test
