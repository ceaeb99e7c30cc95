#include "platform/COutputQueue.h"

#include <new>

namespace
{
// How many times the thread looks for new items before it sleeps: a few microseconds.
constexpr int kSpinsBeforeSleep = 256;
// The most samples the thread takes off the ring in one hold of the lock.
constexpr LONG kBatch = 64;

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
    if (!m_Items.Init(lListSize) || !m_Events.Init(8))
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
        m_ulPushes.fetch_add(1, std::memory_order_relaxed);
    }
    m_Work.notify_all();
    Close();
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
    m_ulPushes.fetch_add(1, std::memory_order_relaxed);
    if (!m_bThreadWaiting)
        return false;
    m_bThreadWaiting = false;
    return true;
}

void COutputQueue::Wake(bool wake)
{
    if (wake)
        m_Work.notify_one();
}

HRESULT COutputQueue::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pInputPin == nullptr)
            hr = E_UNEXPECTED;
        else if (m_bFlushing)
            hr = S_FALSE;
        else if (m_hr != S_OK)
            hr = m_hr;
        else if (!m_Items.Push(pSample))
            hr = E_OUTOFMEMORY;
        else
            wake = TakeWake();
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
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr || m_bFlushing || !m_Events.Push(event))
            return;
        if (!m_Items.Push(nullptr))
        {
            m_Events.DropLast();
            return;
        }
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
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        wake = m_Items.Count() != 0 && TakeWake();
    }
    Wake(wake);
}

void COutputQueue::BeginFlush()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr)
            return;
        m_bFlushing = true;
    }
    // One item at a time, so that no sample is released under the lock (its release may reach its allocator).
    for (;;)
    {
        IMediaSample* pSample = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            if (m_Items.Count() == 0)
                break;
            pSample = m_Items.Pop();
            if (pSample == nullptr)
                m_Events.Pop();
        }
        if (pSample != nullptr)
            pSample->Release();
    }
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
    m_pPin->EndFlush();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_bFlushing = false;
    m_hr = S_OK;
}

DWORD COutputQueue::ThreadProc()
{
    std::unique_lock<std::mutex> lock(m_QueueLock);
    for (;;)
    {
        if (m_bDelivering)
        {
            m_bDelivering = false;
            if (m_lIdleWaiters != 0)
                m_Idle.notify_all();
        }
        bool bSpun = false;
        while (m_Items.Count() == 0 && !m_bTerminate)
        {
            if (!bSpun)
            {
                // Only a delay: what is found is looked at again under the lock.
                bSpun = true;
                const ULONG ulSeen = m_ulPushes.load(std::memory_order_relaxed);
                lock.unlock();
                for (int i = 0; i < kSpinsBeforeSleep && m_ulPushes.load(std::memory_order_relaxed) == ulSeen; ++i)
                    CpuRelax();
                lock.lock();
                continue;
            }
            m_bThreadWaiting = true;
            m_Work.wait(lock);
        }
        m_bThreadWaiting = false;
        if (m_Items.Count() == 0)
            return 0; // ending, and everything queued has gone
        // Samples in a row leave the ring together; a segment or end of stream goes alone.
        IMediaSample* batch[kBatch];
        LONG nSamples = 0;
        while (nSamples < kBatch && m_Items.Count() != 0 && m_Items.Front() != nullptr)
            batch[nSamples++] = m_Items.Pop();
        Event event{};
        if (nSamples == 0)
        {
            m_Items.Pop();
            event = m_Events.Pop();
        }
        // While flushing everything is dropped; after a refusal only samples are.
        const bool deliver = !m_bFlushing && (nSamples == 0 || m_hr == S_OK);
        m_bDelivering = deliver;
        lock.unlock();
        HRESULT hr = S_OK;
        if (nSamples != 0)
        {
            // Each as if taken alone: a flush begun meanwhile or a refusal leaves the rest undelivered.
            for (LONG i = 0; i < nSamples; ++i)
            {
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
        if (hr != S_OK && m_hr == S_OK)
            m_hr = hr;
    }
}
