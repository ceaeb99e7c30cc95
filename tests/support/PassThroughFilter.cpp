/*
 * Pulls a byte source on a thread of its own and hands the buffers it filled, uncopied, to the
 * output's queue. When the filter leaves the stopped state, connected outputs get their queues
 * first, then the input starts its thread, which loops: take a buffer from the allocator, stamp it
 * with its byte range, read into it, rebase its times, pass it on. The stream lock covers each
 * hand-over and the input's start, so a delivery waits until the state is set. Stopping decommits,
 * flushes the reader and joins the thread. An extra output gets end of stream but no samples.
 */
#include "support/PassThroughFilter.h"

#include <new>

#include "platform/AsyncReader.h"
#include "platform/CAMThread.h"
#include "platform/CBaseInputPin.h"
#include "platform/CBaseOutputPin.h"
#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"
#include "platform/MediaGuids.h"

namespace kolbrin_test
{
namespace
{
enum Command : DWORD
{
    kPause = 0,
    kRun = 1,
    kExit = 2
};

// A byte count as a reference time, held at the largest time.
REFERENCE_TIME ToTime(LONGLONG bytes)
{
    // The limit is tested by division before the multiplication, because the product itself could
    // overflow 64 bits.
    return bytes > TIME_NOT_SET / UNITS ? TIME_NOT_SET : bytes * UNITS;
}

// min(stop, duration) rounded up to the alignment, as a reference time.
REFERENCE_TIME AlignedStop(REFERENCE_TIME tStop, REFERENCE_TIME tDuration, LONGLONG llAlign)
{
    const REFERENCE_TIME t = tStop < tDuration ? tStop : tDuration;
    const LONGLONG bytes = t / UNITS;
    // Tested before the alignment is added, so the rounding cannot run past the largest time.
    if (bytes > TIME_NOT_SET / UNITS - llAlign)
        return TIME_NOT_SET;
    // The mask works only for a power of two. With 1000 bytes and an alignment of 512, 1000 + 511
    // = 1511 is cut to 1024; with an alignment of 1 the count stays as it is.
    return ToTime((bytes + llAlign - 1) & ~(llAlign - 1));
}

} // namespace

// The sending side. Its queue lives from Active to Inactive, and each activation starts afresh
// with a new segment before the first sample and one end of stream still owed.
class PassThroughOutputPin final : public CBaseOutputPin
{
public:
    PassThroughOutputPin(PassThroughFilter* pFilter, HRESULT* phr, LPCWSTR pName)
        : CBaseOutputPin(L"PassThrough output", pFilter, &pFilter->m_Lock, phr, pName), m_pPassThrough(pFilter)
    {
    }
    ~PassThroughOutputPin() override { delete m_pQueue; }

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        return kolbrin::OnlyMediaType(iPosition, pMediaType, MEDIATYPE_Stream);
    }

    // The pulled buffers themselves go downstream, which must not write into them.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override
    {
        *ppAlloc = m_pPassThrough->m_pAllocator;
        (*ppAlloc)->AddRef();
        // A downstream refusal undoes the reference taken above and clears the caller's pointer,
        // so a failure leaves nothing to release.
        const HRESULT hr = pPin->NotifyAllocator(*ppAlloc, TRUE);
        if (FAILED(hr))
        {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        return hr;
    }
    // Nothing is left to decide: the buffer count and size were agreed with the reader when the
    // input connected.
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }

    HRESULT Active() override
    {
        HRESULT hr = CBaseOutputPin::Active();
        if (FAILED(hr))
            return hr;
        // Both marks are cleared for each activation; left over from an earlier run, they would
        // suppress the new segment and make the pull loop believe the stream had already ended.
        m_bEndOfStream = false;
        m_bSegmentSent = false;
        // The constructor reports failure through hr while the pointer is still valid, so both are
        // checked. A queue that failed is deleted here, since Pass and DeliverEndOfStream take any
        // non-null queue as usable.
        m_pQueue = new (std::nothrow) COutputQueue(m_Connected, &hr);
        if (m_pQueue == nullptr)
            return E_OUTOFMEMORY;
        if (FAILED(hr))
        {
            delete m_pQueue;
            m_pQueue = nullptr;
        }
        return hr;
    }
    HRESULT Inactive() override
    {
        const HRESULT hr = CBaseOutputPin::Inactive();
        delete m_pQueue; // delivers what is queued, then joins the queue's thread
        m_pQueue = nullptr;
        return hr;
    }

    // Hands one sample to the queue. Without a queue the answer is S_FALSE, which the pull loop
    // takes as the order to stop without sending end of stream.
    HRESULT Pass(IMediaSample* pSample)
    {
        if (m_pQueue == nullptr)
            return S_FALSE;
        if (!m_bSegmentSent)
        {
            // Sent with the first sample, not on activation, so the queue carries the segment
            // ahead of the data it applies to.
            m_pQueue->NewSegment(m_tStart, m_tStop, m_dRate);
            m_bSegmentSent = true;
        }
        // The queue releases the sample it receives, so it gets a reference of its own;
        // DeliverSample still releases the pull loop's.
        pSample->AddRef();
        m_pQueue->Receive(pSample);
        return S_OK;
    }

    HRESULT DeliverEndOfStream() override
    {
        if (!IsConnected())
            return VFW_E_NOT_CONNECTED;
        if (m_pQueue != nullptr)
            m_pQueue->EOS();
        // Marked even when there is no queue: an output connected after the filter was paused has
        // none, and would otherwise count as pending for good.
        m_bEndOfStream = true;
        return S_OK;
    }

    // An unconnected output owes nothing and so does not keep the pull loop going.
    bool HasPendingEndOfStream() const { return IsConnected() && !m_bEndOfStream; }

private:
    PassThroughFilter* const m_pPassThrough;
    COutputQueue* m_pQueue = nullptr; // between Active and Inactive
    std::atomic<bool> m_bEndOfStream{false};
    bool m_bSegmentSent = false;
};

// The pulling side. StartThread and StopThread are serialised by m_AccessLock and talk to the
// thread by commands; on the thread, ThreadProc runs Process, which calls ReadBuffers and, when
// that reports the end of the data, EndOfStream.
class PassThroughPullPin final : public CBaseInputPin, public CAMThread
{
public:
    PassThroughPullPin(PassThroughFilter* pFilter, HRESULT* phr)
        : CBaseInputPin(L"PassThrough input", pFilter, &pFilter->m_Lock, phr, L"Input"), m_pPassThrough(pFilter)
    {
    }
    ~PassThroughPullPin() override
    {
        // The thread reads through m_pReader, so it has to be gone before the reader is released.
        StopThread();
        Close();
        if (m_pReader != nullptr)
            m_pReader->Release();
    }

    // The pin only pulls: nothing may be pushed to it.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IMemInputPin)
        {
            if (ppv != nullptr)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        return kolbrin::OnlyMediaType(iPosition, pMediaType, GUID_NULL);
    }

    // Settles everything the pull thread needs: the reader, the allocator and the range. The
    // reader's reference stays in m_pReader even when a later step fails, until BreakConnect or
    // the destructor drops it.
    HRESULT CheckConnect(IPin* pPin) override
    {
        HRESULT hr = CBaseInputPin::CheckConnect(pPin);
        if (FAILED(hr))
            return hr;
        hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_pReader));
        if (FAILED(hr))
        {
            m_pReader = nullptr;
            return hr;
        }
        // Alignment 0: the reader raises it to its own.
        ALLOCATOR_PROPERTIES request = {m_pPassThrough->m_Options.lBuffers, m_pPassThrough->m_Options.lBufferSize, 0,
                                        0};
        // The filter's allocator is only the proposal; m_pAllocator receives the one the reader
        // settled on, and the pull loop takes its buffers from there.
        hr = m_pReader->RequestAllocator(m_pPassThrough->m_pAllocator, &request, &m_pAllocator);
        if (FAILED(hr))
            return hr;
        LONGLONG llTotal = 0;
        LONGLONG llAvailable = 0;
        // The two lengths are dropped here. Only failure matters, and it refuses the connection
        // before any thread runs.
        hr = m_pReader->Length(&llTotal, &llAvailable);
        if (FAILED(hr))
            return hr;
        m_rtStart = 0;
        // No stop position: AlignedStop takes the smaller of this and the source's length, so the
        // length decides.
        m_rtStop = TIME_NOT_SET;
        return S_OK;
    }
    HRESULT CompleteConnect(IPin* pReceivePin) override
    {
        const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr) && m_pPassThrough->m_Options.extraPin == PassThroughFilter::ExtraPin::OnConnect)
            m_pPassThrough->AddExtraPin();
        return hr;
    }
    HRESULT BreakConnect() override
    {
        // Ends the thread before its reader goes away. With no thread StopThread returns without
        // touching the reader, so a connection that failed before it had one can be broken too.
        StopThread();
        if (m_pReader != nullptr)
        {
            m_pReader->Release();
            m_pReader = nullptr;
        }
        return CBaseInputPin::BreakConnect();
    }

    HRESULT Active() override { return StartThread(); }
    HRESULT Inactive() override
    {
        // The decommit wakes a thread waiting for a buffer before the thread is told to end.
        const HRESULT hr = CBaseInputPin::Inactive();
        StopThread();
        return hr;
    }

    // The pull thread's end of stream: on to every output.
    HRESULT EndOfStream() override
    {
        CAutoLock lock(&m_pPassThrough->m_StreamLock);
        const HRESULT hr = CheckStreaming();
        if (FAILED(hr))
            return hr;
        m_pPassThrough->PassEndOfStream();
        return S_OK;
    }

private:
    HRESULT StartThread()
    {
        CAutoLock lock(&m_AccessLock);
        if (m_pAllocator == nullptr || m_pReader == nullptr)
            return E_UNEXPECTED;
        if (!ThreadExists())
        {
            // Committed before the thread exists, as its first GetBuffer would fail on an
            // uncommitted allocator.
            const HRESULT hr = m_pAllocator->Commit();
            if (FAILED(hr))
                return hr;
            if (!Create())
                return E_FAIL;
        }
        m_dwState = kRun;
        // Waits only until the thread has accepted the command, not until the pull is done.
        return static_cast<HRESULT>(CallWorker(kRun));
    }

    // Ends the thread and waits for it. Without one it returns S_FALSE, so Inactive, BreakConnect
    // and the destructor can each call it in turn.
    HRESULT StopThread()
    {
        CAutoLock lock(&m_AccessLock);
        if (!ThreadExists())
            return S_FALSE;
        // A read waiting for a growing source's bytes gives up at once.
        m_pReader->BeginFlush();
        m_dwState = kExit;
        // Answered only once the thread is back at GetRequest, so this waits for Process to
        // return; the flushed read, a failed GetBuffer or the CheckRequest in ReadBuffers brings
        // it there.
        CallWorker(kExit);
        // Not before the thread has answered: ending the flush earlier would let a read start
        // waiting again.
        m_pReader->EndFlush();
        Close();
        m_pAllocator->Decommit();
        return S_OK;
    }

    DWORD ThreadProc() override
    {
        for (;;)
        {
            const DWORD command = GetRequest();
            if (command == kExit)
            {
                Reply(S_OK);
                return 0;
            }
            if (command == kRun)
            {
                // The reply has to come before the pull. Pause holds the stream lock while
                // StartThread waits for this answer, and the first delivery needs the same lock,
                // so replying afterwards would deadlock.
                Reply(S_OK);
                Process();
            }
            else
            {
                Reply(command == kPause ? static_cast<DWORD>(S_OK) : static_cast<DWORD>(E_UNEXPECTED));
            }
            // Whatever the reader still holds queued is collected and let go.
            m_pReader->BeginFlush();
            for (;;)
            {
                IMediaSample* pSample = nullptr;
                DWORD_PTR dwUser = 0;
                // With a timeout of 0 the loop ends at the first call that yields no buffer. The
                // buffer is tested instead of the result, because a read that failed can still
                // hand its buffer back.
                m_pReader->WaitForNext(0, &pSample, &dwUser);
                if (pSample == nullptr)
                    break;
                pSample->Release();
            }
            m_pReader->EndFlush();
        }
    }

    void Process()
    {
        for (;;)
        {
            if (m_rtStop <= m_rtStart && EndOfStream() == S_OK)
                return;
            if (!ReadBuffers())
                return;
            if (EndOfStream() == S_OK)
                return;
        }
    }

    // The buffer loop; false when Process ends without end of stream (or has sent it already), true when the end
    // of the data was reached.
    bool ReadBuffers()
    {
        bool bDiscontinuity = true;
        ALLOCATOR_PROPERTIES props{};
        m_pAllocator->GetProperties(&props);
        // An alignment of 0 would turn the masks into ~(0 - 1) = 0 and so the stop into 0; 1
        // leaves every position unchanged.
        const LONGLONG llAlign = props.cbAlign > 0 ? props.cbAlign : 1;
        // Rounded down, since an aligned read must begin on a boundary: with an alignment of 512,
        // a start at byte 1000 would become 512.
        const REFERENCE_TIME tAlignedStart = ToTime((m_rtStart / UNITS) & ~(llAlign - 1));
        REFERENCE_TIME tCurrent = tAlignedStart;
        const REFERENCE_TIME tStop = m_rtStop;
        LONGLONG llTotal = 0;
        LONGLONG llAvailable = 0;
        HRESULT hr = m_pReader->Length(&llTotal, &llAvailable);
        if (FAILED(hr))
        {
            m_pPassThrough->OnError(hr);
            // Downstream is still told that the stream is over, or it would go on waiting for
            // data.
            EndOfStream();
            return false;
        }
        REFERENCE_TIME tDuration = ToTime(llTotal);
        REFERENCE_TIME tAlignedStop = AlignedStop(tStop, tDuration, llAlign);
        bool bFirstBuffer = true;
        for (;;)
        {
            // True at once when no output is connected, or when each connected one has already
            // passed end of stream on.
            if (!m_pPassThrough->HasPendingEndOfStream())
                return true;
            hr = m_pReader->Length(&llTotal, &llAvailable);
            if (FAILED(hr))
            {
                m_pPassThrough->OnError(hr);
                return false;
            }
            // Past the end only while the length is final and all of it is there.
            if (hr != VFW_S_ESTIMATED && llTotal == llAvailable && tCurrent >= tAlignedStop)
                return true;
            IMediaSample* pSample = nullptr;
            hr = m_pAllocator->GetBuffer(&pSample, nullptr, nullptr, 0);
            if (FAILED(hr))
            {
                m_pPassThrough->OnError(hr);
                return false;
            }
            // Asked after GetBuffer, where the thread may have waited long. A pending command wins
            // over the read, and the unused buffer goes back.
            if (CheckRequest(nullptr))
            {
                pSample->Release();
                return false;
            }
            const LONG lSize = pSample->GetSize();
            REFERENCE_TIME t1 = tCurrent;
            REFERENCE_TIME t2 = tCurrent + ToTime(lSize);
            // The reader takes the file position from these times: with buffers of 65536 bytes the
            // second one is stamped 65536 x UNITS to 131072 x UNITS.
            pSample->SetTime(&t1, &t2);
            if (bDiscontinuity)
            {
                pSample->SetDiscontinuity(TRUE);
                bDiscontinuity = false;
            }
            hr = m_pReader->SyncReadAligned(pSample);
            // Treated as the end of the data, not as an error, so the buffer is still delivered
            // and then counts as the last.
            if (hr == VFW_E_SAMPLE_REJECTED_EOS)
                hr = S_FALSE;
            if (FAILED(hr))
            {
                m_pPassThrough->OnError(hr);
                EndOfStream();
                pSample->Release();
                return false;
            }
            // Worked out before DeliverSample releases the buffer. A file of 100000 bytes read in
            // buffers of 65536 gives 34464 bytes the second time, which marks it as last.
            const bool bLast = pSample->GetActualDataLength() != lSize || hr == S_FALSE;
            tCurrent += ToTime(lSize);
            hr = DeliverSample(pSample, tAlignedStart, tCurrent);
            // Flushing, a runtime error or a missing queue all end the pull here without end of
            // stream.
            if (hr != S_OK)
                return false;
            // By now DeliverSample has given up the stream lock, so the graph is notified without
            // it being held.
            if (bFirstBuffer && m_pPassThrough->m_Options.extraPin == PassThroughFilter::ExtraPin::OnPull)
                m_pPassThrough->AddExtraPin();
            bFirstBuffer = false;
            if (bLast)
                return true;
            hr = m_pReader->Length(&llTotal, &llAvailable);
            if (FAILED(hr))
            {
                m_pPassThrough->OnError(hr);
                EndOfStream();
                return false;
            }
            if (ToTime(llTotal) != tDuration)
            {
                tDuration = ToTime(llTotal);
                // The length has changed, as with a growing file, so the stop moves with it before
                // the next pass compares against it.
                tAlignedStop = AlignedStop(tStop, tDuration, llAlign);
            }
        }
    }

    // Times relative to the aligned start, then on to the output; the buffer is released here.
    HRESULT DeliverSample(IMediaSample* pSample, REFERENCE_TIME tAlignedStart, REFERENCE_TIME tBufferEnd)
    {
        REFERENCE_TIME t1 = 0;
        REFERENCE_TIME t2 = 0;
        pSample->GetTime(&t1, &t2);
        REFERENCE_TIME tStart = t1 - tAlignedStart;
        REFERENCE_TIME tEnd = (t2 < tBufferEnd ? t2 : tBufferEnd) - tAlignedStart;
        pSample->SetTime(&tStart, &tEnd);
        HRESULT hr = S_OK;
        {
            // The flush and error checks and the hand-over happen under one hold of the lock, so
            // the state cannot change between them for anyone who takes it too.
            CAutoLock lock(&m_pPassThrough->m_StreamLock);
            if (m_bFlushing)
                hr = S_FALSE;
            else if (m_bRunTimeError)
                hr = VFW_E_RUNTIME_ERROR;
            else
                hr = m_pPassThrough->PassSample(pSample);
        }
        pSample->Release();
        return hr;
    }

    PassThroughFilter* const m_pPassThrough;
    IAsyncReader* m_pReader = nullptr; // referenced while connected
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtStop = TIME_NOT_SET;
    DWORD m_dwState = kExit;
};

PassThroughFilter* PassThroughFilter::Create(const Options& options)
{
    auto* pFilter = new (std::nothrow) PassThroughFilter(options);
    if (pFilter == nullptr)
        return nullptr;
    // The caller's reference is taken before the parts are made, so on failure a single Release
    // destroys the filter with whatever parts it has; the destructor accepts a null allocator and
    // null pins.
    pFilter->AddRef();
    HRESULT hr = CMemAllocator::Create(L"PassThrough allocator", &pFilter->m_pAllocator);
    pFilter->m_pInput.reset(new (std::nothrow) PassThroughPullPin(pFilter, &hr));
    pFilter->m_pOutput.reset(new (std::nothrow) PassThroughOutputPin(pFilter, &hr, L"Output"));
    if (FAILED(hr) || pFilter->m_pAllocator == nullptr || pFilter->m_pInput == nullptr || pFilter->m_pOutput == nullptr)
    {
        pFilter->Release();
        return nullptr;
    }
    return pFilter;
}

PassThroughFilter::PassThroughFilter(const Options& options)
    : CBaseFilter(L"PassThroughFilter", nullptr, &m_Lock, GUID_NULL), m_Options(options)
{
}

PassThroughFilter::~PassThroughFilter()
{
    // The input first: its thread delivers to the outputs.
    m_pInput.reset();
    m_pExtra.reset();
    m_pOutput.reset();
    if (m_pAllocator != nullptr)
        m_pAllocator->Release();
}

int PassThroughFilter::GetPinCount()
{
    // Pairs with the release store in AddExtraPin: whoever reads 3 here also sees the finished
    // m_pExtra.
    return m_nPins.load(std::memory_order_acquire);
}

CBasePin* PassThroughFilter::GetPin(int n)
{
    switch (n)
    {
    case 0:
        return m_pInput.get();
    case 1:
        return m_pOutput.get();
    case 2:
        return m_nPins.load(std::memory_order_acquire) > 2 ? m_pExtra.get() : nullptr;
    default:
        return nullptr;
    }
}

HRESULT PassThroughFilter::Pause()
{
    CAutoLock lock(&m_Lock);
    if (m_State == State_Stopped)
    {
        // The queues have to exist before the pull thread delivers its first sample; an
        // unconnected output is passed over and gets none.
        for (CBasePin* pPin : {GetPin(1), GetPin(2)})
        {
            if (pPin == nullptr || !pPin->IsConnected())
                continue;
            const HRESULT hr = pPin->Active();
            if (FAILED(hr))
                return hr;
        }
        // Under the streaming lock: the pull thread delivers and ends its stream only once the filter is paused.
        CAutoLock streaming(&m_StreamLock);
        if (m_pInput->IsConnected())
        {
            const HRESULT hr = m_pInput->Active();
            if (FAILED(hr))
                return hr;
        }
        m_State = State_Paused;
        return S_OK;
    }
    // Already active: the thread and the queues keep working and only the state changes.
    m_State = State_Paused;
    return S_OK;
}

HRESULT PassThroughFilter::GetPullError() const
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_hrPull;
}

void PassThroughFilter::AddExtraPin()
{
    {
        std::lock_guard<std::mutex> lock(m_ExtraLock);
        // One extra output at most: connecting the input again finds the pin and neither replaces
        // nor announces it.
        if (m_pExtra != nullptr)
            return;
        HRESULT hr = S_OK;
        m_pExtra.reset(new (std::nothrow) PassThroughOutputPin(this, &hr, L"Output 2"));
        if (m_pExtra == nullptr)
            return;
        // Published last, so GetPin and GetPinCount do not show the pin before the pointer is set.
        m_nPins.store(3, std::memory_order_release);
    }
    // Announced after m_ExtraLock is released; the mutex is not recursive, and a listener may call
    // back into the filter.
    IncrementPinVersion();
    NotifyEvent(EC_GRAPH_CHANGED, 0, 0);
}

bool PassThroughFilter::HasPendingEndOfStream()
{
    if (m_pOutput->HasPendingEndOfStream())
        return true;
    auto* pExtra = static_cast<PassThroughOutputPin*>(GetPin(2));
    return pExtra != nullptr && pExtra->HasPendingEndOfStream();
}

HRESULT PassThroughFilter::PassSample(IMediaSample* pSample)
{
    // Only the first output carries data. Its S_FALSE for a missing queue travels back through
    // DeliverSample and ends the pull.
    return m_pOutput->Pass(pSample);
}

void PassThroughFilter::PassEndOfStream()
{
    // The result is ignored: an unconnected output refuses, and the other one must still get its
    // end of stream.
    m_pOutput->DeliverEndOfStream();
    if (auto* pExtra = static_cast<PassThroughOutputPin*>(GetPin(2)))
        pExtra->DeliverEndOfStream();
}

void PassThroughFilter::OnError(HRESULT hr)
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    // Later failures are often consequences of the first, so the first is kept.
    if (m_hrPull == S_OK)
        m_hrPull = hr;
}
} // namespace kolbrin_test
