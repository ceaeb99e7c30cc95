/*
 * Ends a stream by counting its samples and, as the options ask, writing their bytes to a data
 * file, describing them as JSON lines in a sidecar and holding the latest ones. SinkPin receives
 * the streaming calls, lets the base class go first and passes them to SinkFilter, where
 * m_StreamLock orders them against state changes. With nothing to write or hold, samples take a
 * lock-free path through atomic counters. The first write failure sticks in m_hrWrite and aborts
 * the stream; EC_COMPLETE waits until the stream has ended and the filter runs.
 */
#include "host/SinkFilter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "host/SystemClock.h"
#include "platform/CBaseInputPin.h"
#include "platform/Format.h"
#include "platform/Win32Error.h"

namespace kolbrin::host
{
namespace
{
// The sidecar's lines are gathered in a buffer of this size; sample bytes go to the data file as they are.
constexpr size_t kSidecarBuffer = 64 * 1024;

// One JSON line built in place, without allocating; text past its end is cut (the names are bounded, the numbers
// short, so a line never comes near it).
class Line
{
public:
    // The attribute counts the implicit this as argument 1, so the format is 2 and its values
    // start at 3.
    void Add(const char* pFormat, ...) __attribute__((format(printf, 2, 3)))
    {
        if (m_cb >= sizeof(m_Text))
            return;
        va_list args;
        va_start(args, pFormat);
        const int n = std::vsnprintf(m_Text + m_cb, sizeof(m_Text) - m_cb, pFormat, args);
        va_end(args);
        // vsnprintf returns the length the whole text would have had, not what fitted. With m_cb
        // at 2040 and 20 characters to add, seven fit before the terminator and m_cb becomes 2047,
        // so Size never counts bytes that were not written.
        if (n > 0)
            m_cb = m_cb + static_cast<size_t>(n) < sizeof(m_Text) ? m_cb + static_cast<size_t>(n) : sizeof(m_Text) - 1;
    }
    const char* Text() const { return m_Text; }
    size_t Size() const { return m_cb; }

private:
    char m_Text[2048];
    size_t m_cb = 0;
};
} // namespace

// A file written through write(2): bytes that do not fit the buffer (or all, without one) go to the file at once,
// so sample data is never copied. The first failure sticks.
class FileWriter
{
public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter()
    {
        // Buffered bytes would be lost with the object, so they go out before the descriptor is
        // closed. A failure here can no longer be reported.
        Flush();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    HRESULT Open(const std::wstring& path, size_t cbBuffer)
    {
        if (cbBuffer != 0)
        {
            m_pBuffer.reset(new (std::nothrow) char[cbBuffer]);
            if (m_pBuffer == nullptr)
                return E_OUTOFMEMORY;
            m_cbBuffer = cbBuffer;
        }
        m_fd = ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd < 0 ? HResultFromErrno(errno) : S_OK;
    }

    HRESULT Write(const void* pData, size_t cb)
    {
        if (FAILED(m_hr))
            return m_hr;
        // Without a buffer m_cbBuffer is 0, so data goes straight on to WriteOut. With 65536 bytes
        // of buffer and 65000 used, a write of 1000 does not fit: the 65000 are flushed first,
        // which keeps the file in order, and the 1000 then start the buffer anew.
        if (m_cbUsed + cb <= m_cbBuffer)
        {
            std::memcpy(m_pBuffer.get() + m_cbUsed, pData, cb);
            m_cbUsed += cb;
            return S_OK;
        }
        if (FAILED(Flush()))
            return m_hr;
        if (cb < m_cbBuffer)
        {
            std::memcpy(m_pBuffer.get(), pData, cb);
            m_cbUsed = cb;
            return S_OK;
        }
        return WriteOut(static_cast<const char*>(pData), cb);
    }

    HRESULT Flush()
    {
        if (FAILED(m_hr) || m_cbUsed == 0)
            return m_hr;
        const size_t cb = m_cbUsed;
        // Emptied before the write, so bytes that failed part of the way are not sent again by a
        // later Flush.
        m_cbUsed = 0;
        return WriteOut(m_pBuffer.get(), cb);
    }

private:
    HRESULT WriteOut(const char* pData, size_t cb)
    {
        while (cb != 0)
        {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped,
            // and a call interrupted by a signal is repeated. A result of 0 is treated as a
            // failure, since it would otherwise loop for ever.
            const ssize_t n = ::write(m_fd, pData, cb);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_hr = n < 0 ? HResultFromErrno(errno) : E_FAIL;
                return m_hr;
            }
            pData += n;
            cb -= static_cast<size_t>(n);
        }
        return S_OK;
    }

    int m_fd = -1;
    std::unique_ptr<char[]> m_pBuffer;
    size_t m_cbBuffer = 0;
    size_t m_cbUsed = 0;
    HRESULT m_hr = S_OK;
};

// The filter's single input pin. It keeps no stream state of its own: types, samples and events
// all go to m_pSink, a plain pointer because the filter owns the pin.
class SinkPin final : public CBaseInputPin
{
public:
    SinkPin(SinkFilter* pSink, CCritSec* pLock, HRESULT* phr)
        : CBaseInputPin(L"SinkFilter input", pSink, pLock, phr, L"Input"), m_pSink(pSink)
    {
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override { return m_pSink->CheckType(*pmt); }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        return m_pSink->TypeAt(iPosition, pMediaType);
    }
    HRESULT CompleteConnect(IPin* pReceivePin) override
    {
        const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr))
            m_pSink->OnConnect(pReceivePin);
        return hr;
    }

    HRESULT Receive(IMediaSample* pSample) override
    {
        const HRESULT hr = CBaseInputPin::Receive(pSample);
        // Anything but S_OK ends here, success codes such as S_FALSE included, so a sample the
        // base class turns away is neither counted nor written.
        if (hr != S_OK)
            return hr;
        return m_pSink->OnReceive(pSample);
    }
    // OnReceive does not wait for a sample's presentation time, and samples are taken while paused
    // too.
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

    HRESULT EndOfStream() override
    {
        const HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        m_pSink->OnEndOfStream();
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override
    {
        CBaseInputPin::NewSegment(tStart, tStop, dRate);
        m_pSink->OnNewSegment(tStart, tStop, dRate);
        return S_OK;
    }
    HRESULT BeginFlush() override
    {
        CBaseInputPin::BeginFlush();
        m_pSink->OnBeginFlush();
        return S_OK;
    }
    HRESULT EndFlush() override
    {
        CBaseInputPin::EndFlush();
        m_pSink->OnEndFlush();
        return S_OK;
    }
    HRESULT Inactive() override
    {
        // The held samples go back to their allocator first, so this filter keeps none when the
        // base class deactivates the pin.
        m_pSink->ReleaseHeld();
        return CBaseInputPin::Inactive();
    }

private:
    SinkFilter* const m_pSink;
};

HRESULT SinkFilter::Create(const SinkOptions& options, SinkFilter** ppFilter)
{
    if (ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    auto* pFilter = new (std::nothrow) SinkFilter(options, &hr);
    if (pFilter == nullptr)
        return E_OUTOFMEMORY;
    // The reference is taken before Open, which passes this filter to other objects; a passing
    // AddRef and Release from a count of zero would destroy it. When Open fails, the Release below
    // frees whatever it had already made.
    pFilter->AddRef();
    if (SUCCEEDED(hr))
        hr = pFilter->Open(options);
    if (FAILED(hr))
    {
        pFilter->Release();
        return hr;
    }
    *ppFilter = pFilter;
    return S_OK;
}

SinkFilter::SinkFilter(const SinkOptions& options, HRESULT* phr)
    : CBaseFilter(L"SinkFilter", nullptr, &m_Lock, GUID_NULL, phr), m_Types(options.types), m_pFilled(options.pFilled)
{
}

SinkFilter::~SinkFilter()
{
    ReleaseHeld();
    if (m_pClock != nullptr)
        m_pClock->Release();
}

HRESULT SinkFilter::Open(const SinkOptions& options)
{
    HRESULT hr = S_OK;
    m_pPin.reset(new (std::nothrow) SinkPin(this, &m_Lock, &hr));
    if (m_pPin == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(hr))
        return hr;
    if (!options.strDataPath.empty())
    {
        m_pData.reset(new (std::nothrow) FileWriter());
        if (m_pData == nullptr)
            return E_OUTOFMEMORY;
        hr = m_pData->Open(options.strDataPath, 0);
        if (FAILED(hr))
            return hr;
    }
    if (!options.strSidecarPath.empty())
    {
        m_pSidecar.reset(new (std::nothrow) FileWriter());
        if (m_pSidecar == nullptr)
            return E_OUTOFMEMORY;
        hr = m_pSidecar->Open(options.strSidecarPath, kSidecarBuffer);
        if (FAILED(hr))
            return hr;
    }
    if (options.bClock)
    {
        // Aggregated: the clock's interface counts on this filter and answers for it.
        auto* pClock = new (std::nothrow) SystemClock(GetOwner(), &hr);
        if (pClock == nullptr)
            return E_OUTOFMEMORY;
        // The non-delegating unknown counts on the clock alone. A reference through any other
        // interface would count on this filter, which would then keep itself alive.
        m_pClock = pClock->GetNonDelegatingUnknown();
        m_pClock->AddRef();
    }
    std::lock_guard<std::mutex> lock(m_StreamLock);
    UpdateCountOnlyLocked();
    // With bClock set, hr carries what the SystemClock constructor reported.
    return hr;
}

HRESULT SinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Answering for the clock's interface makes this filter a candidate when FilterGraph looks for
    // one; without bClock the request goes to the base class.
    if (riid == IID_IReferenceClock && m_pClock != nullptr)
        return m_pClock->QueryInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int SinkFilter::GetPinCount()
{
    return m_pPin != nullptr ? 1 : 0;
}

CBasePin* SinkFilter::GetPin(int n)
{
    return n == 0 ? m_pPin.get() : nullptr;
}

HRESULT SinkFilter::Stop()
{
    // Called before m_StreamLock is taken, because the pin's Inactive takes that same
    // non-recursive mutex through ReleaseHeld. Afterwards the end-of-stream flags are cleared for
    // the next run, while counts and a write error stay.
    const HRESULT hr = CBaseFilter::Stop();
    std::lock_guard<std::mutex> lock(m_StreamLock);
    ReleaseHeldLocked();
    m_bRunning = false;
    m_bEndOfStream = false;
    m_bCompleteSent = false;
    FlushSidecarLocked();
    return hr;
}

HRESULT SinkFilter::Pause()
{
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr))
    {
        std::lock_guard<std::mutex> lock(m_StreamLock);
        // While this is false, an end of stream is remembered but not reported.
        m_bRunning = false;
    }
    return hr;
}

HRESULT SinkFilter::Run(REFERENCE_TIME tStart)
{
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (SUCCEEDED(hr))
    {
        std::lock_guard<std::mutex> lock(m_StreamLock);
        m_bRunning = true;
        // The stream may have ended while paused; the completion held back then is sent now.
        MaybeCompleteLocked();
    }
    return hr;
}

void SinkFilter::SetHold(LONG lCount)
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    // Before the resize, since emptying the ring steps through it by its old size. A count of zero
    // or less turns holding off, and a count of 3 gives three empty slots.
    ReleaseHeldLocked();
    m_Held.assign(lCount > 0 ? static_cast<size_t>(lCount) : 0, nullptr);
    UpdateCountOnlyLocked();
}

void SinkFilter::UpdateCountOnlyLocked()
{
    // The release store pairs with the acquire load in OnReceive. A sample that read the flag
    // before a change finishes on its old path, so one arriving during SetHold may be counted
    // without being held.
    m_bCountOnly.store(m_pData == nullptr && m_pSidecar == nullptr && m_Held.empty(), std::memory_order_release);
}

SinkCounts SinkFilter::GetCounts() const
{
    SinkCounts counts;
    {
        std::lock_guard<std::mutex> lock(m_StreamLock);
        counts = m_Counts;
    }
    // Read before the bytes, with acquire, so the bytes cover at least the samples reported. They
    // may be ahead: five samples can come with the bytes of a sixth that is still being counted.
    counts.llSamples = m_llSamples.load(std::memory_order_acquire);
    counts.llBytes = m_llBytes.load(std::memory_order_relaxed);
    counts.llCopied = m_llCopied.load(std::memory_order_relaxed);
    // 2 means m_rtFirst has been written; at 1 it is still being stored, and the times are left
    // out.
    counts.bTimed = m_iTimed.load(std::memory_order_acquire) == 2;
    if (counts.bTimed)
    {
        counts.rtFirst = m_rtFirst.load(std::memory_order_relaxed);
        counts.rtLast = m_rtLast.load(std::memory_order_relaxed);
    }
    return counts;
}

void SinkFilter::CountSample(LONG lLength, bool bCopy, bool bTimed, REFERENCE_TIME tStart)
{
    m_llBytes.fetch_add(lLength, std::memory_order_relaxed);
    if (bCopy)
        m_llCopied.fetch_add(1, std::memory_order_relaxed);
    if (bTimed)
    {
        // Stored before m_iTimed becomes 2, so a reader that sees 2 finds a last time as well as a
        // first. Samples without a time leave both as they were.
        m_rtLast.store(tStart, std::memory_order_relaxed);
        int iTimed = m_iTimed.load(std::memory_order_acquire);
        // m_iTimed goes from 0 to 1 for the one caller that wins the exchange, which stores the
        // first time and then publishes it with 2. Later samples find it nonzero and change just
        // m_rtLast.
        if (iTimed == 0 && m_iTimed.compare_exchange_strong(iTimed, 1, std::memory_order_acq_rel))
        {
            m_rtFirst.store(tStart, std::memory_order_relaxed);
            m_iTimed.store(2, std::memory_order_release);
        }
    }
    // Last, with release: a reader that sees the sample counted sees its bytes and times too.
    m_llSamples.fetch_add(1, std::memory_order_release);
}

HRESULT SinkFilter::GetWriteError() const
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    return m_hrWrite;
}

bool SinkFilter::IsAllocatorReadOnly() const
{
    return m_pPin->IsReadOnly();
}

// GUID_NULL in a listed subtype or format type matches anything, but the major type has to be
// equal. An empty list accepts every type; a mismatch answers S_FALSE, so callers compare with
// S_OK instead of using SUCCEEDED.
HRESULT SinkFilter::CheckType(const CMediaType& mt) const
{
    if (m_Types.empty())
        return S_OK;
    for (const CMediaType& type : m_Types)
    {
        if (type.majortype == mt.majortype && (type.subtype == GUID_NULL || type.subtype == mt.subtype) &&
            (type.formattype == GUID_NULL || type.formattype == mt.formattype))
            return S_OK;
    }
    return S_FALSE;
}

HRESULT SinkFilter::TypeAt(int iPosition, CMediaType* pmt) const
{
    if (pmt == nullptr)
        return E_POINTER;
    // The end of the list is a success code too: with two types, positions 0 and 1 give S_OK and
    // position 2 gives VFW_S_NO_MORE_ITEMS.
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_Types.size())
        return VFW_S_NO_MORE_ITEMS;
    return pmt->Set(m_Types[static_cast<size_t>(iPosition)]);
}

// The peer is asked before the lock is taken, and the filter reference that QueryPinInfo hands out
// is given back. The pin's name is quoted once here, so the line formats insert m_strPeer without
// quotes of their own.
void SinkFilter::OnConnect(IPin* pPeer)
{
    PIN_INFO info{};
    std::string name;
    if (SUCCEEDED(pPeer->QueryPinInfo(&info)))
    {
        name = WideToUtf8(info.achName);
        if (info.pFilter != nullptr)
            info.pFilter->Release();
    }
    std::lock_guard<std::mutex> lock(m_StreamLock);
    m_strPeer = QuoteJson(name);
}

HRESULT SinkFilter::OnReceive(IMediaSample* pSample)
{
    BYTE* pData = nullptr;
    pSample->GetPointer(&pData);
    const LONG lLength = pSample->GetActualDataLength();
    // If the source filled 0x1000 up to 0x3000, a sample at 0x2000 with 0x1000 bytes lies inside,
    // and one byte more makes it a copy. An empty sample, or a sink without a range, never reports
    // one.
    const bool bCopy =
        m_pFilled != nullptr && !m_pFilled->Holds(pData, lLength > 0 ? static_cast<size_t>(lLength) : 0);
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    const HRESULT hrTime = pSample->GetTime(&tStart, &tStop);
    if (m_bCountOnly.load(std::memory_order_acquire))
    {
        // Nothing to write and nothing to hold: no write can have failed, and the counts need no lock.
        CountSample(lLength, bCopy, SUCCEEDED(hrTime), tStart);
        return S_OK;
    }
    std::lock_guard<std::mutex> lock(m_StreamLock);
    // After a failed write later samples are refused with the same code, which tells the source to
    // stop delivering.
    if (FAILED(m_hrWrite))
        return m_hrWrite;
    if (m_pData != nullptr && lLength > 0)
    {
        const HRESULT hr = m_pData->Write(pData, static_cast<size_t>(lLength));
        if (FAILED(hr))
        {
            FailLocked(hr);
            return hr;
        }
    }
    if (m_pSidecar != nullptr)
    {
        Line line;
        line.Add("{\"sample\": %s, \"size\": %ld", m_strPeer.c_str(), static_cast<long>(lLength));
        // GetTime also succeeds for a sample with a start but no stop time. The start is therefore
        // written on any success, the stop just on S_OK.
        if (SUCCEEDED(hrTime))
            line.Add(", \"start\": %lld", static_cast<long long>(tStart));
        if (hrTime == S_OK)
            line.Add(", \"stop\": %lld", static_cast<long long>(tStop));
        LONGLONG llMediaStart = 0;
        LONGLONG llMediaStop = 0;
        if (pSample->GetMediaTime(&llMediaStart, &llMediaStop) == S_OK)
            line.Add(", \"media_time\": %lld", static_cast<long long>(llMediaStart));
        if (pSample->IsSyncPoint() == S_OK)
            line.Add(", \"sync_point\": true");
        if (pSample->IsDiscontinuity() == S_OK)
            line.Add(", \"discontinuity\": true");
        if (pSample->IsPreroll() == S_OK)
            line.Add(", \"preroll\": true");
        if (bCopy)
            line.Add(", \"copy\": true");
        line.Add("}\n");
        WriteLineLocked(line.Text(), line.Size());
        if (FAILED(m_hrWrite))
            return m_hrWrite;
    }
    // Reached after the writes succeeded, so a sample that could not be written is not counted.
    CountSample(lLength, bCopy, SUCCEEDED(hrTime), tStart);
    if (!m_Held.empty())
    {
        pSample->AddRef();
        // m_Held is a ring whose oldest sample is at m_nHeldFirst. With three slots all full and
        // the oldest in slot 0, a fourth sample replaces slot 0 and slot 1 becomes the oldest.
        // With two held from slot 0, the new one goes to slot 2. The reference keeps the allocator
        // from reusing the buffer, so the source needs more buffers than are held.
        if (m_nHeld == m_Held.size())
        {
            // The oldest goes back to its allocator; releasing it calls nothing of this filter.
            m_Held[m_nHeldFirst]->Release();
            m_Held[m_nHeldFirst] = pSample;
            m_nHeldFirst = (m_nHeldFirst + 1) % m_Held.size();
        }
        else
        {
            m_Held[(m_nHeldFirst + m_nHeld) % m_Held.size()] = pSample;
            ++m_nHeld;
        }
    }
    return S_OK;
}

void SinkFilter::OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    // Counted under the lock, unlike the samples, and also when there is no sidecar to write to.
    ++m_Counts.llSegments;
    if (m_pSidecar == nullptr)
        return;
    Line line;
    line.Add("{\"segment\": %s, \"start\": %lld, \"stop\": %lld, \"rate\": %.10g}\n", m_strPeer.c_str(),
             static_cast<long long>(tStart), static_cast<long long>(tStop), dRate);
    WriteLineLocked(line.Text(), line.Size());
}

void SinkFilter::OnEndOfStream()
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    ++m_Counts.llEndOfStreams;
    WriteEventLocked("eos");
    // What the sidecar holds is on disk before the graph hears the stream is complete.
    FlushSidecarLocked();
    m_bEndOfStream = true;
    MaybeCompleteLocked();
}

void SinkFilter::OnBeginFlush()
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    ++m_Counts.llBeginFlushes;
    // A source waiting for a free buffer can go on once the held samples are back with their
    // allocator.
    ReleaseHeldLocked();
    WriteEventLocked("begin_flush");
}

void SinkFilter::OnEndFlush()
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    ++m_Counts.llEndFlushes;
    // Both flags are cleared, so an end of stream that follows the flush is reported again even if
    // an earlier one was.
    m_bEndOfStream = false;
    m_bCompleteSent = false;
    WriteEventLocked("end_flush");
}

void SinkFilter::ReleaseHeld()
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    ReleaseHeldLocked();
}

void SinkFilter::ReleaseHeldLocked()
{
    // m_nHeld never exceeds the ring's size, so with an empty ring the loop is skipped and the
    // remainder by zero is not reached.
    for (; m_nHeld != 0; --m_nHeld)
    {
        m_Held[m_nHeldFirst]->Release();
        m_Held[m_nHeldFirst] = nullptr;
        m_nHeldFirst = (m_nHeldFirst + 1) % m_Held.size();
    }
    m_nHeldFirst = 0;
}

void SinkFilter::WriteEventLocked(const char* pKey)
{
    if (m_pSidecar == nullptr)
        return;
    Line line;
    // pKey is inserted as it is, so it must need no escaping; "eos" gives a line with that key and
    // the peer's quoted name.
    line.Add("{\"%s\": %s}\n", pKey, m_strPeer.c_str());
    WriteLineLocked(line.Text(), line.Size());
}

// Callers check that there is a sidecar. A failure is left in m_hrWrite rather than returned,
// which is where OnReceive looks for it.
void SinkFilter::WriteLineLocked(const char* pLine, size_t cb)
{
    if (FAILED(m_hrWrite))
        return;
    const HRESULT hr = m_pSidecar->Write(pLine, cb);
    if (FAILED(hr))
        FailLocked(hr);
}

void SinkFilter::FlushSidecarLocked()
{
    if (m_pSidecar == nullptr || FAILED(m_hrWrite))
        return;
    const HRESULT hr = m_pSidecar->Flush();
    if (FAILED(hr))
        FailLocked(hr);
}

void SinkFilter::FailLocked(HRESULT hr)
{
    // One failure gives one EC_ERRORABORT, however many writes fail after it. The event is sent
    // with m_StreamLock held; FilterGraph::Notify takes just its event lock and does not call back
    // into the filter.
    if (FAILED(m_hrWrite))
        return;
    m_hrWrite = hr;
    NotifyEvent(EC_ERRORABORT, hr, 0);
}

// Called from both places that can fulfil the last condition: Run, when the stream ended during
// Pause, and OnEndOfStream, when it ends while running. m_bCompleteSent keeps another Run from
// reporting the same end twice.
void SinkFilter::MaybeCompleteLocked()
{
    if (!m_bEndOfStream || !m_bRunning || m_bCompleteSent)
        return;
    m_bCompleteSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}
} // namespace kolbrin::host
