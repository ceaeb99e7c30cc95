#include "platform/COutputQueue.h"

#include <chrono>
#include <new>

#include "platform/Prefetch.h"
#include "platform/ThreadToken.h"

namespace
{
// The thread watches the ring without the lock before it sleeps: a look every kPausesPerLook pauses (about 3 us),
// kLooks looks at most. Looking at the ring's end on every pause would take its cache line (and that of the slots)
// from the producer on every sample.
constexpr int kPausesPerLook = 64;
constexpr int kLooks = 4;
// After a batch that emptied the ring the thread waits a short while for this many samples before the next one,
// so that a producer a little slower than downstream hands its samples over by the batch, not one at a time. It
// waits asleep, unwoken by the producer: spinning would take a CPU from the threads that produce (on a busy
// machine, from the producer itself), and a wake would cost the producer a system call.
constexpr ULONG kGather = 32;
constexpr auto kGatherWait = std::chrono::microseconds(30);
// The most samples the thread takes off the ring in one hold of the lock.
constexpr LONG kBatch = 64;
// How many fast pushes the producer makes on one hold of the fast path before it lets go of it and fences: the
// only full fences it makes on the fast path, so that a sample's publication does not drain the store buffer.
constexpr ULONG kPushesPerLease = 32;
// The thread's first sleep after it found the queue empty is no longer than this: a producer that published a
// sample while the thread was going to sleep may have missed its flag (see PushFast), and that sample then waits
// this long at most.
constexpr auto kMissedWakeBound = std::chrono::milliseconds(2);

// How many samples ahead of the one it delivers the thread fetches the lines of.
constexpr LONG kFetchAhead = 2;
// Ring slots on one cache line (the ring starts on a line).
constexpr ULONG kSlotsPerLine = kolbrin::kPointersPerCacheLine;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG lListSize, DWORD dwPriority, bool bFlushingOpt)
{
    const HRESULT hr = Start(pInputPin, bAuto, bQueue, lBatchSize, bBatchExact, lListSize, dwPriority, bFlushingOpt);
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

HRESULT COutputQueue::Start(IPin* pInputPin, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                            LONG lListSize, DWORD dwPriority, bool bFlushingOpt)
{
    if (pInputPin == nullptr)
        return E_POINTER;
    if (bAuto || !bQueue || lBatchSize != 1 || bBatchExact || lListSize < 1 ||
        dwPriority != THREAD_PRIORITY_NORMAL || bFlushingOpt)
        return E_INVALIDARG;
    IMemInputPin* pMemInput = nullptr;
    const HRESULT hr = pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput));
    if (FAILED(hr))
        return hr;
    ULONG ulFast = 1;
    while (ulFast < static_cast<ULONG>(lListSize) && ulFast < 0x40000000u)
        ulFast *= 2;
    // On whole cache lines: the thread takes the slots of whole lines while the producer writes the next.
    m_pFast = new (std::align_val_t(kolbrin::kCacheLineBytes), std::nothrow) IMediaSample*[ulFast];
    m_ulFastMask = ulFast - 1;
    if (m_pFast == nullptr || !m_Items.Init(8) || !m_Events.Init(8))
    {
        pMemInput->Release();
        return E_OUTOFMEMORY;
    }
    if (!Create())
    {
        pMemInput->Release();
        return E_FAIL;
    }
    // Published last: the queue takes items only once a thread will deliver them.
    pInputPin->AddRef();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_pPin = pInputPin;
    m_pInputPin = pMemInput;
    return S_OK;
}

COutputQueue::~COutputQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_bTerminate = true;
        m_ulSlowPushes.fetch_add(1, std::memory_order_relaxed);
    }
    m_Work.notify_all();
    Close();
    ::operator delete[](m_pFast, std::align_val_t(kolbrin::kCacheLineBytes));
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
    if (m_pPin != nullptr)
        m_pPin->Release();
}

template <class T> bool COutputQueue::Ring<T>::Init(LONG lMinimum)
{
    ULONG capacity = 1;
    while (capacity < static_cast<ULONG>(lMinimum))
        capacity *= 2;
    m_pSlots = new (std::nothrow) T[capacity];
    if (m_pSlots == nullptr)
        return false;
    m_ulMask = capacity - 1;
    return true;
}

template <class T> bool COutputQueue::Ring<T>::Push(const T& value)
{
    const ULONG capacity = m_ulMask + 1;
    if (static_cast<ULONG>(m_lCount) == capacity)
    {
        // Doubles in place of blocking the caller.
        if (capacity > 0x20000000u)
            return false;
        T* pSlots = new (std::nothrow) T[2 * capacity];
        if (pSlots == nullptr)
            return false;
        for (ULONG i = 0; i < capacity; ++i)
            pSlots[i] = m_pSlots[(m_ulHead + i) & m_ulMask];
        delete[] m_pSlots;
        m_pSlots = pSlots;
        m_ulMask = 2 * capacity - 1;
        m_ulHead = 0;
    }
    m_pSlots[(m_ulHead + static_cast<ULONG>(m_lCount)) & m_ulMask] = value;
    ++m_lCount;
    return true;
}

template <class T> T COutputQueue::Ring<T>::Pop()
{
    const T value = m_pSlots[m_ulHead];
    m_ulHead = (m_ulHead + 1) & m_ulMask;
    --m_lCount;
    return value;
}

bool COutputQueue::TakeWake()
{
    m_ulSlowPushes.fetch_add(1, std::memory_order_relaxed);
    if (!m_bThreadWaiting.load(std::memory_order_relaxed))
        return false;
    m_bThreadWaiting.store(false, std::memory_order_relaxed);
    return true;
}

void COutputQueue::Wake(bool wake)
{
    if (wake)
        m_Work.notify_one();
}

void COutputQueue::WakeWaitingThread()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        wake = HasItems() && TakeWake();
    }
    Wake(wake);
}

bool COutputQueue::PushFast(IMediaSample* pSample)
{
    // Receive comes from one streaming thread, which holds the fast path for kPushesPerLease pushes at a time; one
    // that overlaps it from another thread goes under the lock. The acquire pairs with the release that let go of
    // the path, so that the producer's own members (m_ulHeadSeen, m_ulLeaseLeft) and m_ulTail come over with it.
    const void* pSelf = kolbrin::CurrentThreadToken();
    if (m_pPusher.load(std::memory_order_relaxed) != pSelf)
    {
        const void* pNone = nullptr;
        if (!m_pPusher.compare_exchange_strong(pNone, pSelf, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        m_ulLeaseLeft = kPushesPerLease;
    }
    const ULONG ulTail = m_ulTail.load(std::memory_order_relaxed);
    bool bPushed = false;
    if (!m_bSlow.load(std::memory_order_relaxed))
    {
        if (ulTail - m_ulHeadSeen > m_ulFastMask)
            m_ulHeadSeen = m_ulHead.load(std::memory_order_acquire); // the slots read before it are free
        if (ulTail - m_ulHeadSeen <= m_ulFastMask)
        {
            m_pFast[ulTail & m_ulFastMask] = pSample;
            // The thread read the slots of the next cache line in the ring's last round.
            if ((ulTail & (kSlotsPerLine - 1)) == 0)
                kolbrin::PrefetchForWrite(&m_pFast[(ulTail + kSlotsPerLine) & m_ulFastMask]);
            // Release: the slot (and the sample's contents) are seen by whoever acquires this end.
            m_ulTail.store(ulTail + 1, std::memory_order_release);
            bPushed = true;
        }
    }
    if (--m_ulLeaseLeft == 0 || !bPushed)
    {
        // Lets go of the path (a Receive on another thread may take it next), then the full fence that pairs with
        // the thread's store of m_bThreadWaiting before its last look at m_ulTail and with BeginFlush's store of
        // m_bFlushing before it empties the ring: of each pair at least one side sees the other's store. The
        // caller looks at both flags after it.
        m_pPusher.store(nullptr, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    return bPushed;
}

void COutputQueue::LetGoOfFastPath()
{
    // Only the holder writes m_pPusher to another value than its own token, so this look cannot race a change.
    if (m_pPusher.load(std::memory_order_relaxed) == kolbrin::CurrentThreadToken())
        m_pPusher.store(nullptr, std::memory_order_release);
}

void COutputQueue::WatchForItems()
{
    const ULONG ulSlow = m_ulSlowPushes.load(std::memory_order_relaxed);
    for (int look = 0; look < kLooks; ++look)
    {
        if (m_ulTail.load(std::memory_order_relaxed) != m_ulHead.load(std::memory_order_relaxed) ||
            m_ulSlowPushes.load(std::memory_order_relaxed) != ulSlow)
            return;
        for (int i = 0; i < kPausesPerLook; ++i)
            CpuRelax();
    }
}

bool COutputQueue::HasItems() const
{
    return m_ulTail.load(std::memory_order_seq_cst) != m_ulHead.load(std::memory_order_relaxed) ||
           m_Items.Count() != 0;
}

LONG COutputQueue::TakeItems(IMediaSample** ppSamples, LONG n, Event* pEvent, bool* pbEvent)
{
    *pbEvent = false;
    // The fast ring's samples came before anything in m_Items: a Receive goes there only while m_Items is empty.
    // Sequentially consistent for BeginFlush (see PushFast); it costs no more than an acquire.
    const ULONG ulHead = m_ulHead.load(std::memory_order_relaxed);
    ULONG ulAvailable = m_ulTail.load(std::memory_order_seq_cst) - ulHead;
    // A batch ends at the end of a cache line of slots when it can: the line the producer is filling stays its.
    if (n > 1 && ulAvailable >= kSlotsPerLine)
        ulAvailable = ((ulHead + ulAvailable) & ~(kSlotsPerLine - 1)) - ulHead;
    if (ulAvailable != 0)
    {
        const LONG lTaken = ulAvailable < static_cast<ULONG>(n) ? static_cast<LONG>(ulAvailable) : n;
        for (LONG i = 0; i < lTaken; ++i)
            ppSamples[i] = m_pFast[(ulHead + static_cast<ULONG>(i)) & m_ulFastMask];
        m_ulHead.store(ulHead + static_cast<ULONG>(lTaken), std::memory_order_release);
        return lTaken;
    }
    LONG lTaken = 0;
    while (lTaken < n && m_Items.Count() != 0 && m_Items.Front() != nullptr)
        ppSamples[lTaken++] = m_Items.Pop();
    if (lTaken == 0 && m_Items.Count() != 0)
    {
        m_Items.Pop();
        *pEvent = m_Events.Pop();
        *pbEvent = true;
    }
    // Written only when it changes: Receive reads its line on every sample, and the thread gets here each time it
    // finds the fast ring empty.
    if (m_Items.Count() == 0 && m_bSlow.load(std::memory_order_relaxed))
        m_bSlow.store(false, std::memory_order_relaxed);
    return lTaken;
}

bool COutputQueue::ReleaseQueued(bool bWhileFlushing)
{
    for (;;)
    {
        IMediaSample* pSample = nullptr;
        Event event{};
        bool bEvent = false;
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            if (bWhileFlushing && !m_bFlushing.load(std::memory_order_relaxed))
                return false;
            if (TakeItems(&pSample, 1, &event, &bEvent) == 0 && !bEvent)
                return true;
        }
        if (pSample != nullptr)
            pSample->Release();
    }
}

HRESULT COutputQueue::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    // m_pInputPin is set before the thread runs, and never again.
    if (m_pInputPin != nullptr && !m_bFlushing.load(std::memory_order_acquire) &&
        m_hr.load(std::memory_order_relaxed) == S_OK && PushFast(pSample))
    {
        // Without a fence since the push these looks may miss a store the other side made at the same time: a
        // flush then finds the sample through the thread, which releases what it takes while flushing, or through
        // EndFlush, which releases what is still queued; a sleeping thread wakes on its own within
        // kMissedWakeBound. After the fence (see PushFast) neither is missed.
        if (m_bFlushing.load(std::memory_order_relaxed))
        {
            // BeginFlush came between the look above and the push, and may have emptied the ring before the
            // sample was in it: the sample arrived while flushing. Should the flush end before all is released,
            // what is left goes out after it, as if it had come after the EndFlush: then the thread, which may
            // have gone to sleep during the flush, is woken below like that of any other push.
            if (ReleaseQueued(true))
                return S_FALSE;
        }
        if (m_bThreadWaiting.load(std::memory_order_relaxed))
            WakeWaitingThread();
        return S_OK;
    }
    HRESULT hr = S_OK;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pInputPin == nullptr)
            hr = E_UNEXPECTED;
        else if (m_bFlushing.load(std::memory_order_relaxed))
            hr = S_FALSE;
        else if (m_hr.load(std::memory_order_relaxed) != S_OK)
            hr = m_hr.load(std::memory_order_relaxed);
        else if (!m_Items.Push(pSample))
            hr = E_OUTOFMEMORY;
        else
        {
            m_bSlow.store(true, std::memory_order_relaxed);
            wake = TakeWake();
        }
    }
    if (hr != S_OK)
    {
        pSample->Release();
        return hr;
    }
    Wake(wake);
    return S_OK;
}

void COutputQueue::QueueEvent(const Event& event)
{
    LetGoOfFastPath();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr || m_bFlushing.load(std::memory_order_relaxed) || !m_Events.Push(event))
            return;
        if (!m_Items.Push(nullptr))
        {
            m_Events.DropLast();
            return;
        }
        m_bSlow.store(true, std::memory_order_relaxed);
        wake = TakeWake();
    }
    Wake(wake);
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    QueueEvent({Kind::NewSegment, tStart, tStop, dRate});
}

void COutputQueue::EOS()
{
    QueueEvent({Kind::EndOfStream, 0, 0, 0.0});
}

void COutputQueue::SendAnyway()
{
    // The producer's fast-path hold ends here, so that a Receive from another thread later takes the fast path.
    LetGoOfFastPath();
    // A thread that waits is the only one to wake. The fence pairs with the thread's store of m_bThreadWaiting
    // before its last look at m_ulTail (see ThreadProc): a caller that pushed before it either had its samples
    // seen there or sees the flag here, so nothing pushed before SendAnyway waits for the thread's timeout.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_bThreadWaiting.load(std::memory_order_relaxed))
        WakeWaitingThread();
}

void COutputQueue::BeginFlush()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr)
            return;
        // Sequentially consistent: see PushFast.
        m_bFlushing.store(true, std::memory_order_seq_cst);
    }
    ReleaseQueued(false);
    m_pPin->BeginFlush();
}

void COutputQueue::EndFlush()
{
    {
        // A delivery begun before BeginFlush may still be downstream (downstream's BeginFlush made it return or
        // will); it must be over before downstream's EndFlush.
        std::unique_lock<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr)
            return;
        ++m_lIdleWaiters;
        m_Idle.wait(lock, [this] { return !m_bDelivering; });
        --m_lIdleWaiters;
    }
    // What is still queued came before or during the flush: a push on the fast path looks at the flushing flag
    // without a fence, so one made as BeginFlush began may have reached the ring after BeginFlush emptied it.
    ReleaseQueued(false);
    m_pPin->EndFlush();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_bFlushing.store(false, std::memory_order_relaxed);
    m_hr.store(S_OK, std::memory_order_relaxed);
}

DWORD COutputQueue::ThreadProc()
{
    std::unique_lock<std::mutex> lock(m_QueueLock);
    bool bGather = false; // the last batch emptied the ring
    for (;;)
    {
        if (m_bDelivering)
        {
            m_bDelivering = false;
            if (m_lIdleWaiters != 0)
                m_Idle.notify_all();
        }
        if (bGather && !m_bTerminate &&
            m_ulTail.load(std::memory_order_relaxed) - m_ulHead.load(std::memory_order_relaxed) < kGather)
            m_Work.wait_for(lock, kGatherWait);
        IMediaSample* batch[kBatch];
        Event event{};
        bool bEvent = false;
        LONG nSamples = TakeItems(batch, kBatch, &event, &bEvent);
        bool bSpun = false;
        while (nSamples == 0 && !bEvent && !m_bTerminate)
        {
            if (!bSpun)
            {
                // Only a delay: what is found is looked at again under the lock.
                bSpun = true;
                lock.unlock();
                WatchForItems();
                lock.lock();
            }
            else
            {
                // Sequentially consistent, then the last look: a producer that published its sample before this
                // store is seen by TakeItems, one that did after sees the flag (see PushFast) and wakes the thread
                // under the lock, which this thread holds until the wait has begun.
                //
                // A producer fences only now and then (see PushFast), so one that published between fences may
                // have looked at the flag before this store reached it: the first sleep is bounded, so that such
                // a sample waits kMissedWakeBound at most. If it ends with nothing new and nobody woke the thread,
                // the flag has stood set all that while, long enough to be seen by every later look (atomic
                // stores become visible to loads within a reasonable time): a push after it wakes the thread, so
                // the thread sleeps on without a bound, the flag still set.
                m_bThreadWaiting.store(true, std::memory_order_seq_cst);
                const auto nothingQueued = [this] {
                    return m_ulTail.load(std::memory_order_seq_cst) == m_ulHead.load(std::memory_order_relaxed) &&
                           m_Items.Count() == 0 && !m_bTerminate;
                };
                if (nothingQueued() && m_Work.wait_for(lock, kMissedWakeBound) == std::cv_status::timeout &&
                    m_bThreadWaiting.load(std::memory_order_relaxed) && nothingQueued())
                    m_Work.wait(lock);
                m_bThreadWaiting.store(false, std::memory_order_relaxed);
            }
            nSamples = TakeItems(batch, kBatch, &event, &bEvent);
        }
        if (nSamples == 0 && !bEvent)
            return 0; // ending, and everything queued has gone
        bGather = nSamples != 0 && nSamples < kBatch;
        // While flushing everything is dropped; after a refusal only samples are.
        const bool deliver =
            !m_bFlushing.load(std::memory_order_relaxed) && (bEvent || m_hr.load(std::memory_order_relaxed) == S_OK);
        m_bDelivering = deliver;
        lock.unlock();
        HRESULT hr = S_OK;
        if (nSamples != 0)
        {
            // The samples were filled on the producer's thread: the lines of the next ones come over while one
            // is delivered.
            for (LONG i = 0; i < nSamples && i < kFetchAhead; ++i)
                kolbrin::PrefetchTwoLinesForWrite(batch[i]);
            // Each as if taken alone: a flush begun meanwhile or a refusal leaves the rest undelivered.
            for (LONG i = 0; i < nSamples; ++i)
            {
                if (i + kFetchAhead < nSamples)
                    kolbrin::PrefetchTwoLinesForWrite(batch[i + kFetchAhead]);
                if (deliver && hr == S_OK && !m_bFlushing.load(std::memory_order_acquire))
                    hr = m_pInputPin->Receive(batch[i]);
                batch[i]->Release();
            }
        }
        else if (deliver && event.kind == Kind::NewSegment)
        {
            m_pPin->NewSegment(event.tStart, event.tStop, event.dRate);
        }
        else if (deliver)
        {
            m_pPin->EndOfStream();
        }
        lock.lock();
        if (hr != S_OK && m_hr.load(std::memory_order_relaxed) == S_OK)
            m_hr.store(hr, std::memory_order_relaxed);
    }
}
