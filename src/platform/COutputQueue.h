// COutputQueue: delivers samples, new segments and end of stream to a downstream input pin on a thread of its own,
// so that the thread that produces them never waits for downstream.
//
// Items go out in the order they came. Receive takes over the caller's reference and never blocks. After downstream
// refused a sample (any answer but S_OK) later samples are released undelivered until EndFlush; segments and end of
// stream still go. BeginFlush (on the caller's thread) releases what is queued and calls downstream's BeginFlush;
// until EndFlush, which also calls downstream's EndFlush, whatever arrives is released. EndFlush first waits for a
// delivery the thread began before the flush and releases what is still queued, so that nothing queued before
// BeginFlush reaches downstream after its EndFlush. No lock of the queue is held while downstream is called. The
// destructor delivers what is still queued, then joins the thread.
//
// Samples, by far the most items, pass through a bounded ring with one producer (the streaming thread that calls
// Receive) and one consumer (the queue's thread, or a flush, under the lock), so that a sample costs the producer
// a store and a release store of the ring's end: no lock, and a full fence only every few samples. Segments, end of
// stream, samples that find the ring full and a Receive overlapping another on a second thread go under the
// queue's lock into an overflow ring that doubles when full; while that ring holds anything every Receive goes
// there too, and the thread empties the fast ring before it, so that the order holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/CAMThread.h"
#include "platform/MediaInterfaces.h"

constexpr DWORD THREAD_PRIORITY_NORMAL = 0;

class COutputQueue : private CAMThread
{
public:
    // Only one mode is built: a thread of its own (bAuto FALSE), queued, batches of 1 that need not be exact,
    // normal priority, no flushing optimisation; any other choice writes E_INVALIDARG to *phr, as does a list
    // size below 1. A peer without IMemInputPin writes that query's failure. On failure no thread runs and
    // Receive releases every sample.
    COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = FALSE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
                 BOOL bBatchExact = FALSE, LONG lListSize = 512, DWORD dwPriority = THREAD_PRIORITY_NORMAL,
                 bool bFlushingOpt = false);
    ~COutputQueue() override;

    // S_OK when queued; otherwise the sample is released at once and the answer is S_FALSE while flushing, the
    // refusal downstream gave, or E_OUTOFMEMORY when the ring could not grow.
    HRESULT Receive(IMediaSample* pSample);
    void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    void EOS();
    // Hands what is queued to the thread now (it wakes if it waits).
    void SendAnyway();
    void BeginFlush();
    void EndFlush();

private:
    enum class Kind : BYTE
    {
        NewSegment,
        EndOfStream
    };

    // A segment or end of stream.
    struct Event
    {
        Kind kind;
        REFERENCE_TIME tStart;
        REFERENCE_TIME tStop;
        double dRate;
    };

    // A first-in first-out ring that doubles when full and keeps the size it reached, so that steady running
    // allocates nothing. Its capacity is a power of two.
    template <class T> class Ring
    {
    public:
        Ring() = default;
        Ring(const Ring&) = delete;
        Ring& operator=(const Ring&) = delete;
        ~Ring() { delete[] m_pSlots; }

        // False when there is no memory for the slots.
        bool Init(LONG lMinimum);
        // False when the ring was full and could not grow.
        bool Push(const T& value);
        T Pop();
        // Takes back the value pushed last.
        void DropLast() { --m_lCount; }
        // The value Pop would answer; the ring must not be empty.
        const T& Front() const { return m_pSlots[m_ulHead]; }
        LONG Count() const { return m_lCount; }

    private:
        T* m_pSlots = nullptr;
        ULONG m_ulMask = 0;
        ULONG m_ulHead = 0;
        LONG m_lCount = 0;
    };

    HRESULT Start(IPin* pInputPin, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact, LONG lListSize,
                  DWORD dwPriority, bool bFlushingOpt);
    DWORD ThreadProc() override;

    // Queues a segment or end of stream, dropped while flushing.
    void QueueEvent(const Event& event);
    // Under m_QueueLock, after an item went in: whether the caller must wake the thread after unlocking.
    bool TakeWake();
    void Wake(bool wake);

    // The producer's side of the fast ring: false when the ring is full, taken by a Receive on another thread, or
    // the overflow ring holds items; the caller then goes under the lock.
    bool PushFast(IMediaSample* pSample);
    // The producer's hold of the fast path ends, if the caller holds it.
    void LetGoOfFastPath();
    // Under no lock: wakes the thread if it still waits.
    void WakeWaitingThread();
    // Under m_QueueLock: the consumer's side. Takes up to n consecutive samples, from the fast ring first, or one
    // segment or end of stream into *pEvent; answers how many samples (0 with *pbEvent set for an event, 0 without
    // it when nothing is queued).
    LONG TakeItems(IMediaSample** ppSamples, LONG n, Event* pEvent, bool* pbEvent);
    // Without the lock: watches the fast ring a few microseconds for a sample or for an item under the lock (a
    // delay only: what is found is looked at again under the lock).
    void WatchForItems();
    // Under m_QueueLock: whether anything is queued.
    bool HasItems() const;
    // Releases everything queued, one item at a time outside the lock (a release may reach its allocator); with
    // bWhileFlushing only while a flush lasts. True when the queue was emptied.
    bool ReleaseQueued(bool bWhileFlushing);

    // The members are grouped by the threads that write them, each group on cache lines of its own: a line one
    // thread writes while the other reads it on every sample would move between their caches per sample.

    // Read by Receive on every sample; written only at the start, at flushes, refusals and overflows.
    alignas(64) IPin* m_pPin = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
    // The fast ring: slots written by the producer before it publishes m_ulTail, read by the consumer under
    // m_QueueLock before it publishes m_ulHead. Both counters run freely; the capacity is a power of two.
    IMediaSample** m_pFast = nullptr;
    ULONG m_ulFastMask = 0;
    // Set under m_QueueLock when m_Items takes an item, cleared there when it empties: Receive reads it without.
    std::atomic<bool> m_bSlow{false};
    // Written under m_QueueLock; the thread and Receive also read it without.
    std::atomic<bool> m_bFlushing{false};
    // S_OK, or the refusal that makes later samples go undelivered. Written under m_QueueLock.
    std::atomic<HRESULT> m_hr{S_OK};

    // The thread waits for items: set under m_QueueLock before the thread looks at the rings a last time, read by
    // a producer after it published its item (see PushFast), so that one of the two sees the other.
    alignas(64) std::atomic<bool> m_bThreadWaiting{false};

    // The producer's own.
    alignas(64) ULONG m_ulHeadSeen = 0; // its last look at m_ulHead
    ULONG m_ulLeaseLeft = 0;            // pushes left before it lets go of the fast path
    // The thread that holds the fast path (a token of it), or null: taken with one compare-and-swap for
    // kPushesPerLease pushes, so that a sample costs the producer no read-modify-write.
    std::atomic<const void*> m_pPusher{nullptr};

    alignas(64) std::atomic<ULONG> m_ulTail{0};
    alignas(64) std::atomic<ULONG> m_ulHead{0};

    // The consumer's side.
    alignas(64) std::mutex m_QueueLock;
    std::condition_variable m_Work; // items came, or the queue ends
    std::condition_variable m_Idle; // a delivery ended (EndFlush waits for it)
    // Under m_QueueLock: samples, or null for the next entry of m_Events.
    Ring<IMediaSample*> m_Items;
    Ring<Event> m_Events;
    bool m_bDelivering = false; // the thread is in a call downstream
    // Counts what goes under the lock (and the end): the thread, finding the queue empty, watches it and m_ulTail
    // a short while without the lock before it sleeps, since a producer a little slower than downstream would
    // otherwise wake it per sample.
    std::atomic<ULONG> m_ulSlowPushes{0};
    LONG m_lIdleWaiters = 0;
    bool m_bTerminate = false;
};
